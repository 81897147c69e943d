// A memory table T(ID Integer, NAME String 20, PHOTO BLOB) of a "MEMORY"
// database of its own, reached through a stand-in cursor and session
// (CoreFakes.h) the way the local cursor reaches it: the record search is
// the real one. Stand-ins that fail on demand take the place of the record
// manager and of the indexes (an index that refuses a duplicate key of a
// unique index when the entry goes in, as a key inserted by another writer
// between a cursor's check and its post would be refused).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../core/CoreFakes.h"
#include "tests/support/EngineErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBTree.h"
#include "engine/storage/VOZMemoryEngine.h"
#include "engine/storage/btree/VOZBTreeRecordIndex.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZRecordBuffer.h"

namespace voz_memory_test {

using namespace voz;
using voz_test::FakeCursor;
using voz_test::FakeSession;

class RefusingIndex : public TVOZBTreeRecordIndex {
public:
    using TVOZBTreeRecordIndex::TVOZBTreeRecordIndex;
    void InsertRecord(int32_t SessionID, const uint8_t* RecordBuffer, const TVOZPageItemID& RecordID) override {
        if (!CanInsertRecord(SessionID, RecordBuffer)) throw EVOZException::Fmt(err::E30320, IndexDef()->Name());
        TVOZBTreeRecordIndex::InsertRecord(SessionID, RecordBuffer, RecordID);
    }
};

class RefusingIndexManager : public TVOZBaseIndexManager {
public:
    using TVOZBaseIndexManager::TVOZBaseIndexManager;

protected:
    std::unique_ptr<TVOZIndex> NewIndex() override { return std::make_unique<RefusingIndex>(this); }
};

// The record manager, made to refuse a store or a delete on demand.
class FailingRecordManager : public TVOZMemoryRecordManager {
public:
    using TVOZMemoryRecordManager::TVOZMemoryRecordManager;
    bool AddRecord(int32_t SessionID, const uint8_t* RecordBuffer, TVOZPageItemID& RecordID) override {
        return !failAdd && TVOZMemoryRecordManager::AddRecord(SessionID, RecordBuffer, RecordID);
    }
    bool UpdateRecord(int32_t SessionID, const uint8_t* RecordBuffer, const TVOZPageItemID& RecordID) override {
        return !failUpdate && TVOZMemoryRecordManager::UpdateRecord(SessionID, RecordBuffer, RecordID);
    }
    bool DeleteRecord(int32_t SessionID, TVOZPageItemID& RecordID) override {
        return !failDelete && TVOZMemoryRecordManager::DeleteRecord(SessionID, RecordID);
    }
    bool failAdd = false, failUpdate = false, failDelete = false;
};

class TestMemoryTable : public TVOZMemoryTableData {
public:
    using TVOZMemoryTableData::TVOZMemoryTableData;
    FailingRecordManager& Records() { return *static_cast<FailingRecordManager*>(RecordManager()); }

protected:
    std::unique_ptr<TVOZBaseIndexManager> NewIndexManager() override {
        return std::make_unique<RefusingIndexManager>(this, PageManager());
    }
    std::unique_ptr<TVOZMemoryRecordManager> NewRecordManager(int32_t RecordBufferSize,
                                                              int32_t AllocRecordsBy) override {
        return std::make_unique<FailingRecordManager>(RecordBufferSize, AllocRecordsBy);
    }
};

struct Row {
    int32_t id = 0;
    std::string name;
};

class MemoryTableTest : public ::testing::Test {
protected:
    void SetUp() override { session.SetSessionID(0); }

    std::unique_ptr<FakeCursor> NewCursor(const std::string& tableName = "T") {
        auto c = std::make_unique<FakeCursor>();
        c->SetTableName(tableName);
        c->SetSession(&session);
        c->AddField("ID", aftInteger);
        c->AddField("NAME", aftString, 20);
        TVOZFieldDef* photo = c->AddField("PHOTO", aftBlob);
        photo->SetBLOBCompressionAlgorithm(acaZLIB);
        photo->SetBLOBCompressionMode(6);
        photo->SetBLOBBlockSize(4096);
        c->Layout();
        return c;
    }

    // Creates T (indexes: NAME, then the unique ID) as a test table whose
    // record block grows by allocBy slots, and opens it for the cursor.
    void CreateTable(int32_t allocBy = 1000, bool indexed = true) {
        cursor = NewCursor();
        table = static_cast<TestMemoryTable*>(
            db.AddTableData(std::make_unique<TestMemoryTable>(&db, allocBy)));
        TVOZFieldDefs fields;
        fields.Assign(*cursor->FieldDefs());
        TVOZIndexDefs indexes;
        if (indexed) {
            TVOZIndexDef* byName = indexes.AddCreated();
            byName->SetName("BY_NAME");
            byName->AssignByNames({"NAME"}, {"ASC"}, {"CASE"});
            TVOZIndexDef* pk = indexes.AddCreated();
            pk->SetName("PK_T");
            pk->AssignByNames({"ID"}, {"ASC"}, {"CASE"});
            pk->SetUnique(true);
            pk->SetPrimary(true);
        }
        TVOZConstraintDefs constraints;
        table->CreateTable(cursor.get(), fields, indexes, constraints);
        OpenCursor();
    }
    void OpenCursor() {
        table->OpenTable(cursor.get());
        table->InitCursor(cursor.get());
        record.assign(static_cast<size_t>(cursor->RecordSize()) + 64, 0);
        edit.assign(record.size(), 0);
        cursor->SetCurrentRecordBuffer(record.data());
        cursor->SetEditRecordBuffer(edit.data());
        cursor->FirstPosition = true;
    }
    int32_t IndexID(const std::string& name) {
        return table->IndexManager()->IndexDefs().GetIndexDefByName(name)->ObjectID();
    }

    const TVOZFieldDefs& Defs() const { return table->FieldManager()->FieldDefs(); }

    void SetRow(int32_t id, const std::string& name) {
        SetFieldData(0, Defs(), &id, record.data());
        char text[64] = {};
        std::memcpy(text, name.data(), std::min<size_t>(name.size(), 20));
        SetFieldData(1, Defs(), text, record.data());
    }
    // The record buffer takes the row and a PHOTO of photoSize bytes (none:
    // NULL) written through the table's stream.
    void Fill(int32_t id, const std::string& name, int32_t photoSize, uint8_t seed = 1) {
        table->ClearBlobsCacheInRecordBuffer(record.data());
        std::memset(record.data(), 0, record.size());
        SetRow(id, name);
        SetFieldData(2, Defs(), nullptr, record.data());
        if (photoSize > 0) WritePhoto(Photo(photoSize, seed));
    }
    void WritePhoto(const std::vector<uint8_t>& bytes) {
        std::unique_ptr<TVOZStream> s(table->InternalCreateBlobStream(cursor.get(), false, 2, bomWrite));
        if (!bytes.empty()) s->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        s->SetModified(true);
        table->WriteBLOBFieldToRecordBuffer(cursor.get(), 2, s.get());
    }
    static std::vector<uint8_t> Photo(int32_t size, uint8_t seed) {
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        uint32_t x = seed * 2654435761u + 1;
        for (auto& b : bytes) {
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 16);
        }
        return bytes;
    }
    bool Insert(int32_t id, const std::string& name = "n", int32_t photoSize = 0, uint8_t seed = 1) {
        Fill(id, name, photoSize, seed);
        TVOZCursor* c = cursor.get();
        return table->InsertRecord(c);
    }
    // The cursor stands on the record of that slot, read, with the edit
    // buffer holding the same values (as a cursor that starts an edit).
    void ReadSlot(int32_t slot) {
        table->ClearBlobsCacheInRecordBuffer(record.data());
        cursor->FirstPosition = false;
        cursor->LastPosition = false;
        cursor->CurrentRecordID = TVOZPageItemID{slot, 0};
        ASSERT_EQ(table->GetRecordBuffer(cursor.get(), grmCurrent), grrOK) << "slot " << slot;
        edit = record;
        cursor->SetEditRecordBuffer(edit.data());
    }
    bool DeleteSlot(int32_t slot) {
        ReadSlot(slot);
        return table->DeleteRecord(cursor.get());
    }
    std::vector<uint8_t> PhotoInBuffer() {
        std::unique_ptr<TVOZStream> s(table->InternalCreateBlobStream(cursor.get(), false, 2, bomRead));
        std::vector<uint8_t> bytes(static_cast<size_t>(s->Size()));
        if (!bytes.empty()) s->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        return bytes;
    }
    int32_t IdInBuffer(const uint8_t* buffer = nullptr) {
        int32_t id = 0;
        GetFieldData(0, Defs(), &id, buffer ? buffer : record.data());
        return id;
    }
    std::string NameInBuffer(const uint8_t* buffer) {
        char text[64] = {};
        if (!GetFieldData(1, Defs(), text, buffer)) return {};
        return text;
    }
    // The slots of the live records in physical order, read by the cursor.
    std::vector<int32_t> Slots() {
        std::vector<int32_t> slots;
        cursor->FirstPosition = true;
        cursor->LastPosition = false;
        while (table->GetRecordBuffer(cursor.get(), grmNext) == grrOK) slots.push_back(cursor->CurrentRecordID.PageNo);
        return slots;
    }
    // The rows along an index, forward or backward.
    std::vector<Row> WalkIndex(int32_t indexID, bool forward = true) {
        std::vector<uint8_t> buffer(record.size());
        TVOZNavigationInfo info;
        info.IndexID = indexID;
        info.RecordBuffer = buffer.data();
        info.GetRecordMode = forward ? grmNext : grmPrior;
        info.FirstPosition = forward;
        info.LastPosition = !forward;
        std::vector<Row> rows;
        for (;;) {
            info.GetRecordResult = grrOK;
            table->IndexManager()->GetRecordBuffer(session.SessionID(), info, nullptr,
                                                   table->RecordManager()->TableState());
            if (info.GetRecordResult != grrOK) break;
            rows.push_back(Row{IdInBuffer(buffer.data()), NameInBuffer(buffer.data())});
            info.FirstPosition = info.LastPosition = false;
            if (rows.size() > static_cast<size_t>(table->RecordManager()->RecordCount()) + 1) {
                ADD_FAILURE() << "index " << indexID << " holds more entries than the table has records";
                break;
            }
        }
        return rows;
    }

    TVOZMemoryDatabaseData db;
    FakeSession session;
    std::unique_ptr<FakeCursor> cursor;
    TestMemoryTable* table = nullptr;
    std::vector<uint8_t> record, edit;
};

using voz_test::CodeOf;

}  // namespace voz_memory_test
