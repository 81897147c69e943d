// A table that keeps its records in a map, its database, and a local
// cursor whose disk-table locks are scripted: what the local cursor's tests
// need of the engines.
#pragma once

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZMemory.h"
#include "engine/storage/cursor/VOZLocalBLOBStream.h"
#include "engine/storage/cursor/VOZLocalCursor.h"
#include "tests/engine/storage/core/CoreFakes.h"
#include "tests/engine/storage/session/SessionFakes.h"

namespace voz_test {

using namespace voz;

// Records in id order (the physical order), each its memory-form bytes up
// to the bookmark. Reads copy a record into the cursor's buffer and put its
// id into the bookmark.
class MapTable : public TVOZTableData {
public:
    // Log is held by reference, so it must outlive the table; MapDatabase passes its own log,
    // which every one of its tables shares.
    MapTable(TVOZDatabaseData* DatabaseData, CallLog& Log) : TVOZTableData(DatabaseData), log(Log) {}

    // No record manager is built: the records live in the map below.
    void CreateRecordManager() override {}
    // Each Create*Manager override installs its manager before calling the base version with the
    // definitions, so the base call finds the manager in place.
    void CreateFieldManager(TVOZFieldDefs& FieldDefs) override {
        FFieldManager = std::make_unique<TVOZBaseFieldManager>(this);
        TVOZTableData::CreateFieldManager(FieldDefs);
    }
    void CreateIndexManager(TVOZIndexDefs& IndexDefs) override {
        // The index manager writes what it is asked to do into the shared log.
        FIndexManager = std::make_unique<FakeIndexManager>(this, log);
        TVOZTableData::CreateIndexManager(IndexDefs);
    }
    void CreateConstraintManager(TVOZConstraintDefs& ConstraintDefs) override {
        FConstraintManager = std::make_unique<TVOZBaseConstraintManager>(this);
        TVOZTableData::CreateConstraintManager(ConstraintDefs);
    }
    void CreateTable(TVOZCursor* Cursor, TVOZFieldDefs& FieldDefs, TVOZIndexDefs& IndexDefs,
                     TVOZConstraintDefs& ConstraintDefs) override {
        CreateTableByDefinitions(Cursor, FieldDefs, IndexDefs, ConstraintDefs);
    }
    // As a memory table goes: the object with its table.
    void DeleteTable(TVOZCursor* Cursor, bool DesignMode) override {
        // FreeTableData(this) must come last: it disposes of this table object, and nothing may
        // touch its members after it.
        TVOZTableData::DeleteTable(Cursor, DesignMode);
        DatabaseData()->FreeTableData(this);
    }
    void EmptyTable(TVOZCursor* Cursor) override {
        // The base class empties first, then the map is cleared, so the count is 0 afterwards.
        TVOZTableData::EmptyTable(Cursor);
        records.clear();
    }
    // Bitmap record numbers are not kept: the count is the map's size, and both lookups give 0 or
    // a default id.
    int64_t GetBitmapRecordCount(int32_t) override { return static_cast<int64_t>(records.size()); }
    int64_t GetBitmapRecNoByRecordID(const TVOZPageItemID&) override { return 0; }
    TVOZPageItemID GetRecordIDByBitmapRecNo(int64_t) override { return {}; }

    // Finds the target in the map by mode. grmCurrent looks up CurrentRecordID exactly. grmNext
    // starts at the first record when FirstPosition is set, else at the first id above the current
    // one. Any other mode steps back: from the end when LastPosition is set, else to the record
    // just below the current id. With ids 1:1, 1:2, 1:3 and current 1:2, next gives 1:3 and prior
    // gives 1:1; prior from 1:1 gives grrBOF. A miss in any other mode, including a deleted
    // current record, gives grrEOF.
    TVOZGetRecordResult GetRecordBuffer(TVOZCursor* Cursor, TVOZGetRecordMode Mode) override {
        ++reads;
        auto it = records.end();
        if (Mode == grmCurrent) {
            it = records.find(Cursor->CurrentRecordID);
        } else if (Mode == grmNext) {
            it = Cursor->FirstPosition ? records.begin() : records.upper_bound(Cursor->CurrentRecordID);
        } else if (!records.empty()) {
            auto below = Cursor->LastPosition ? records.end() : records.lower_bound(Cursor->CurrentRecordID);
            it = below == records.begin() ? records.end() : std::prev(below);
        }
        if (it == records.end()) return Mode == grmPrior ? grrBOF : grrEOF;
        // Only the stored bytes, the values up to the bookmark, are copied. The id is then written
        // at the bookmark offset, and any bytes after the id, such as the flag byte, keep whatever
        // the buffer held.
        std::memcpy(Cursor->CurrentRecordBuffer(), it->second.data(), it->second.size());
        it->first.SaveTo(Cursor->CurrentRecordBuffer() + Cursor->BookmarkOffset());
        Cursor->CurrentRecordID = it->first;
        // A successful read clears both edge flags, so the next move is taken relative to
        // CurrentRecordID.
        Cursor->FirstPosition = Cursor->LastPosition = false;
        return grrOK;
    }
    // Neither search is supported: both always report not found.
    bool Locate(TVOZCursor*, TVOZExpression*) override { return false; }
    bool FindKey(TVOZCursor*, TVOZSearchCondition) override { return false; }
    // BLOB contents are never stored in the records; these calls only log the field number.
    void WriteBLOBFieldToRecordBuffer(TVOZCursor*, int32_t FieldNo, TVOZStream*) override {
        log.push_back("WriteBLOBFieldToRecordBuffer " + std::to_string(FieldNo));
    }
    void ClearBLOBFieldInRecordBuffer(uint8_t*, int32_t FieldNo) override {
        log.push_back("ClearBLOBFieldInRecordBuffer " + std::to_string(FieldNo));
    }
    void ClearBLOBFieldsInRecordBuffer(uint8_t*) override { log.push_back("ClearBLOBFieldsInRecordBuffer"); }
    TVOZStream* InternalCreateBlobStream(TVOZCursor* Cursor, bool, int32_t FieldNo, TVOZBLOBOpenMode Mode) override {
        // Each stream starts empty over its own memory stream.
        return new TVOZLocalBLOBStream(std::make_unique<TVOZMemoryStream>(), Cursor, Mode, FieldNo);
    }
    void GetDirectBlobData(TVOZCursor*, int32_t, uint8_t*, TVOZPartialTemporaryBLOBDescriptor&, uint8_t*&) override {}
    void SetDirectBlobData(TVOZCursor*, int32_t, uint8_t*, TVOZPartialTemporaryBLOBDescriptor&, uint8_t*&) override {}
    void FreeDirectBlobData(TVOZCursor*, int32_t, uint8_t*, TVOZPartialTemporaryBLOBDescriptor&,
                            uint8_t*&) override {}
    bool InsertRecord(TVOZCursor*& Cursor) override {
        // Ids are page 1 with item numbers 1, 2, 3 … in insert order.
        const TVOZPageItemID id{1, nextItem++};
        Store(Cursor, id);
        Cursor->CurrentRecordID = id;
        return true;
    }
    bool DeleteRecord(TVOZCursor* Cursor) override {
        ++deletes;
        // True only when the current id was present; deleting a missing record returns false and
        // still counts the attempt.
        return records.erase(Cursor->CurrentRecordID) == 1;
    }
    bool UpdateRecord(TVOZCursor* Cursor) override {
        ++updates;
        // Overwrites the stored bytes under the current id, creating an entry if it is absent;
        // always reports success.
        Store(Cursor, Cursor->CurrentRecordID);
        return true;
    }
    // Record numbers are not kept: setters do nothing and getters return 0.
    void SetRecNo(TVOZCursor*, int64_t) override {}
    int64_t GetRecNo(TVOZCursor*) override { return 0; }
    void InternalSetRecNo(TVOZCursor*, int64_t) override {}
    int64_t InternalGetRecNo(TVOZCursor*) override { return 0; }
    int64_t InternalGetRecordCount(TVOZCursor*) override { return static_cast<int64_t>(records.size()); }

    void Store(TVOZCursor* Cursor, const TVOZPageItemID& id) {
        const uint8_t* p = Cursor->CurrentRecordBuffer();
        // Stores only the bytes before the bookmark, so the id and flag byte are never part of a
        // stored record; operator[] creates the entry when the id is new.
        records[id].assign(p, p + Cursor->BookmarkOffset());
    }

    std::map<TVOZPageItemID, std::vector<uint8_t>> records;
    uint16_t nextItem = 1;
    // Counters that tests read to see how often the cursor reached the table.
    int reads = 0, updates = 0, deletes = 0;
    CallLog& log;
};

// A file database whose tables are map tables; the open tables are its
// tables.
class MapDatabase : public FakeFileDatabase {
public:
    // Calls TVOZDatabaseData's version directly, so the list is built from the open table data
    // rather than from FakeFileDatabase.
    void GetTablesList(std::vector<std::string>& List) override { TVOZDatabaseData::GetTablesList(List); }
    TVOZTableData* CreateTableData(TVOZCursor* Cursor) override {
        // Every table is a MapTable named after the cursor's table; AddTableData takes ownership
        // and returns the pointer the cursor uses.
        auto table = std::make_unique<MapTable>(this, log);
        table->SetTableName(Cursor->TableName());
        return AddTableData(std::move(table));
    }
    CallLog log;
};

class MapSession : public FakeFileSession {
public:
    using FakeFileSession::FakeFileSession;

protected:
    std::unique_ptr<TVOZDatabaseData> NewFileDatabaseData() override {
        auto db = std::make_unique<MapDatabase>();
        // The database is named after the session's file name, converted to UTF-16.
        db->SetDatabaseName(rtl::UTF8ToUTF16(DatabaseFileName()));
        return db;
    }
};

// A local cursor that plays a disk table (or a temporary one) with locks
// answered from scripts; every engine call is logged.
class ScriptedCursor : public TVOZLocalCursor {
public:
    // These flags set what IsDiskTable and IsTemporaryTable answer.
    bool disk = false, temporary = false;
    // Each attempt takes the front answer and removes it; once a script is empty, every attempt is
    // granted. With {false, false}, the first two attempts are refused and the third is granted.
    std::deque<bool> tableLocks, recordLocks;  // empty: granted
    CallLog calls;
    // Granted record locks minus record unlocks; tests expect 0 when nothing is left held.
    int heldRecordLocks = 0;
    // Runs before each table-lock attempt is logged, so a test can act while the cursor waits.
    std::function<void()> onLockAttempt;

protected:
    bool IsFileDatabase() override { return true; }
    bool IsDiskTable() override { return disk; }
    bool IsTemporaryTable() override { return temporary; }
    bool DiskLockTable(TVOZLockType LockType, int32_t TryCount, int32_t Delay, bool) override {
        if (onLockAttempt) onLockAttempt();
        // Logged as "LockTable <type> <tries> <delay>", as in "LockTable 4 1 0".
        calls.push_back("LockTable " + std::to_string(LockType) + " " + std::to_string(TryCount) + " " +
                        std::to_string(Delay));
        return Next(tableLocks);
    }
    bool DiskUnlockTable(TVOZLockType LockType, bool IgnoreIfNoLock) override {
        // Unlocks always succeed; " ignore" is appended when IgnoreIfNoLock is set.
        calls.push_back("UnlockTable " + std::to_string(LockType) + (IgnoreIfNoLock ? " ignore" : ""));
        return true;
    }
    bool DiskLockRecord(const TVOZPageItemID& id, int32_t TryCount, int32_t) override {
        // Only the item number and try count are logged; the delay is dropped.
        calls.push_back("LockRecord " + std::to_string(id.PageItemNo) + " " + std::to_string(TryCount));
        const bool ok = Next(recordLocks);
        if (ok) ++heldRecordLocks;
        return ok;
    }
    bool DiskUnlockRecord(const TVOZPageItemID& id) override {
        calls.push_back("UnlockRecord " + std::to_string(id.PageItemNo));
        --heldRecordLocks;
        return true;
    }
    // These disk-only steps are logged and do nothing else.
    void DiskLoadMostUpdated() override { calls.push_back("LoadMostUpdated"); }
    void DiskClearModifiedBLOBFieldsInRecordBuffer(uint8_t*) override {
        calls.push_back("ClearModifiedBLOBFields");
    }
    void DiskFreeIfNoCursorsConnected(TVOZTableData*) override { calls.push_back("FreeIfNoCursorsConnected"); }

private:
    static bool Next(std::deque<bool>& script) {
        if (script.empty()) return true;
        const bool v = script.front();
        script.pop_front();
        return v;
    }
};

}  // namespace voz_test
