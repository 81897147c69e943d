// The memory table: slots and record numbers, the table's life, BLOB values
// and who frees them, changes that fail half-way, record bitmaps, and the
// refusal of changes inside a transaction.
#include <gtest/gtest.h>

#include "tests/engine/storage/memory/MemoryTableFixture.h"

using namespace voz;
using namespace voz_memory_test;

namespace {

// ---------------------------------------------------------------------------
// Slots and record numbers

TEST_F(MemoryTableTest, NewRecordsTakeTheSlotAfterTheLastOneInUse) {
    // No record was ever deleted, so slots fill from 0 upward: ID n lands in slot n - 1.
    CreateTable();
    for (int id = 1; id <= 3; ++id) {
        ASSERT_TRUE(Insert(id));
        EXPECT_EQ(cursor->CurrentRecordID, (TVOZPageItemID{id - 1, 0}));
    }
    // Slot 1 becomes a hole between live slots 0 and 2; the next insert goes after the last slot
    // in use (slot 3) instead of filling it.
    ASSERT_TRUE(DeleteSlot(1));
    ASSERT_TRUE(Insert(4));
    EXPECT_EQ(cursor->CurrentRecordID.PageNo, 3) << "a deleted slot in the middle stays empty";
    EXPECT_EQ(Slots(), (std::vector<int32_t>{0, 2, 3}));
}

TEST_F(MemoryTableTest, DeletedSlotsAtTheEndAreTakenAgain) {
    CreateTable();
    for (int id = 1; id <= 4; ++id) ASSERT_TRUE(Insert(id));
    // With slot 3 freed, the last slot in use is 2, so slot 3 is handed out again.
    ASSERT_TRUE(DeleteSlot(3));
    ASSERT_TRUE(Insert(5));
    EXPECT_EQ(cursor->CurrentRecordID.PageNo, 3);
    // This also removes the refilled slot 3, leaving no slot in use.
    for (int slot = 0; slot <= 3; ++slot) ASSERT_TRUE(DeleteSlot(slot));
    EXPECT_TRUE(Slots().empty());
    ASSERT_TRUE(Insert(6));
    EXPECT_EQ(cursor->CurrentRecordID.PageNo, 0) << "an emptied table starts again at slot 0";
}

TEST_F(MemoryTableTest, RecordNumbersCountTheLiveSlotsInPhysicalOrder) {
    CreateTable();
    for (int id = 1; id <= 5; ++id) ASSERT_TRUE(Insert(id));
    // No record ever deleted: slot n is record n + 1.
    table->InternalSetRecNo(cursor.get(), 3);
    EXPECT_EQ(cursor->CurrentRecordID.PageNo, 2);
    // With slot 0 gone the live slots are 1 to 4, so record n is now slot n, as the cases below
    // check both ways.
    ASSERT_TRUE(DeleteSlot(0));
    struct Case {
        int64_t recNo;
        int32_t slot;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{4, 4}}) {
        table->InternalSetRecNo(cursor.get(), c.recNo);
        EXPECT_EQ(cursor->CurrentRecordID.PageNo, c.slot) << "record number " << c.recNo;
        EXPECT_EQ(table->InternalGetRecNo(cursor.get()), c.recNo) << "slot " << c.slot;
    }
    EXPECT_EQ(table->InternalGetRecordCount(cursor.get()), 4);
    // A number past the last leaves the cursor where it was.
    table->InternalSetRecNo(cursor.get(), 5);
    EXPECT_EQ(cursor->CurrentRecordID.PageNo, 4);
}

TEST_F(MemoryTableTest, RecordNumbersSkipDeletedSlotsAcrossFlagBytes) {
    // Growing by 7 slots at a time, 40 records span several allocations.
    CreateTable(/*allocBy=*/7);
    for (int id = 0; id < 40; ++id) ASSERT_TRUE(Insert(id));
    std::vector<int32_t> live;
    for (int slot = 0; slot < 40; ++slot) {
        // Every third slot plus the run 16 to 23 is deleted, so the live slots are 1, 2, 4, 5, …,
        // 13, 14, then 25, 26, 28, 29 and so on: 20 records in all.
        if (slot % 3 == 0 || (slot >= 16 && slot < 24)) {
            ASSERT_TRUE(DeleteSlot(slot));
        } else {
            live.push_back(slot);
        }
    }
    ASSERT_EQ(Slots(), live);
    for (size_t i = 0; i < live.size(); ++i) {
        table->InternalSetRecNo(cursor.get(), static_cast<int64_t>(i) + 1);
        EXPECT_EQ(cursor->CurrentRecordID.PageNo, live[i]);
        EXPECT_EQ(table->InternalGetRecNo(cursor.get()), static_cast<int64_t>(i) + 1);
    }
}

TEST_F(MemoryTableTest, ApproximateRecordNumbersStayWithinTheTable) {
    CreateTable();
    for (int id = 0; id < 10; ++id) ASSERT_TRUE(Insert(id));
    for (int slot = 1; slot < 10; slot += 2) ASSERT_TRUE(DeleteSlot(slot));
    // Live slots 0, 2, 4, 6, 8: five records.
    TVOZBaseRecordManager& records = *table->RecordManager();
    // An approximate number may be off, but for a live slot it must stay between 1 and the record
    // count of 5.
    for (int slot : {0, 2, 4, 6, 8}) {
        const int64_t n = records.GetApproximateRecNo(0, TVOZPageItemID{slot, 0});
        EXPECT_GE(n, 1) << "slot " << slot;
        EXPECT_LE(n, 5) << "slot " << slot;
    }
    EXPECT_EQ(records.GetApproximateRecNo(0, TVOZPageItemID{0, 0}), 1);
    EXPECT_EQ(records.GetApproximateRecNo(0, TVOZPageItemID{8, 0}), 5);
    // Slot 9 was deleted and lies past the last live slot, so it gets no number.
    EXPECT_EQ(records.GetApproximateRecNo(0, TVOZPageItemID{9, 0}), -1);
}

TEST_F(MemoryTableTest, SlotsGainedByGrowthHoldNoRecord) {
    CreateTable(/*allocBy=*/10);
    for (int id = 0; id < 3; ++id) ASSERT_TRUE(Insert(id));
    const TVOZMemoryRecordManager& records = *table->MemoryRecordManager();
    // The first insert grows the block by allocBy, so 10 slots exist though only 3 hold records.
    ASSERT_EQ(records.AllocatedRecordCount(), 10);
    for (int slot = 3; slot < 10; ++slot) EXPECT_FALSE(records.IsLive(slot)) << "slot " << slot;
    ASSERT_TRUE(DeleteSlot(1));
    // With live slots 0 and 2 only, slot 9 gets position 2, the live count, instead of a place
    // among the records.
    EXPECT_EQ(records.GetTablePositionByRecordID(9), 2) << "no slot past the last one counts as a record";
    // Growing again after the table was emptied.
    table->EmptyTable(cursor.get());
    for (int id = 0; id < 12; ++id) ASSERT_TRUE(Insert(id));
    ASSERT_TRUE(DeleteSlot(5));
    for (int slot = 12; slot < records.AllocatedRecordCount(); ++slot) EXPECT_FALSE(records.IsLive(slot));
    // Slot 5 is gone, so the 0-based position 10 falls on slot 11 (positions 0 to 4 are slots 0 to
    // 4, position 5 is slot 6); position 11 is past the end.
    EXPECT_EQ(records.FindRecord(10), 11);
    EXPECT_EQ(records.FindRecord(11), -1);
}

TEST_F(MemoryTableTest, DeletingMovesTheCursorToTheNextOrPriorRecord) {
    CreateTable();
    for (int id = 1; id <= 3; ++id) ASSERT_TRUE(Insert(id));
    ASSERT_TRUE(DeleteSlot(1));
    // The cursor moves to the following live slot and is no longer at the first position.
    EXPECT_EQ(cursor->CurrentRecordID.PageNo, 2) << "the next record";
    EXPECT_FALSE(cursor->FirstPosition);
    ASSERT_TRUE(DeleteSlot(2));
    EXPECT_EQ(cursor->CurrentRecordID.PageNo, 0) << "deleting the last record leaves the cursor on the prior one";
    ASSERT_TRUE(DeleteSlot(0));
    EXPECT_TRUE(cursor->FirstPosition) << "deleting the only record leaves the cursor at the first position";
}

// The cursor reads slot 0 to get a valid buffer, then points at slot 1 (deleted), slot 3 (past the
// last record) or slot 100 (past the allocated slots).
TEST_F(MemoryTableTest, ChangesOfARecordThatIsNotThereFailAndChangeNothing) {
    CreateTable();
    for (int id = 1; id <= 3; ++id) ASSERT_TRUE(Insert(id, "n" + std::to_string(id)));
    ASSERT_TRUE(DeleteSlot(1));
    const int32_t state = table->RecordManager()->TableState();
    for (int32_t slot : {1, 3, 100}) {
        ReadSlot(0);
        cursor->CurrentRecordID = TVOZPageItemID{slot, 0};
        SetRow(42, "changed");
        EXPECT_FALSE(table->UpdateRecord(cursor.get())) << "slot " << slot;
        EXPECT_FALSE(table->DeleteRecord(cursor.get())) << "slot " << slot;
    }
    // An unchanged TableState shows that none of the failed calls counted as a change.
    EXPECT_EQ(table->RecordManager()->TableState(), state);
    EXPECT_EQ(Slots(), (std::vector<int32_t>{0, 2}));
    const std::vector<Row> byID = WalkIndex(IndexID("PK_T"));
    ASSERT_EQ(byID.size(), 2u);
    EXPECT_EQ(byID[0].id, 1);
    EXPECT_EQ(byID[1].id, 3);
}

// ---------------------------------------------------------------------------
// The table's life

TEST_F(MemoryTableTest, ATableOutlivesItsLastCursorAndGoesWithDeleteTable) {
    CreateTable();
    for (int id = 1; id <= 3; ++id) ASSERT_TRUE(Insert(id, "n", 100, static_cast<uint8_t>(id)));
    // Closing the table's only cursor; the table data must survive it, BLOB values included.
    table->CloseTable(cursor.get());
    cursor = NewCursor();
    ASSERT_EQ(db.FindTableData(cursor.get()), table) << "closing the last cursor keeps the table";
    OpenCursor();
    EXPECT_EQ(Slots(), (std::vector<int32_t>{0, 1, 2}));
    ReadSlot(2);
    EXPECT_EQ(PhotoInBuffer(), Photo(100, 3));
    // The buffer gives up its cached PHOTO value before the table is deleted.
    table->ClearBlobsCacheInRecordBuffer(record.data());

    // DeleteTable without a cursor is refused while another cursor still has the table open.
    EXPECT_EQ(CodeOf([&] { table->DeleteTable(nullptr, false); }), 20017) << "refused while a cursor has it open";
    table->CloseTable(cursor.get());
    table->DeleteTable(nullptr, false);
    EXPECT_EQ(db.FindTableData(cursor.get()), nullptr);
    EXPECT_EQ(db.TableDataCount(), 0);
}

TEST_F(MemoryTableTest, InDesignModeTheLastClosingCursorDeletesTheTable) {
    CreateTable();
    ASSERT_TRUE(Insert(1));
    // In design mode a delete requested while the cursor is open is held off; the table goes once
    // the last cursor has closed.
    table->DeleteTable(cursor.get(), true);
    EXPECT_EQ(db.TableDataCount(), 1) << "kept while a cursor is open";
    table->CloseTable(cursor.get());
    table->DeleteTable(cursor.get(), true);
    EXPECT_EQ(db.TableDataCount(), 0);
}

TEST_F(MemoryTableTest, TheLowestFreePageNumberIsHandedOutFirst) {
    CreateTable();
    // Enough rows that both indexes spread over several pages.
    for (int id = 0; id < 600; ++id) ASSERT_TRUE(Insert(id, std::string(18, static_cast<char>('a' + id % 26))));
    TVOZMemoryPageManager& pages = *table->MemoryPageManager();
    const int32_t byNameRoot = table->IndexManager()->IndexDefs().GetIndexDefByName("BY_NAME")->RootPageNo();
    ASSERT_LT(byNameRoot, table->IndexManager()->IndexDefs().GetIndexDefByName("PK_T")->RootPageNo());
    ASSERT_GT(pages.GetPageCount(), 4);
    table->DeleteIndex(IndexID("BY_NAME"), cursor.get());
    EXPECT_FALSE(pages.IsPageAllocated(byNameRoot));
    TVOZIndexDef def;
    def.SetName("BY_NAME2");
    def.AssignByNames({"NAME"}, {"DESC"}, {"CASE"});
    table->AddIndex(def, cursor.get());
    // The new index's root page is the lowest free page, which is the page the deleted BY_NAME
    // root had.
    EXPECT_EQ(table->IndexManager()->IndexDefs().GetIndexDefByName("BY_NAME2")->RootPageNo(), byNameRoot)
        << "the freed pages come back, lowest first";
    EXPECT_EQ(WalkIndex(IndexID("BY_NAME2")).size(), 600u);
}

TEST_F(MemoryTableTest, EmptyTableFreesRecordsAndBLOBValuesAndCountsAsAChange) {
    CreateTable();
    for (int id = 1; id <= 5; ++id) ASSERT_TRUE(Insert(id, "n", 300, static_cast<uint8_t>(id)));
    table->ClearBlobsCacheInRecordBuffer(record.data());
    ASSERT_EQ(table->Blobs().Count(), 5);
    const int32_t state = table->RecordManager()->TableState();
    table->EmptyTable(cursor.get());
    // The state changes even though the emptied table matches no earlier state, so a cursor
    // comparing states knows to reread.
    EXPECT_NE(table->RecordManager()->TableState(), state) << "whoever remembers the old state sees the change";
    EXPECT_EQ(table->Blobs().Count(), 0);
    EXPECT_TRUE(Slots().empty());
    EXPECT_TRUE(WalkIndex(IndexID("PK_T")).empty());
    // The emptied table takes records and BLOB values again from slot 0.
    ASSERT_TRUE(Insert(1, "again", 50, 9));
    ReadSlot(0);
    EXPECT_EQ(PhotoInBuffer(), Photo(50, 9));
}

// ---------------------------------------------------------------------------
// BLOB values

TEST_F(MemoryTableTest, ABLOBEditThatIsCancelledLeavesTheStoredValueReadable) {
    CreateTable();
    ASSERT_TRUE(Insert(1, "n", 5000, 1));
    ReadSlot(0);
    // The edit: a new value written to the cursor's buffer, never posted.
    WritePhoto(Photo(7000, 2));
    EXPECT_EQ(PhotoInBuffer(), Photo(7000, 2));
    // Two blocks: the stored value and the one just written into the cursor's buffer.
    EXPECT_EQ(table->Blobs().Count(), 2);
    // The cancel: the cursor gives its buffer up and rereads the record.
    table->ClearBlobsCacheInRecordBuffer(record.data());
    // Clearing the buffer is what frees the unposted value; the stored block stays.
    EXPECT_EQ(table->Blobs().Count(), 1) << "the value written and given up is freed";
    ReadSlot(0);
    EXPECT_EQ(PhotoInBuffer(), Photo(5000, 1)) << "the stored value is still there";
}

TEST_F(MemoryTableTest, AnUpdateFreesTheOldBLOBValueOnlyWhenItSucceeds) {
    CreateTable();
    ASSERT_TRUE(Insert(1, "n", 5000, 1));
    ReadSlot(0);
    WritePhoto(Photo(3000, 2));
    WritePhoto(Photo(3000, 3));
    // The second write frees the first unposted value, so only the stored value and the latest one
    // remain.
    EXPECT_EQ(table->Blobs().Count(), 2) << "a value written over before the post goes at once";
    // The stored value's plain size, read from the stored record itself.
    auto storedPhotoSize = [&] {
        std::vector<uint8_t> stored(table->MemoryRecordManager()->RecordAt(0),
                                    table->MemoryRecordManager()->RecordAt(0) + table->RecordManager()->RecordBufferSize());
        TVOZPartialTemporaryBLOBDescriptor descriptor;
        uint8_t* data = nullptr;
        table->GetDirectBlobData(cursor.get(), 2, stored.data(), descriptor, data);
        table->FreeDirectBlobData(cursor.get(), 2, stored.data(), descriptor, data);
        return descriptor.UncompressedSize;
    };
    // The record manager refuses the store, so UpdateRecord reports failure without throwing.
    table->Records().failUpdate = true;
    EXPECT_FALSE(table->UpdateRecord(cursor.get()));
    table->Records().failUpdate = false;
    EXPECT_EQ(storedPhotoSize(), 5000) << "a failed update keeps the old value";
    EXPECT_EQ(table->Blobs().Count(), 2);
    ASSERT_TRUE(table->UpdateRecord(cursor.get())) << "the post is tried again";
    EXPECT_EQ(table->Blobs().Count(), 1) << "the old value went with the update";
    EXPECT_EQ(storedPhotoSize(), 3000);
    ReadSlot(0);
    EXPECT_EQ(PhotoInBuffer(), Photo(3000, 3));
}

TEST_F(MemoryTableTest, AnEmptyBLOBStreamMakesTheFieldNull) {
    CreateTable();
    ASSERT_TRUE(Insert(1, "n", 100, 1));
    ReadSlot(0);
    WritePhoto({});
    // GetFieldData returns false for a NULL field, here PHOTO after an empty stream.
    EXPECT_FALSE(GetFieldData(2, Defs(), nullptr, record.data()));
    ASSERT_TRUE(table->UpdateRecord(cursor.get()));
    // The old 100-byte value is freed by the update, and NULL needs no block.
    EXPECT_EQ(table->Blobs().Count(), 0);
    ReadSlot(0);
    EXPECT_FALSE(GetFieldData(2, Defs(), nullptr, record.data()));
    EXPECT_TRUE(PhotoInBuffer().empty());
}

TEST_F(MemoryTableTest, ARecordMadeFromAnotherRecordsBufferGetsItsOwnBLOBValue) {
    CreateTable();
    ASSERT_TRUE(Insert(1, "n", 800, 1));
    ReadSlot(0);
    // The same buffer, with the first record's BLOB reference, posted as a
    // new record: deleting the first must not take the second's value.
    SetRow(2, "copy");
    // The buffer still references the first record's BLOB; the insert stores a second block, so
    // the count goes to 2.
    TVOZCursor* c = cursor.get();
    ASSERT_TRUE(table->InsertRecord(c));
    EXPECT_EQ(table->Blobs().Count(), 2);
    ASSERT_TRUE(DeleteSlot(0));
    ReadSlot(1);
    EXPECT_EQ(PhotoInBuffer(), Photo(800, 1));
}

TEST_F(MemoryTableTest, DirectBLOBDataCopiesTheStoredBytes) {
    CreateTable();
    ASSERT_TRUE(Insert(1, "n", 4000, 4));
    ReadSlot(0);
    TVOZPartialTemporaryBLOBDescriptor descriptor;
    uint8_t* data = nullptr;
    // The descriptor and the bytes are copied out of the record buffer; data points at memory that
    // FreeDirectBlobData later releases and sets to null.
    table->GetDirectBlobData(cursor.get(), 2, record.data(), descriptor, data);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(descriptor.UncompressedSize, 4000);
    EXPECT_GT(descriptor.CompressedSize, 0);
    // The record buffer now holds row 2 at slot 1 with a NULL PHOTO; the copied data is then set
    // into it and posted as an update.
    ASSERT_TRUE(Insert(2));
    edit = record;
    cursor->SetEditRecordBuffer(edit.data());
    table->SetDirectBlobData(cursor.get(), 2, record.data(), descriptor, data);
    ASSERT_TRUE(table->UpdateRecord(cursor.get()));
    table->FreeDirectBlobData(cursor.get(), 2, record.data(), descriptor, data);
    EXPECT_EQ(data, nullptr);
    ReadSlot(1);
    EXPECT_EQ(PhotoInBuffer(), Photo(4000, 4));
}

TEST_F(MemoryTableTest, ABLOBFieldWithoutBlockSizeCannotBeOpened) {
    CreateTable();
    auto c = NewCursor("U");
    // A PHOTO block size of 0 for a second table, U, in the same database.
    c->FieldDefs()->GetDef(2)->SetBLOBBlockSize(0);
    TVOZTableData* u = db.CreateTableData(c.get());
    TVOZFieldDefs fields;
    fields.Assign(*c->FieldDefs());
    TVOZIndexDefs indexes;
    TVOZConstraintDefs constraints;
    u->CreateTable(c.get(), fields, indexes, constraints);
    // delete frees the stream should one be returned; the call is expected to throw instead.
    EXPECT_EQ(CodeOf([&] { delete u->InternalCreateBlobStream(c.get(), true, 2, bomWrite); }), 10420);
}

// ---------------------------------------------------------------------------
// Changes that fail half-way

TEST_F(MemoryTableTest, AFailedUpdateLeavesNoNewKeyInAnyIndex) {
    CreateTable();
    for (int id = 1; id <= 3; ++id) ASSERT_TRUE(Insert(id, "n" + std::to_string(id)));
    // IDs and names sort alike (n1, n2, n3), so in both indexes the middle entry is ID 2; the new
    // key (20, "zz") would have sorted last.
    ReadSlot(1);
    SetRow(20, "zz");
    table->Records().failUpdate = true;
    EXPECT_FALSE(table->UpdateRecord(cursor.get()));
    table->Records().failUpdate = false;
    for (const char* index : {"PK_T", "BY_NAME"}) {
        const std::vector<Row> rows = WalkIndex(IndexID(index));
        ASSERT_EQ(rows.size(), 3u) << index;
        EXPECT_EQ(rows[1].id, 2) << index << ": the old entry is back, the new one never came";
        EXPECT_EQ(rows[2].id, 3) << index;
    }
}

TEST_F(MemoryTableTest, AnUpdateRefusedByAnIndexPutsTheRecordAndItsEntriesBack) {
    CreateTable();
    for (int id = 1; id <= 3; ++id) ASSERT_TRUE(Insert(id, "n" + std::to_string(id), 200, static_cast<uint8_t>(id)));
    ReadSlot(0);
    // The name index takes the new entry, then the unique index refuses.
    SetRow(3, "a-first");
    WritePhoto(Photo(600, 7));
    EXPECT_EQ(CodeOf([&] { table->UpdateRecord(cursor.get()); }), 30320);
    ReadSlot(0);
    EXPECT_EQ(IdInBuffer(), 1) << "the stored record is the old one";
    EXPECT_EQ(PhotoInBuffer(), Photo(200, 1));
    const std::vector<Row> byName = WalkIndex(IndexID("BY_NAME"));
    ASSERT_EQ(byName.size(), 3u);
    // The first name is "n1" again: the "a-first" entry was removed.
    EXPECT_EQ(byName[0].name, "n1");
    EXPECT_EQ(WalkIndex(IndexID("PK_T")).size(), 3u);
}

TEST_F(MemoryTableTest, AnInsertRefusedByAnIndexLeavesNoRecordAndNoEntry) {
    CreateTable();
    ASSERT_TRUE(Insert(1, "b"));
    // The duplicate ID 1 is refused, although "a" would have sorted first in BY_NAME.
    EXPECT_EQ(CodeOf([&] { Insert(1, "a", 100); }), 30320);
    EXPECT_EQ(Slots(), (std::vector<int32_t>{0}));
    EXPECT_EQ(WalkIndex(IndexID("BY_NAME")).size(), 1u);
    ASSERT_TRUE(Insert(2, "c"));
    // The failed insert's slot 1 is free again, so it is the slot after the last one in use.
    EXPECT_EQ(cursor->CurrentRecordID.PageNo, 1) << "the slot of the failed insert is taken again";
}

TEST_F(MemoryTableTest, ADeleteTheRecordManagerRefusesKeepsTheBLOBsAndEntries) {
    CreateTable();
    for (int id = 1; id <= 3; ++id) ASSERT_TRUE(Insert(id, "n", 400, static_cast<uint8_t>(id)));
    table->Records().failDelete = true;
    // The refused delete leaves both indexes with all three entries and slot 1's PHOTO readable.
    EXPECT_FALSE(DeleteSlot(1));
    table->Records().failDelete = false;
    EXPECT_EQ(WalkIndex(IndexID("PK_T")).size(), 3u);
    EXPECT_EQ(WalkIndex(IndexID("BY_NAME")).size(), 3u);
    ReadSlot(1);
    EXPECT_EQ(PhotoInBuffer(), Photo(400, 2));
}

TEST_F(MemoryTableTest, ChangesInsideATransactionAreRefused) {
    CreateTable();
    ASSERT_TRUE(Insert(1, "n", 100));
    session.StartTransaction();
    // Insert, update, delete and empty are each refused while the session has a transaction open.
    EXPECT_EQ(CodeOf([&] { Insert(2); }), 10445);
    ReadSlot(0);
    SetRow(5, "x");
    EXPECT_EQ(CodeOf([&] { table->UpdateRecord(cursor.get()); }), 10445);
    EXPECT_EQ(CodeOf([&] { table->DeleteRecord(cursor.get()); }), 10445);
    EXPECT_EQ(CodeOf([&] { table->EmptyTable(cursor.get()); }), 10445);
    // After the rollback the table is unchanged: one record, ID 1.
    session.Rollback();
    EXPECT_EQ(Slots(), (std::vector<int32_t>{0}));
    ReadSlot(0);
    EXPECT_EQ(IdInBuffer(), 1);
}

// ---------------------------------------------------------------------------
// Record bitmaps

TEST_F(MemoryTableTest, ARecordBitmapNumbersBySlotAndShowsOnlyLiveSlots) {
    CreateTable();
    for (int id = 0; id < 12; ++id) ASSERT_TRUE(Insert(id));
    // Deleting slots 0, 3, 4, 5 and 9 leaves slots 1, 2, 6, 7, 8, 10 and 11: seven records.
    for (int slot : {0, 3, 4, 5, 9}) ASSERT_TRUE(DeleteSlot(slot));
    table->BuildCursorRecordBitmap(cursor.get());
    const TVOZRecordBitmap& bitmap = *cursor->RecordBitmap();
    EXPECT_EQ(bitmap.GetSize(), 12) << "as long as the highest slot in use + 1";
    EXPECT_EQ(bitmap.GetRecordCount(), 7);
    for (int slot = 0; slot < 12; ++slot)
        EXPECT_EQ(bitmap.IsRecordVisible(TVOZPageItemID{slot, 0}), table->MemoryRecordManager()->IsLive(slot))
            << "slot " << slot;
    // Record number 7 is the seventh live slot, slot 11.
    EXPECT_EQ(bitmap.GetRecordIDByRecNo(7).PageNo, 11) << "the highest live slot is there";
}

// ---------------------------------------------------------------------------
// The database

TEST(MemoryDatabase, HandsOutObjectIdsFromOneAndFreesItsTablesWithIt) {
    auto db = std::make_unique<TVOZMemoryDatabaseData>();
    EXPECT_EQ(db->DatabaseName(), u"MEMORY");
    // Object IDs start at 1 and each call hands out the next.
    EXPECT_EQ(db->GetNewObjectId(), 1);
    EXPECT_EQ(db->GetNewObjectId(), 2);
    FakeCursor c;
    c.SetTableName("A");
    TVOZTableData* a = db->CreateTableData(&c);
    EXPECT_EQ(a->TableName(), "A");
    EXPECT_EQ(db->FindTableData(&c), a);
    // The lookup by name finds table "A" under "a", so it ignores case.
    EXPECT_TRUE(db->TableExists("a"));
    // A table created without an allocBy grows its record block by 1000 slots.
    EXPECT_EQ(static_cast<TVOZMemoryTableData*>(a)->AllocRecordsBy(), 1000);
    // Resetting the database also frees the table data it created.
    db.reset();
}

}  // namespace
