// The locking that UPDATE, DELETE and INSERT ... SELECT share.
//
// A statement holds the table data lock of its finding cursor while it
// runs, and, outside a transaction, the ltRW table lock (and ltXIRW when
// free) that keeps other sessions' writers out. Every pause of a retry
// releases the table data lock for its whole length, so the writer being
// waited for can finish.
#pragma once

#include <memory>

#include "engine/components/dataset/VOZDataSetScope.h"
#include "engine/foundation/VOZErrors.h"

namespace voz {

class TVOZCursor;
class TVOZLocalCursor;
class TVOZTable;

// A cursor of the statement's own on its table, opened before any data set
// reads a row: the table locks are taken through it first, since in
// multi-user mode no row can be read under another session's write lock.
// The table's database is held meanwhile.
class TVOZStatementCursor {
public:
    explicit TVOZStatementCursor(TVOZTable& Table);
    ~TVOZStatementCursor();
    TVOZStatementCursor(const TVOZStatementCursor&) = delete;
    TVOZStatementCursor& operator=(const TVOZStatementCursor&) = delete;
    TVOZCursor& Cursor() const;
    // The table's session is inside a transaction.
    bool InTransaction() const;

private:
    TVOZTable& LTable;
    TDBFlagHold FHold;
    std::unique_ptr<TVOZLocalCursor> FCursor;
};

// LockTableData for the life of the object; Pause(ms) lets go of it while
// it sleeps.
class TVOZTableDataHold {
public:
    explicit TVOZTableDataHold(TVOZCursor& Cursor);
    ~TVOZTableDataHold();
    TVOZTableDataHold(const TVOZTableDataHold&) = delete;
    TVOZTableDataHold& operator=(const TVOZTableDataHold&) = delete;
    void Pause(uint32_t Milliseconds);

private:
    TVOZCursor& LCursor;
};

// ltRW tried up to 1125 times (80 ms pauses, the table data let go
// meanwhile), LockedError when none succeeds; then one try of ltXIRW.
// Released in reverse order.
class TVOZWriteTableLocks {
public:
    TVOZWriteTableLocks(TVOZCursor& Cursor, TVOZTableDataHold& Hold, const TVOZNativeError& LockedError);
    ~TVOZWriteTableLocks();
    TVOZWriteTableLocks(const TVOZWriteTableLocks&) = delete;
    TVOZWriteTableLocks& operator=(const TVOZWriteTableLocks&) = delete;

private:
    TVOZCursor& LCursor;
    bool FXIRW = false;
};

}  // namespace voz
