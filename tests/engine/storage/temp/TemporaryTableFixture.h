// A temporary table T(ID Integer, NAME String 20, PHOTO BLOB) of a "TEMP"
// database of its own, reached through a stand-in cursor and session
// (CoreFakes.h), with the temporary files made under a folder of the
// test's own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../TempDir.h"
#include "../core/CoreFakes.h"
#include "tests/support/EngineErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZTemporaryEngine.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZReadAhead.h"
#include "engine/storage/core/VOZRecordBuffer.h"
#include "platform/rtl/SysMemory.h"
#include "platform/rtl/TempFiles.h"

namespace voz_temp_test {

using namespace voz;
using voz_test::FakeCursor;
using voz_test::FakeSession;

class TemporaryTableTest : public ::testing::Test {
protected:
    void SetUp() override { session.SetSessionID(0); }

    std::unique_ptr<FakeCursor> NewCursor(bool withBlob = true, const std::string& tableName = "T") {
        auto c = std::make_unique<FakeCursor>();
        c->SetTableName(tableName);
        c->SetSession(&session);
        c->AddField("ID", aftInteger);
        c->AddField("NAME", aftString, 20);
        if (withBlob) {
            TVOZFieldDef* photo = c->AddField("PHOTO", aftBlob);
            photo->SetBLOBCompressionAlgorithm(acaZLIB);
            photo->SetBLOBCompressionMode(6);
            photo->SetBLOBBlockSize(4096);
        }
        c->Layout();
        return c;
    }

    // Creates T through the database (an index on ID when indexed) and
    // opens it for the cursor.
    void CreateTable(bool disableTempFiles = false, bool indexed = true, bool withBlob = true) {
        cursor = NewCursor(withBlob);
        cursor->SetDisableTempFiles(disableTempFiles);
        table = static_cast<TVOZTemporaryTableData*>(db.CreateTableData(cursor.get()));
        TVOZIndexDefs indexes;
        if (indexed) {
            TVOZIndexDef* byID = indexes.AddCreated();
            byID->SetName("BY_ID");
            byID->AssignByNames({"ID"}, {"DESC"}, {"CASE"});
        }
        CreateAndOpen(indexes);
        cursor->SetEditRecordBuffer(record.data());
        cursor->FirstPosition = true;
    }

    // Creates table, with the cursor's fields and Indexes, and opens it
    // for the cursor, whose current record is then record.
    void CreateAndOpen(TVOZIndexDefs& Indexes) {
        TVOZFieldDefs fields;
        fields.Assign(*cursor->FieldDefs());
        TVOZConstraintDefs constraints;
        table->CreateTable(cursor.get(), fields, Indexes, constraints);
        table->OpenTable(cursor.get());
        record.assign(static_cast<size_t>(cursor->RecordSize()) + 64, 0);
        cursor->SetCurrentRecordBuffer(record.data());
    }

    const TVOZFieldDefs& Defs() const { return table->FieldManager()->FieldDefs(); }
    TVOZTemporaryRecordManager& Records() { return *table->TemporaryRecordManager(); }

    void Fill(int32_t id, const std::string& name, int32_t photoSize, uint8_t seed = 1) {
        std::memset(record.data(), 0, record.size());
        SetFieldData(0, Defs(), &id, record.data());
        char text[64] = {};
        std::memcpy(text, name.data(), std::min<size_t>(name.size(), 20));
        SetFieldData(1, Defs(), text, record.data());
        if (Defs().GetCount() > 2) SetFieldData(2, Defs(), nullptr, record.data());
        if (photoSize > 0) WritePhoto(Photo(photoSize, seed));
    }
    void WritePhoto(const std::vector<uint8_t>& bytes) {
        std::unique_ptr<TVOZStream> s(table->InternalCreateBlobStream(cursor.get(), true, 2, bomWrite));
        if (!bytes.empty()) s->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        s->SetModified(true);
        table->WriteBLOBFieldToRecordBuffer(cursor.get(), 2, s.get());
    }
    static std::vector<uint8_t> Photo(int32_t size, uint8_t seed) {
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        uint32_t x = seed * 2654435761u + 7;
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
    // Record RecNo (1-based) read into the buffer through the cursor.
    void ReadRecNo(int64_t recNo) {
        table->InternalSetRecNo(cursor.get(), recNo);
        cursor->FirstPosition = false;
        cursor->LastPosition = false;
        ASSERT_EQ(table->GetRecordBuffer(cursor.get(), grmCurrent), grrOK) << "record number " << recNo;
    }
    std::vector<uint8_t> PhotoInBuffer() {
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
    // After a change behind the back of a cursor whose read-ahead holds
    // copies served without the lock (the cursor standing on record
    // number After): the walk on from there takes its first step from the
    // copies only when Unchanged, and meets the records a read by number
    // gives after After.
    void ExpectWalkOnAsRead(TVOZReadAhead& Ahead, int64_t After, bool Unchanged) {
        std::vector<int32_t> expected;
        for (int64_t recNo = After + 1; recNo <= table->InternalGetRecordCount(cursor.get()); ++recNo) {
            std::vector<uint8_t> saved(record);
            const TVOZPageItemID at = cursor->CurrentRecordID;
            ReadRecNo(recNo);
            expected.push_back(IdInBuffer());
            record = saved;
            cursor->CurrentRecordID = at;
        }
        std::vector<int32_t> walked;
        bool first = true;
        for (;;) {
            const bool kept = Ahead.HasNext() && table->TakeCopiedReadAhead(cursor.get(), Ahead);
            if (first) {
                EXPECT_EQ(kept, Unchanged);
            }
            first = false;
            if (!kept) {
                TVOZTableDataLock lock(*table);
                if (table->GetRecordBuffer(cursor.get(), grmNext) != grrOK) break;
            }
            walked.push_back(IdInBuffer());
        }
        EXPECT_EQ(walked, expected);
    }

    // The IDs along the index.
    std::vector<int32_t> IdsByIndex() {
        const int32_t indexID = table->IndexManager()->IndexDefs().GetIndexDefByName("BY_ID")->ObjectID();
        std::vector<uint8_t> buffer(record.size());
        TVOZNavigationInfo info;
        info.IndexID = indexID;
        info.RecordBuffer = buffer.data();
        info.GetRecordMode = grmNext;
        info.FirstPosition = true;
        std::vector<int32_t> ids;
        for (;;) {
            info.GetRecordResult = grrOK;
            table->IndexManager()->GetRecordBuffer(0, info, nullptr, table->RecordManager()->TableState());
            if (info.GetRecordResult != grrOK) break;
            int32_t id = 0;
            GetFieldData(0, Defs(), &id, buffer.data());
            ids.push_back(id);
            info.FirstPosition = false;
        }
        return ids;
    }

    TVOZTemporaryDatabaseData db;
    FakeSession session;
    std::unique_ptr<FakeCursor> cursor;
    TVOZTemporaryTableData* table = nullptr;
    std::vector<uint8_t> record;
};

using voz_test::CodeOf;

}  // namespace voz_temp_test
