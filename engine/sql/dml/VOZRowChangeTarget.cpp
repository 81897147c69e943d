// The finding and changing tables, cursor and table data hold of UPDATE and
// DELETE.
#include "engine/sql/dml/VOZRowChangeTarget.h"

#include "engine/components/table/VOZTable.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/storage/core/VOZRecordBitmap.h"
#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

// Members are built in their declared order: finder, changer, then the lock cursor on the finder's
// table, then the data hold through that cursor. Destruction runs in reverse, so the table data
// lock is let go before the cursor closes.
TVOZRowChangeTarget::TVOZRowChangeTarget(const TVOZSQLQueryContext& Context, const std::u16string& DatabaseFileName,
                                         const std::u16string& TableName, const std::u16string& Password,
                                         bool InMemory)
    : FFinder(Context, DatabaseFileName, TableName, Password, InMemory),
      FChanger(Context, DatabaseFileName, TableName, Password, InMemory),
      FStatementCursor(FFinder.Table()),
      FHold(FStatementCursor.Cursor()) {}

TVOZRowChangeTarget::~TVOZRowChangeTarget() = default;

void TVOZRowChangeTarget::OpenFinder(TVOZSQLExpression* Condition) {
    TVOZTable& finder = Finder();
    if (finder.Active()) return;
    finder.Open();
    // The condition is set on the finder after it opens, before any row is read by MatchingRows or
    // FillFinderBitmap.
    finder.SetSQLFilter(Condition, nullptr, nullptr);
}

void TVOZRowChangeTarget::OpenChanger() {
    if (!Changer().Active()) Changer().Open();
}

std::vector<db::TBookmark> TVOZRowChangeTarget::MatchingRows() {
    TVOZTable& finder = Finder();
    std::vector<db::TBookmark> rows;
    // Every bookmark is collected before the caller changes a row; an empty vector means no row
    // matched.
    for (finder.First(); !finder.Eof(); finder.Next()) rows.push_back(finder.GetBookmark());
    return rows;
}

bool TVOZRowChangeTarget::FillFinderBitmap() {
    TVOZTable& finder = Finder();
    TVOZCursor* cursor = finder.Handle();
    // Without a handle, or when no condition restricts the view, there is no bitmap to fill, so
    // the result is false.
    if (cursor == nullptr || !cursor->IsViewRestricted()) return false;
    // Counting the rows of a restricted view fills the cursor's bitmap in
    // one pass over the table.
    finder.RecordCount();
    // After the count, this puts the finder on the first matching row, where deleting through the
    // finder starts.
    finder.First();
    const TVOZRecordBitmap* bitmap = cursor->RecordBitmap();
    // A missing, inactive or outdated bitmap does not reliably list the matches, so the result is
    // false.
    return bitmap != nullptr && bitmap->Active() && !bitmap->GetOutdated();
}

}  // namespace voz
