// A disk table on a database file of its own, with small stand-ins for the
// database (its table list in a map the fixture keeps across reopens) and
// for the cursor and session (CoreFakes.h). The record search is not the
// table's business here: the stand-in table reads in physical order.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../TempDir.h"
#include "../core/CoreFakes.h"
#include "tests/support/EngineErrors.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZDiskEngine.h"
#include "engine/storage/VOZDiskEngineFiles.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZRecordBuffer.h"
#include "engine/storage/VOZBTree.h"
#include "engine/storage/VOZDiskTable.h"
#include "engine/storage/btree/VOZBTreeRecordIndex.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "platform/rtl/Sleep.h"

namespace voz_disktable_test {

using namespace voz;
using voz_test::FakeCursor;
using voz_test::FakeSession;

struct ListEntry {
    int32_t TableID = 0;
    int32_t Metadata = -1, MostUpdated = -1, Locks = -1;
};
using TableList = std::map<std::string, ListEntry>;

// An index that refuses a duplicate key of a unique index when the entry
// goes in, as a key inserted by another writer between the cursor's check
// and its post is refused: after the record and its BLOB values are stored.
// Asked to, it fails a delete once the entry is gone, as a later step of
// the delete would.
class RefusingIndex : public TVOZBTreeRecordIndex {
public:
    using TVOZBTreeRecordIndex::TVOZBTreeRecordIndex;
    // The duplicate check runs before the base insert, so a refused key leaves the B-tree as it
    // was and the error carries this index's name.
    void InsertRecord(int32_t SessionID, const uint8_t* RecordBuffer, const TVOZPageItemID& RecordID) override {
        if (!CanInsertRecord(SessionID, RecordBuffer)) throw EVOZException::Fmt(err::E30320, IndexDef()->Name());
        TVOZBTreeRecordIndex::InsertRecord(SessionID, RecordBuffer, RecordID);
    }
    // Defined after RefusingIndexManager, since it reads that class's failDeletes flag.
    void DeleteRecord(int32_t SessionID, const uint8_t* RecordBuffer, const TVOZPageItemID& RecordID) override;
};

// NewIndex makes every index of a TestDiskTable a RefusingIndex, so all of them share this
// manager's failDeletes flag.
class RefusingIndexManager : public TVOZBaseIndexManager {
public:
    using TVOZBaseIndexManager::TVOZBaseIndexManager;
    // When a test sets this to true, each RefusingIndex of this manager throws from DeleteRecord
    // after its entry is removed.
    bool failDeletes = false;

protected:
    std::unique_ptr<TVOZIndex> NewIndex() override { return std::make_unique<RefusingIndex>(this); }
};

// The base delete runs first, so the entry is already gone from the tree when the exception
// leaves.
inline void RefusingIndex::DeleteRecord(int32_t SessionID, const uint8_t* RecordBuffer, const TVOZPageItemID& RecordID) {
    TVOZBTreeRecordIndex::DeleteRecord(SessionID, RecordBuffer, RecordID);
    // The cast holds because NewIndex creates each RefusingIndex with its RefusingIndexManager as
    // owner.
    if (static_cast<RefusingIndexManager*>(IndexManager())->failDeletes) throw rtl::Exception("delete failed");
}

// The record search stands in as a walk in physical order.
class TestDiskTable : public TVOZDiskTableData {
public:
    using TVOZDiskTableData::TVOZDiskTableData;
    // The manager gets this table and the supplier of temporary pages.
    std::unique_ptr<TVOZBaseIndexManager> NewIndexManager(std::function<TVOZPageManager*()> TemporaryPages) override {
        return std::make_unique<RefusingIndexManager>(this, std::move(TemporaryPages));
    }
    // The cursor's position goes into the navigation info, and the record manager steps from it.
    // The position is written back only on grrOK, so a read that fails or runs off the end leaves
    // the cursor where it stood. For example, FirstPosition true with grmNext gives the first
    // record in physical order.
    TVOZGetRecordResult GetRecordBuffer(TVOZCursor* Cursor, TVOZGetRecordMode Mode) override {
        TVOZNavigationInfo info;
        info.GetRecordMode = Mode;
        info.IndexID = -1;
        info.RecordID = Cursor->CurrentRecordID;
        info.RecordBuffer = Cursor->CurrentRecordBuffer();
        info.FirstPosition = Cursor->FirstPosition;
        info.LastPosition = Cursor->LastPosition;
        RecordManager()->GetRecordBuffer(SessionIDOf(Cursor), info);
        if (info.GetRecordResult == grrOK) {
            Cursor->CurrentRecordID = info.RecordID;
            Cursor->FirstPosition = info.FirstPosition;
            Cursor->LastPosition = info.LastPosition;
        }
        return info.GetRecordResult;
    }
    // With no search here, Locate and FindKey report nothing found.
    bool Locate(TVOZCursor*, TVOZExpression*) override { return false; }
    bool FindKey(TVOZCursor*, TVOZSearchCondition) override { return false; }
    // Record numbers go straight to the table's Internal versions.
    void SetRecNo(TVOZCursor* Cursor, int64_t RecNo) override { InternalSetRecNo(Cursor, RecNo); }
    int64_t GetRecNo(TVOZCursor* Cursor) override { return InternalGetRecNo(Cursor); }
};

// The table list is held by reference, so entries written through AddTable survive when ReopenFile
// destroys and rebuilds this object.
class FakeDiskDatabase : public TVOZDatabaseData, public TVOZDiskTableDatabase {
public:
    FakeDiskDatabase(std::unique_ptr<TVOZDiskPageManager> PageManager, TableList& List) : list(List) {
        SetPageManager(std::move(PageManager));
    }
    // The cast holds because the constructor is only ever given a TVOZDiskPageManager.
    TVOZDiskPageManager* Disk() const { return static_cast<TVOZDiskPageManager*>(PageManager()); }

    // The new TestDiskTable goes to the database through AddTableData. The raw pointer returned is
    // released later with FreeTableData.
    TVOZTableData* CreateTableData(TVOZCursor* Cursor) override {
        auto table = std::make_unique<TestDiskTable>(this);
        table->SetTableName(Cursor->TableName());
        return AddTableData(std::move(table));
    }
    int32_t GetNewObjectId() override { return Disk()->GetNextObjectID(5, 100); }

    // The counter rises only after a successful take, since a refusal throws E20210 first.
    void LockTables() override {
        if (!Disk()->LockTables()) throw EVOZException(err::E20210);
        ++tablesByteTaken;
    }
    // The counter rises only after a successful release, since a refusal throws E20211 first.
    void UnlockTables() override {
        if (!Disk()->UnlockTables()) throw EVOZException(err::E20211);
        ++tablesByteReleased;
    }
    // A name already in the list has its entry overwritten.
    void AddTable(int32_t TableID, const std::string& TableName, int32_t Metadata, int32_t MostUpdated,
                  int32_t Locks) override {
        list[TableName] = ListEntry{TableID, Metadata, MostUpdated, Locks};
    }
    void OpenTable(const std::string& TableName, int32_t& TableID, int32_t& Metadata, int32_t& MostUpdated,
                   int32_t& Locks) override {
        auto it = list.find(TableName);
        // An unknown name throws, naming the table.
        if (it == list.end()) throw rtl::Exception("no table " + TableName);
        TableID = it->second.TableID;
        Metadata = it->second.Metadata;
        MostUpdated = it->second.MostUpdated;
        Locks = it->second.Locks;
    }
    // Erasing a name not in the list does nothing.
    void RemoveTable(const std::string& TableName) override { list.erase(TableName); }
    void RenameTable(const std::string& TableName, const std::string& NewTableName) override {
        // The node moves under the new key, so TableID and the three page numbers stay unchanged.
        auto node = list.extract(TableName);
        node.key() = NewTableName;
        list.insert(std::move(node));
    }
    int32_t MaxSessionCount() const override { return 8; }
    // No table lock manager is offered.
    TVOZDatabaseTableLockManager* TableLockManager() const override { return nullptr; }

    // The map is owned by the fixture and declared before db there, so it outlives this object.
    TableList& list;
    // These counters let a test compare lock takes against releases.
    int32_t tablesByteTaken = 0;
    int32_t tablesByteReleased = 0;
};

constexpr int32_t kSession = 1;

// Table T: ID Integer, NAME String 20, PHOTO BLOB (ZLIB), with a unique
// primary index on ID.
class DiskTableTest : public ::testing::Test {
protected:
    // Every test starts on a fresh db.voz in its own folder, with no table yet.
    void SetUp() override {
        session.SetSessionID(kSession);
        CreateFile("db.voz");
    }
    void TearDown() override { CloseFile(); }

    // The list is not cleared, so entries from before remain. The new database object replaces db.
    void CreateFile(const std::string& name) {
        auto pm = std::make_unique<TVOZDiskPageManager>();
        pm->CreateAndOpenDatabase(dir.WidePath(name), {}, 4096, 8);
        db = std::make_unique<FakeDiskDatabase>(std::move(pm), list);
        fileName = name;
    }
    // The same list is passed again, so tables created before the reopen are found by name.
    void OpenFile() {
        auto pm = std::make_unique<TVOZDiskPageManager>();
        bool readOnly = false, repair = false, multiUser = false;
        pm->OpenDatabase(dir.WidePath(fileName), {}, readOnly, repair, false, multiUser);
        db = std::make_unique<FakeDiskDatabase>(std::move(pm), list);
    }
    // The open table is closed first, then every table data is freed before the file closes. Each
    // FreeTableData removes entry 0 until none is left.
    void CloseFile() {
        if (table) CloseTable();
        if (!db) return;
        while (db->TableDataCount() > 0) db->FreeTableData(db->TableData(0));
        db->Disk()->CloseDatabase();
        db.reset();
    }
    void ReopenFile() {
        CloseFile();
        OpenFile();
    }

    // A cursor laid out on T's fields.
    std::unique_ptr<FakeCursor> NewCursor(const std::string& tableName = "T") {
        auto c = std::make_unique<FakeCursor>();
        c->SetTableName(tableName);
        c->SetSession(&session);
        c->AddField("ID", aftInteger);
        c->AddField("NAME", aftString, 20);
        TVOZFieldDef* photo = c->AddField("PHOTO", aftBlob);
        photo->SetBLOBCompressionAlgorithm(acaZLIB);
        photo->SetBLOBCompressionMode(6);
        // Layout must follow the last AddField; it fixes the field offsets and RecordSize used by
        // OpenTable.
        c->Layout();
        return c;
    }

    // With uniqueID false the table has no index. The table data is freed at once, so OpenTable
    // later reads the table back by name.
    void CreateTable(bool uniqueID = true) {
        cursor = NewCursor();
        auto* t = static_cast<TVOZDiskTableData*>(db->CreateTableData(cursor.get()));
        TVOZFieldDefs fields;
        fields.Assign(*cursor->FieldDefs());
        TVOZIndexDefs indexes;
        if (uniqueID) {
            TVOZIndexDef* pk = indexes.AddCreated();
            pk->SetName("PK_T");
            pk->AssignByNames({"ID"}, {"ASC"}, {"CASE"});
            pk->SetUnique(true);
            pk->SetPrimary(true);
        }
        TVOZConstraintDefs constraints;
        t->CreateTable(cursor.get(), fields, indexes, constraints);
        db->FreeTableData(t);
    }
    // The record and edit buffers are fixture members, so they outlive the cursor's pointers into
    // them. Both are zeroed.
    void OpenTable(bool repairing = false) {
        cursor = NewCursor();
        cursor->SetIsRepairing(repairing);
        table = static_cast<TVOZDiskTableData*>(db->FindOrCreateTableData(cursor.get()));
        table->OpenTable(cursor.get());
        table->InitCursor(cursor.get());
        record.assign(static_cast<size_t>(cursor->RecordSize()) + 64, 0);
        edit.assign(record.size(), 0);
        cursor->SetCurrentRecordBuffer(record.data());
        cursor->SetEditRecordBuffer(edit.data());
    }
    void CloseTable() {
        // The BLOB cache tied to the record buffer is cleared before the close. Nulling table
        // keeps CloseFile from closing it twice.
        table->ClearBlobsCacheInRecordBuffer(record.data());
        table->CloseTable(cursor.get());
        table->FreeIfNoCursorsConnected();
        table = nullptr;
    }

    // Valid only while a table is open.
    const TVOZFieldDefs& Defs() const { return table->FieldManager()->FieldDefs(); }

    // The record buffer takes ID, NAME and a PHOTO of photoSize bytes
    // (none: NULL), its BLOB written through the table's stream.
    void Fill(int32_t id, const std::string& name, int32_t photoSize, uint8_t seed = 1) {
        // The buffer is cleared first, so nothing from an earlier record remains.
        std::memset(record.data(), 0, record.size());
        SetFieldData(0, Defs(), &id, record.data());
        // A text field's value is read at its full size.
        char text[64] = {};
        // A name over 20 characters is cut to 20, and the zero-filled rest pads the field.
        std::memcpy(text, name.data(), std::min<size_t>(name.size(), 20));
        SetFieldData(1, Defs(), text, record.data());
        // A size of 0 makes PHOTO NULL. A negative size leaves the field as the memset left it.
        if (photoSize == 0) SetFieldData(2, Defs(), nullptr, record.data());
        if (photoSize > 0) {
            // The BLOB is written into a stream for field 2, then WriteBLOBFieldToRecordBuffer
            // stores it in the record buffer. The stream is freed only after that.
            std::unique_ptr<TVOZStream> s(table->InternalCreateBlobStream(cursor.get(), true, 2, bomWrite));
            const std::vector<uint8_t> bytes = Photo(photoSize, seed);
            s->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
            table->WriteBLOBFieldToRecordBuffer(cursor.get(), 2, s.get());
        }
    }
    // Bytes are drawn from a linear congruential sequence started from seed. Each byte is bits 16
    // to 23 of the next value, so the same size and seed always give the same bytes to compare
    // against.
    static std::vector<uint8_t> Photo(int32_t size, uint8_t seed) {
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        uint32_t x = seed * 2654435761u + 1;
        for (auto& b : bytes) {
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 16);
        }
        return bytes;
    }
    bool Insert(int32_t id, const std::string& name, int32_t photoSize, uint8_t seed = 1) {
        Fill(id, name, photoSize, seed);
        TVOZCursor* c = cursor.get();
        return table->InsertRecord(c);
    }
    // The PHOTO of the record in the buffer, read through the table's stream.
    std::vector<uint8_t> PhotoInBuffer() {
        // A PHOTO of size 0 gives an empty vector without a read.
        std::unique_ptr<TVOZStream> s(table->InternalCreateBlobStream(cursor.get(), false, 2, bomRead));
        std::vector<uint8_t> bytes(static_cast<size_t>(s->Size()));
        if (!bytes.empty()) s->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        return bytes;
    }
    int32_t IdInBuffer() {
        int32_t id = 0;
        GetFieldData(0, Defs(), &id, record.data());
        return id;
    }
    // Every record in physical order: its ID and PHOTO.
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> AllRecords() {
        std::vector<std::pair<int32_t, std::vector<uint8_t>>> out;
        // Setting FirstPosition makes the first grmNext return the first record. The walk stops at
        // the first result other than grrOK.
        cursor->FirstPosition = true;
        cursor->LastPosition = false;
        while (table->GetRecordBuffer(cursor.get(), grmNext) == grrOK) {
            out.emplace_back(IdInBuffer(), PhotoInBuffer());
            // The BLOB cache is cleared after each record, before the next read fills the buffer.
            table->ClearBlobsCacheInRecordBuffer(record.data());
        }
        return out;
    }
    // Pages of the file in use, by type.
    std::map<uint16_t, int32_t> PagesInUseByType() {
        std::map<uint16_t, int32_t> out;
        TVOZDiskPageManager* pm = db->Disk();
        // Page 0, PFS and EAM pages, and pages not marked used in the PFS are skipped.
        for (int32_t no = 1; no < pm->GetPageCount(); ++no) {
            if (pm->FreeSpaceManager()->IsPagePfsOrEam(no) || !pm->FreeSpaceManager()->GetPageUsageFromPFS(no))
                continue;
            TVOZPageHandle p = pm->GetPage(SYSTEM_SESSION_ID, no, ptAnyPage, true);
            ++out[p->HeaderPageType()];
        }
        return out;
    }

    voztest::TempFolder dir;
    rtl::RecordingSleeper sleeper;
    // Declared after sleeper, so it is destroyed before the sleeper it holds.
    rtl::ScopedSleeper sleeperGuard{sleeper};
    TableList list;
    std::string fileName;
    std::unique_ptr<FakeDiskDatabase> db;
    FakeSession session;
    std::unique_ptr<FakeCursor> cursor;
    TVOZDiskTableData* table = nullptr;
    // Both buffers are sized by OpenTable.
    std::vector<uint8_t> record, edit;
};

using voz_test::CodeOf;

}  // namespace voz_disktable_test
