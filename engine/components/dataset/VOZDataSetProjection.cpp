// TVOZDataSet::ApplyProjection: the cursor restricts and renames its
// visible fields, and the data set opens again over that same cursor so
// that the framework's fields are built from what the cursor now shows.
// The cursor must outlive the close in between: it is lent to the data set
// as an external cursor for the reopen (a close frees only an owned one),
// then owned again.
#include <cassert>
#include <memory>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/dataset/VOZDataSet.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZLocalEngine.h"
#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

void TVOZDataSet::ApplyProjection(const std::vector<std::string>& FieldNamesList,
                                  const std::vector<std::string>& AliasList) {
    if (!FHandle) throw EVOZException(err::E10320);
    TVOZCursor* cursor = FHandle;
    // Refuses a bad list before anything changes.
    cursor->ApplyProjection(FieldNamesList, AliasList);
    // An external cursor (a query's result) stays the caller's; an owned
    // one comes back to the data set once it has opened again.
    const bool external = FExternalHandle == cursor;
    std::unique_ptr<TVOZCursor> own = std::move(FOwnedHandle);
    assert(external || own.get() == cursor);
    const auto reopen = [&] {
        Close();
        FExternalHandle = cursor;
        Open();
    };
    cursor->SetSettingProjection(true);
    try {
        reopen();
    } catch (...) {
        // Opened again without the projection flag, as the cursor reads its
        // definitions afresh; the first error is the one reported.
        cursor->SetSettingProjection(false);
        try {
            reopen();
        } catch (...) {
        }
        if (!external && FHandle == cursor) {
            FOwnedHandle = std::move(own);
            FExternalHandle = nullptr;
        } else if (!external) {
            // The data set stayed closed: the cursor goes, closed first.
            try {
                own->CloseTable();
            } catch (...) {
            }
        }
        throw;
    }
    cursor->SetSettingProjection(false);
    if (FDatabase) cursor->SetSession(FDatabase->Handle());
    if (!external) {
        FOwnedHandle = std::move(own);
        FExternalHandle = nullptr;
    }
    First();
}

}  // namespace voz
