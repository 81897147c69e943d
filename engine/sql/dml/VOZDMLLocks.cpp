// Table locks and pauses of UPDATE and DELETE.
#include "engine/sql/dml/VOZDMLLocks.h"

#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/cursor/VOZLocalCursor.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "platform/rtl/Sleep.h"

namespace voz {

// Members are built in their declared order, so the database flag hold is in place before the
// cursor is made from the table's handle, and the cursor is destroyed before the hold.
TVOZStatementCursor::TVOZStatementCursor(TVOZTable& Table)
    : LTable(Table), FHold(Table, dbfTable), FCursor(Table.GetHandle()) {}

TVOZStatementCursor::~TVOZStatementCursor() = default;

TVOZCursor& TVOZStatementCursor::Cursor() const { return *FCursor; }

// False when the table has no database.
bool TVOZStatementCursor::InTransaction() const { return LTable.Database() && LTable.Database()->InTransaction(); }

TVOZTableDataHold::TVOZTableDataHold(TVOZCursor& Cursor) : LCursor(Cursor) { LCursor.LockTableData(); }

TVOZTableDataHold::~TVOZTableDataHold() { LCursor.UnlockTableData(); }

void TVOZTableDataHold::Pause(uint32_t Milliseconds) {
    LCursor.UnlockTableData();
    try {
        rtl::Sleep(Milliseconds);
    } catch (...) {
        LCursor.LockTableData();
        throw;
    }
    LCursor.LockTableData();
}

TVOZWriteTableLocks::TVOZWriteTableLocks(TVOZCursor& Cursor, TVOZTableDataHold& Hold,
                                         const TVOZNativeError& LockedError)
    : LCursor(Cursor) {
    // No pause follows the last failing try, so the wait before LockedError is 1124 pauses of 80
    // ms, about 90 seconds.
    constexpr int32_t Tries = 1125;
    for (int32_t i = 1;; ++i) {
        if (LCursor.LockTable(ltRW, 1, 0, true)) break;
        if (i == Tries) throw EVOZException(LockedError);
        Hold.Pause(80);
    }
    // ltXIRW gets one try without waiting; FXIRW records whether it was taken, so the destructor
    // releases only what is held.
    FXIRW = LCursor.LockTable(ltXIRW, 1, 0, false);
}

TVOZWriteTableLocks::~TVOZWriteTableLocks() {
    // Releasing a lock this object holds cannot be refused; a failure here
    // would only hide the statement's own outcome.
    try {
        if (FXIRW) LCursor.UnlockTable(ltXIRW, true);
        LCursor.UnlockTable(ltRW, true);
    } catch (...) {
    }
}

}  // namespace voz
