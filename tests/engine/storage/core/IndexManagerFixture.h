// A table T(K INTEGER, Name CHAR(8), Doc BLOB) whose field manager and index
// manager are the real ones, whose records live in a map, and whose index
// pages live in memory (permanent indexes in one page manager, temporary
// ones in another). Record changes go as an engine makes them: the record
// manager stores, the index manager carries the change into the indexes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Endian.h"
#include "tests/engine/storage/core/CoreFakes.h"
#include "tests/engine/storage/core/FieldDefsFixture.h"

namespace voz_test {

// Records by id (page number counting up, never reused), read by the
// record managers' position rules. Every change counts in the table state.
class MapRecordManager : public TVOZBaseRecordManager {
public:
    // Drops every record and resets the count. The table state still goes up, so an index that
    // recorded the old state now reads as out of date.
    void Empty(int32_t) override {
        records.clear();
        FRecordCount = 0;
        IncTableState();
    }
    bool AddRecord(int32_t, const uint8_t* RecordBuffer, TVOZPageItemID& RecordID) override {
        // Ids come from a counter that only rises, with item 0 each time, so a deleted id is never
        // handed out again. The first record gets page 1.
        RecordID = TVOZPageItemID{nextPageNo++, 0};
        // Copies FRecordBufferSize bytes, so the caller's buffer must hold at least that many.
        records[RecordID].assign(RecordBuffer, RecordBuffer + FRecordBufferSize);
        ++FRecordCount;
        IncTableState();
        return true;
    }
    // An unknown id returns false and leaves the stored records and the table state as they were.
    bool UpdateRecord(int32_t, const uint8_t* RecordBuffer, const TVOZPageItemID& RecordID) override {
        auto it = records.find(RecordID);
        if (it == records.end()) return false;
        it->second.assign(RecordBuffer, RecordBuffer + FRecordBufferSize);
        IncTableState();
        return true;
    }
    bool DeleteRecord(int32_t, TVOZPageItemID& RecordID) override {
        // Deleting an id that is not stored returns false and changes neither the count nor the
        // state. The delete helper relies on this when another cursor already took the record out.
        if (records.erase(RecordID) == 0) return false;
        --FRecordCount;
        IncTableState();
        return true;
    }
    // Navigation in id order. With a first or last position flag set, the read starts from that
    // end: grmCurrent is an error, stepping off the near end gives BOF or EOF, and otherwise the
    // read takes the end record. Without a flag, grmCurrent needs the exact id. grmNext takes the
    // first id above RecordID, and grmPrior takes the last id below it. Because of this, a read
    // still moves on from a deleted id: with ids 1, 2, 3 and 2 gone, next gives 3 and prior gives
    // 1.
    void GetRecordBuffer(int32_t, TVOZNavigationInfo& Info) override {
        ++reads;
        // The count and the hook come before any lookup, so a hook that throws fails the read
        // before any byte is copied.
        if (onRead) onRead();
        if (records.empty()) {
            // An empty table ends every read with EOF, grmCurrent included.
            Info.GetRecordResult = grrEOF;
            return;
        }
        auto it = records.end();
        const TVOZGetRecordMode mode = Info.GetRecordMode;
        if (Info.FirstPosition || Info.LastPosition) {
            if (mode == grmCurrent) return Fail(Info, grrError);
            if (Info.FirstPosition && mode == grmPrior) return Fail(Info, grrBOF);
            if (Info.LastPosition && mode == grmNext) return Fail(Info, grrEOF);
            // From the first position with grmNext, the read takes the first record; from the last
            // position with grmPrior, it takes the last record.
            it = Info.FirstPosition ? records.begin() : std::prev(records.end());
        } else if (mode == grmCurrent) {
            it = records.find(Info.RecordID);
            if (it == records.end()) return Fail(Info, grrError);
        } else if (mode == grmNext) {
            it = records.upper_bound(Info.RecordID);
            if (it == records.end()) return Fail(Info, grrEOF);
        } else {
            // lower_bound finds the first id not below RecordID, and one step back is the last id
            // below it. When nothing lies below, the result is BOF.
            it = records.lower_bound(Info.RecordID);
            if (it == records.begin()) return Fail(Info, grrBOF);
            --it;
        }
        // The buffer is optional. When given, it gets the stored bytes in full.
        if (Info.RecordBuffer) std::memcpy(Info.RecordBuffer, it->second.data(), it->second.size());
        Info.RecordID = it->first;
        Info.GetRecordResult = grrOK;
        // The flags are cleared so that the next call moves from the RecordID just set.
        Info.FirstPosition = false;
        Info.LastPosition = false;
    }
    int32_t CompareRecordID(const TVOZPageItemID& a, const TVOZPageItemID& b) override {
        // 0 for equal ids, 1 when a sorts after b and -1 otherwise. This is the same order the map
        // iterates in.
        return a == b ? 0 : (b < a ? 1 : -1);
    }
    // No approximate record number is offered for any id.
    int64_t GetApproximateRecNo(int32_t, const TVOZPageItemID&) override { return -1; }

    // Public, so tests can read and compare the stored bytes directly.
    std::map<TVOZPageItemID, std::vector<uint8_t>> records;
    int32_t nextPageNo = 1;
    int reads = 0;
    // Runs on every read before the lookup. Tests throw from it to make a read fail midway.
    std::function<void()> onRead;

private:
    // Sets only the result. The id, the buffer and the position flags stay as the caller left
    // them.
    static void Fail(TVOZNavigationInfo& Info, TVOZGetRecordResult Result) { Info.GetRecordResult = Result; }
};

// The real index manager whose B-tree indexes count their opens and
// rebuilds by index id; a rebuild may run a hook first and fail on demand.
class CountingIndexManager : public TVOZBaseIndexManager {
public:
    using TVOZBaseIndexManager::TVOZBaseIndexManager;

    // Keyed by index object id. OpenIndex counts opens, and RebuildTemporaryIndex counts rebuilds.
    std::map<int32_t, int> opens, rebuilds;
    // Runs inside each rebuild, after it is counted and before any failure, so it sees a rebuild
    // under way.
    std::function<void()> duringRebuild;
    // While this is above zero, each rebuild decrements it and throws before the real rebuild. A
    // value of n makes the next n rebuilds fail and later ones go through.
    int failingRebuilds = 0;

protected:
    // Each index this manager makes is a CountingIndex bound to this manager.
    std::unique_ptr<TVOZIndex> NewIndex() override;
};

class CountingIndex : public TVOZBTreeRecordIndex {
public:
    // Keeps a reference to the manager, so the manager must outlive the index.
    explicit CountingIndex(CountingIndexManager& Manager) : TVOZBTreeRecordIndex(&Manager), manager(Manager) {}
    void OpenIndex(const TVOZIndexDef& aIndexDef) override {
        // Counted before the base open, so an open that throws is still counted.
        ++manager.opens[aIndexDef.ObjectID()];
        TVOZBTreeRecordIndex::OpenIndex(aIndexDef);
    }
    // The steps run in this order: count, run the hook, maybe throw, then the real rebuild. A
    // failed rebuild is counted but never reaches the base rebuild.
    void RebuildTemporaryIndex(int32_t SessionID, const TVOZRecordEnumerator& Records) override {
        ++manager.rebuilds[IndexDef()->ObjectID()];
        if (manager.duringRebuild) manager.duringRebuild();
        if (manager.failingRebuilds > 0) {
            --manager.failingRebuilds;
            throw rtl::Exception("rebuild failed");
        }
        TVOZBTreeRecordIndex::RebuildTemporaryIndex(SessionID, Records);
    }
    CountingIndexManager& manager;
};

// Defined out of line because make_unique needs CountingIndex to be a complete type.
inline std::unique_ptr<TVOZIndex> CountingIndexManager::NewIndex() { return std::make_unique<CountingIndex>(*this); }

class IndexedTable : public FakeTableData {
public:
    IndexedTable(TVOZDatabaseData* DatabaseData, CallLog& Log, TVOZPageManager* TempPages)
        : FakeTableData(DatabaseData, Log), tempPages(TempPages) {}
    void CreateRecordManager() override {
        auto records = std::make_unique<MapRecordManager>();
        // The record size is taken from the table when the manager is made. Build makes this
        // manager after the field manager.
        records->SetRecordBufferSize(GetRecordBufferSize());
        FRecordManager = std::move(records);
    }
    void CreateFieldManager(TVOZFieldDefs& FieldDefs) override {
        // The real field manager is set before the base call, so that call works on it and not on
        // a fake.
        FFieldManager = std::make_unique<TVOZBaseFieldManager>(this);
        TVOZTableData::CreateFieldManager(FieldDefs);
    }
    void CreateIndexManager(TVOZIndexDefs& IndexDefs) override {
        // The index manager gets the temporary page manager as well. Temporary indexes take their
        // pages from it, as the tests check.
        FIndexManager = std::make_unique<CountingIndexManager>(this, tempPages);
        TVOZTableData::CreateIndexManager(IndexDefs);
    }
    TVOZPageManager* tempPages;
};

// A cursor of its own session with its own current and edit buffers.
struct SessionCursor {
    explicit SessionCursor(int32_t SessionID) {
        // Both cursors name table T and differ only in their session.
        session.SetSessionID(SessionID);
        cursor.SetSession(&session);
        cursor.SetTableName("T");
    }
    FakeSession session;
    FakeCursor cursor;
    // current is the buffer the cursor sees as its record, and edit holds the record before an
    // update. Both are owned here, so the pointers handed to the cursor stay valid until the next
    // change.
    std::vector<uint8_t> current, edit;
};

struct IndexedTableFixture {
    IndexedTableFixture() : table(&db, log, &tempPages) {
        table.SetTableName("T");
        // The permanent page manager is set after construction. The temporary one was passed in
        // already.
        table.SetPageManager(&pages);
    }

    // The table with these indexes, built as a new table's are.
    void Build(TVOZIndexDefs& indexes) {
        TVOZFieldDefs fields;
        // Fields K, Name (8 characters) and Doc (BLOB). The managers are then made in the order
        // fields, indexes, constraints, records.
        AddFields(fields, {{"K", aftInteger}, {"Name", aftString, 8}, {"Doc", aftBlob}});
        TVOZConstraintDefs constraints;
        table.CreateFieldManager(fields);
        table.CreateIndexManager(indexes);
        table.CreateConstraintManager(constraints);
        table.CreateRecordManager();
        // The indexes are built through cursor a, so their pages belong to session 1. Apply
        // commits them.
        manager().CreateIndexesByIndexDefs(&a.cursor);
        Apply(a);
        // Each cursor gets the same three fields as the table, and Layout fixes its buffer layout.
        for (SessionCursor* c : {&a, &b}) {
            c->cursor.AddField("K", aftInteger);
            c->cursor.AddField("Name", aftString, 8);
            c->cursor.AddField("Doc", aftBlob);
            c->cursor.Layout();
        }
    }
    // A definition over Columns ("K", "Name DESC", "Name NO_CASE", ...).
    static TVOZIndexDef* AddIndexDef(TVOZIndexDefs& defs, const std::string& name,
                                     const std::vector<std::string>& columns) {
        std::vector<std::string> names, ascDesc, cases;
        for (const std::string& column : columns) {
            // The text before the first space is the column name. The suffix "DESC" gives
            // descending, "NO_CASE" gives case-free order, and any other suffix, or none, gives
            // ASC and CASE. For example, "Name DESC" gives Name, DESC, CASE, and "Name NO_CASE"
            // gives Name, ASC, NO_CASE.
            const size_t space = column.find(' ');
            names.push_back(column.substr(0, space));
            const std::string flag = space == std::string::npos ? "" : column.substr(space + 1);
            ascDesc.push_back(flag == "DESC" ? "DESC" : "ASC");
            cases.push_back(flag == "NO_CASE" ? "NO_CASE" : "CASE");
        }
        TVOZIndexDef* def = defs.AddCreated();
        def->SetName(name);
        def->AssignByNames(names, ascDesc, cases);
        return def;
    }

    // The casts hold because IndexedTable creates exactly these manager types.
    CountingIndexManager& manager() { return *static_cast<CountingIndexManager*>(table.IndexManager()); }
    MapRecordManager& records() { return *static_cast<MapRecordManager*>(table.RecordManager()); }
    const TVOZFieldDefs& fieldDefs() { return table.FieldManager()->FieldDefs(); }
    TVOZIndexDef& def(int32_t id) {
        auto* d = static_cast<TVOZIndexDef*>(manager().IndexDefs().GetDefByObjectId(id));
        // A missing id is reported as a test failure rather than ending the test.
        EXPECT_NE(d, nullptr) << "no index " << id;
        return *d;
    }
    // The name must exist, since the lookup result is used without a check.
    int32_t idOf(const std::string& name) { return manager().IndexDefs().GetIndexDefByName(name)->ObjectID(); }
    // Both page managers commit the session's changes, as an engine does
    // after every change outside a transaction.
    void Apply(SessionCursor& c) {
        // An index change may touch either page manager, so both commit for the session.
        pages.ApplyChanges(c.session.SessionID());
        tempPages.ApplyChanges(c.session.SessionID());
    }

    std::vector<uint8_t> Record(int32_t k, const std::string& name) {
        std::vector<uint8_t> r(static_cast<size_t>(fieldDefs().GetMemoryRecordBufferSize()), 0);
        // Every field starts null. K and Name are then set, and Doc is left null.
        for (int32_t i = 0; i < fieldDefs().GetCount(); ++i) SetNullFlag(true, i, r.data());
        SetFieldData(0, fieldDefs(), &k, r.data());
        char text[9] = {};
        // Name is cut to 8 characters. text is zeroed and 9 bytes long, so it always ends in a
        // zero byte.
        std::strncpy(text, name.c_str(), 8);
        SetFieldData(1, fieldDefs(), text, r.data());
        return r;
    }
    // Reads K at its memory offset in the record buffer.
    int32_t KeyOf(const uint8_t* record) { return rtl::LoadI32(record + fieldDefs().GetDef(0)->MemoryOffset()); }
    std::string NameOf(const uint8_t* record) {
        // Reads Name as text up to the first zero byte at its offset.
        return reinterpret_cast<const char*>(record + fieldDefs().GetDef(1)->MemoryOffset());
    }

    // The engine's insert: the record is stored, then indexed.
    TVOZPageItemID Insert(SessionCursor& c, int32_t k, const std::string& name = "n") {
        // The record is stored first. Only then does the cursor point at the stored bytes and the
        // new id for the index manager to add entries.
        c.current = Record(k, name);
        TVOZPageItemID id;
        EXPECT_TRUE(records().AddRecord(c.session.SessionID(), c.current.data(), id));
        c.cursor.SetCurrentRecordBuffer(c.current.data());
        c.cursor.CurrentRecordID = id;
        manager().InsertRecord(&c.cursor);
        Apply(c);
        return id;
    }
    // The engine's update: the old entries go, the record is stored, the
    // new entries come.
    void Update(SessionCursor& c, const TVOZPageItemID& id, int32_t k, const std::string& name = "n") {
        // edit gets the stored record, the old values. The first UpdateRecord call (true) works
        // from them before the store, and the second (false) runs after the store with the new
        // values in current.
        c.edit = records().records.at(id);
        c.current = Record(k, name);
        c.cursor.SetEditRecordBuffer(c.edit.data());
        c.cursor.SetCurrentRecordBuffer(c.current.data());
        c.cursor.CurrentRecordID = id;
        manager().UpdateRecord(&c.cursor, true);
        EXPECT_TRUE(records().UpdateRecord(c.session.SessionID(), c.current.data(), id));
        manager().UpdateRecord(&c.cursor, false);
        Apply(c);
    }
    // The engine's delete of the cursor's record as the cursor last saw it
    // (Seen; the stored record when empty).
    void Delete(SessionCursor& c, const TVOZPageItemID& id, std::vector<uint8_t> Seen = {}) {
        // Seen lets a test pass a stale image of the record. The record manager's delete result is
        // ignored, so deleting an id that is already gone just returns false.
        c.current = Seen.empty() ? records().records.at(id) : Seen;
        c.cursor.SetCurrentRecordBuffer(c.current.data());
        c.cursor.CurrentRecordID = id;
        manager().DeleteRecord(&c.cursor);
        // A copy, because DeleteRecord takes the id by non-const reference.
        TVOZPageItemID gone = id;
        records().DeleteRecord(c.session.SessionID(), gone);
        Apply(c);
    }

    // The record ids along an index, from the first (Forward) or the last.
    std::vector<TVOZPageItemID> Walk(int32_t indexID, SessionCursor& c, bool Forward = true) {
        std::vector<uint8_t> buffer(static_cast<size_t>(fieldDefs().GetMemoryRecordBufferSize()));
        TVOZNavigationInfo info;
        info.IndexID = indexID;
        info.RecordBuffer = buffer.data();
        info.GetRecordMode = Forward ? grmNext : grmPrior;
        // The first call starts from one end. grmNext from the first position reads the first
        // entry, and grmPrior from the last position reads the last.
        info.FirstPosition = Forward;
        info.LastPosition = !Forward;
        std::vector<TVOZPageItemID> ids;
        for (;;) {
            // The result is reset before each call, so only this call's result decides the loop.
            info.GetRecordResult = grrOK;
            // The record manager's table state goes along with each read.
            manager().GetRecordBuffer(c.session.SessionID(), info, nullptr, records().TableState());
            if (info.GetRecordResult != grrOK) break;
            // Each entry must lead to exactly the stored bytes of its record.
            EXPECT_EQ(buffer, records().records.at(info.RecordID)) << "the record read is the stored one";
            ids.push_back(info.RecordID);
            // Later calls move from the id just read.
            info.FirstPosition = info.LastPosition = false;
            // More entries than stored records means duplicates or a loop, and the walk stops.
            if (ids.size() > records().records.size()) {
                ADD_FAILURE() << "index " << indexID << " holds more entries than the table has records";
                break;
            }
        }
        return ids;
    }
    // The K values along an index.
    std::vector<int32_t> Keys(int32_t indexID, SessionCursor& c) {
        std::vector<int32_t> keys;
        for (const TVOZPageItemID& id : Walk(indexID, c)) keys.push_back(KeyOf(records().records.at(id).data()));
        return keys;
    }

    CallLog log;
    FakeDatabaseData db{log};
    MemoryPageManager pages, tempPages;
    IndexedTable table;
    SessionCursor a{1}, b{2};
};

}  // namespace voz_test
