// The table data's index operations that all engines share.
#include <cassert>

#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/core/VOZConstraintManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZTableData.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/session/VOZBaseSession.h"

namespace voz {

// Creates the index through the index manager, then records a constraint for it unless the
// definition or the cursor is temporary; a null cursor counts as not temporary.
void TVOZTableData::AddIndex(TVOZIndexDef& IndexDef, TVOZCursor* Cursor) {
    TVOZCursorPositionGuard position(Cursor);
    FIndexManager->CreateIndex(Cursor, IndexDef);
    const bool cursorTemporary = Cursor && Cursor->Temporary();
    if (!IndexDef.Temporary() && !cursorTemporary) FConstraintManager->AddConstraintFromIndex(IndexDef);
}

// Only a call with a cursor removes the constraint, and it does so before the drop, while the
// definition can still be looked up; the index is dropped in every case.
void TVOZTableData::DeleteIndex(int32_t IndexID, TVOZCursor* Cursor) {
    if (Cursor) {
        const auto* def = static_cast<const TVOZIndexDef*>(FIndexManager->IndexDefs().GetDefByObjectId(IndexID));
        // An unknown id has no constraint; dropping it reports the error.
        if (def && !def->Temporary() && !Cursor->Temporary()) FConstraintManager->DeleteConstraintForIndexID(IndexID);
    }
    FIndexManager->DropIndex(SessionIDOf(Cursor), IndexID);
}

void TVOZTableData::EmptyIndex(int32_t IndexID, int32_t SessionID) {
    TVOZTableDataLock lock(*this);
    FIndexManager->EmptyIndex(SessionID, IndexID);
}

// Deletes the first definition over and over until none remain, so each DeleteIndex must shrink
// the count.
void TVOZTableData::DeleteAllIndexes(TVOZCursor* Cursor) {
    if (!FIndexManager) return;
    TVOZIndexDefs& defs = FIndexManager->IndexDefs();
    while (defs.GetCount() > 0) {
        const int32_t before = defs.GetCount();
        DeleteIndex(defs.GetDef(0)->ObjectID(), Cursor);
        // An engine's DeleteIndex that leaves the definition would loop
        // here for ever.
        assert(defs.GetCount() < before);
        // With asserts compiled out, this stops the loop instead of spinning when a delete leaves
        // the count unchanged.
        if (defs.GetCount() >= before) break;
    }
}

// Unlike EmptyIndex, this takes no table lock here and does nothing without an index manager.
void TVOZTableData::EmptyAllIndexes(int32_t SessionID) {
    if (FIndexManager) FIndexManager->EmptyAllIndexes(SessionID);
}

std::string TVOZTableData::FindOrCreateIndex(TVOZCursor* Cursor, const std::vector<std::string>& FieldNamesList,
                                             const std::vector<std::string>& AscDescList,
                                             const std::vector<std::string>& CaseSensitivityList, bool& IsCreated) {
    TVOZTableDataLock lock(*this);
    TVOZCursorPositionGuard position(Cursor);
    const int32_t sessionID = SessionIDOf(Cursor);
    // Whether the session is in a transaction is read once, before any change, so that apply and
    // cancel get the same answer.
    const bool inTransaction = Cursor && Cursor->Session() && Cursor->Session()->InTransaction();
    try {
        const int32_t id =
            FIndexManager->FindOrCreateIndex(Cursor, FieldNamesList, AscDescList, CaseSensitivityList, IsCreated);
        const TVOZMetaObjectDef* def = FIndexManager->IndexDefs().GetDefByObjectId(id);
        // An id with no definition becomes an exception, so the catch below cancels whatever the
        // find-or-create changed.
        if (!def) throw EVOZException::Fmt(err::E10324, id);
        std::string name = def->Name();
        ApplyChanges(sessionID, inTransaction);
        return name;
    } catch (...) {
        // Any failure, including one from ApplyChanges, cancels the session's changes and rethrows
        // the same exception.
        CancelChanges(sessionID, inTransaction);
        throw;
    }
}

bool TVOZTableData::IndexExists(TVOZCursor* Cursor, const std::vector<std::string>& FieldNamesList,
                                const std::vector<std::string>& AscDescList,
                                const std::vector<std::string>& CaseSensitivityList) {
    TVOZTableDataLock lock(*this);
    // Without a cursor, no field definitions are passed, and the session id comes from SessionIDOf
    // with a null cursor.
    return FIndexManager->IsIndexExists(FieldNamesList, AscDescList, CaseSensitivityList, SessionIDOf(Cursor),
                                        Cursor ? Cursor->FieldDefs() : nullptr);
}

}  // namespace voz
