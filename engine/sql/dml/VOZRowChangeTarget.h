// The table that UPDATE and DELETE change, set up the one way both need it:
// a finding table component that carries the WHERE condition as its SQL
// filter, a changing table component on the same table, the statement's own
// cursor that takes the table locks, and the table data lock held through
// that cursor for the statement's life. Built in that order and torn down
// in reverse, on every way out.
//
// The finding table says which rows match; the changes go through the
// changing table (positioned by bookmark), so that the finder's navigation
// is never disturbed by a change. DELETE may skip the changing table when
// the finder's cursor has a complete record bitmap of the matching rows.
#pragma once

#include <string>
#include <vector>

#include "engine/sql/ddl/VOZStatementTable.h"
#include "engine/sql/dml/VOZDMLLocks.h"
#include "platform/db/DBTypes.h"

namespace voz {

class TVOZSQLExpression;
struct TVOZSQLQueryContext;

class TVOZRowChangeTarget {
public:
    TVOZRowChangeTarget(const TVOZSQLQueryContext& Context, const std::u16string& DatabaseFileName,
                        const std::u16string& TableName, const std::u16string& Password, bool InMemory);
    ~TVOZRowChangeTarget();
    TVOZRowChangeTarget(const TVOZRowChangeTarget&) = delete;
    TVOZRowChangeTarget& operator=(const TVOZRowChangeTarget&) = delete;

    TVOZTable& Finder() const { return FFinder.Table(); }
    TVOZTable& Changer() const { return FChanger.Table(); }
    // The cursor the table locks are taken through.
    TVOZCursor& LockCursor() const { return FStatementCursor.Cursor(); }
    TVOZTableDataHold& Hold() { return FHold; }
    bool InTransaction() const { return FStatementCursor.InTransaction(); }

    // Opens the finder with Condition (nullptr: every row) as its SQL
    // filter, so that an index serves it where one fits. Opening a table
    // that is open already does nothing (UPDATE's retries).
    void OpenFinder(TVOZSQLExpression* Condition);
    void OpenChanger();
    // The bookmarks of every row the finder lets through, in the table's
    // order, read before any row changes.
    std::vector<db::TBookmark> MatchingRows();
    // When the finder's view is restricted (a condition was given): fills
    // its cursor's record bitmap with exactly the matching rows and puts
    // the finder on the first of them. True when the bitmap is complete, so
    // rows can be deleted through the finder itself: each delete hides its
    // row in the bitmap and the next row comes from the bitmap, with no
    // second evaluation of the condition.
    bool FillFinderBitmap();

private:
    TVOZStatementTable FFinder;
    TVOZStatementTable FChanger;
    TVOZStatementCursor FStatementCursor;
    TVOZTableDataHold FHold;
};

}  // namespace voz
