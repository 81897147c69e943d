// The disk table at its own level: a table created, filled, reopened,
// emptied and repaired in a database file, with the record, BLOB and index
// managers underneath it. A change that fails outside a transaction leaves
// nothing behind, not even after the next successful commit.
#include "DiskTableDataFixture.h"

#include "engine/storage/core/VOZIndexManager.h"

namespace voz_disktable_test {
namespace {

TEST_F(DiskTableTest, RecordsAndTheirBlobsSurviveAReopen) {
    CreateTable();
    OpenTable();
    ASSERT_TRUE(Insert(1, "one", 100, 1));
    ASSERT_TRUE(Insert(2, "two", 20000, 2));
    ASSERT_TRUE(Insert(3, "three", 0));
    EXPECT_EQ(table->InternalGetRecordCount(cursor.get()), 3);
    ReopenFile();
    OpenTable();
    EXPECT_EQ(table->InternalGetRecordCount(cursor.get()), 3);
    const auto all = AllRecords();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].first, 1);
    EXPECT_EQ(all[0].second, Photo(100, 1));
    EXPECT_EQ(all[1].second, Photo(20000, 2));
    EXPECT_TRUE(all[2].second.empty());
    EXPECT_EQ(db->tablesByteTaken, db->tablesByteReleased);
}

TEST_F(DiskTableTest, AFailedInsertLeavesNoTraceAfterTheNextCommit) {
    // The same rows without the failed insert, in a file of their own, as
    // the reference of what the file must hold.
    CreateTable();
    OpenTable();
    ASSERT_TRUE(Insert(1, "one", 300, 1));
    ASSERT_TRUE(Insert(2, "two", 9000, 2));
    const auto referencePages = PagesInUseByType();
    CloseFile();
    list.clear();

    CreateFile("failed.voz");
    CreateTable();
    OpenTable();
    ASSERT_TRUE(Insert(1, "one", 300, 1));
    // A duplicate key: the record and both its BLOB pages are written
    // before the index refuses it.
    EXPECT_NE(CodeOf([&] { Insert(1, "dup", 9000, 2); }), 0);
    // The cursor keeps the record it tried to post, BLOB value included.
    EXPECT_EQ(IdInBuffer(), 1);
    EXPECT_EQ(PhotoInBuffer(), Photo(9000, 2));
    EXPECT_EQ(table->InternalGetRecordCount(cursor.get()), 1);
    // Posted again with another key, it goes in whole.
    const int32_t two = 2;
    SetFieldData(0, Defs(), &two, record.data());
    TVOZCursor* c = cursor.get();
    ASSERT_TRUE(table->InsertRecord(c));

    EXPECT_EQ(PagesInUseByType(), referencePages);
    ReopenFile();
    OpenTable();
    EXPECT_EQ(table->InternalGetRecordCount(cursor.get()), 2);
    EXPECT_NO_THROW(table->ValidateRecordPageIndex(cursor.get()));
    const auto all = AllRecords();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].first, 1);
    EXPECT_EQ(all[0].second, Photo(300, 1));
    EXPECT_EQ(all[1].first, 2);
    EXPECT_EQ(all[1].second, Photo(9000, 2));
    EXPECT_EQ(PagesInUseByType(), referencePages);
}

// A change that fails after it wrote (the record, its BLOB pages, index
// entries) leaves nothing once the session's next change has committed:
// the file then holds what a file where the change was never tried holds,
// counted by used pages of each type, records, index entries and values.
enum class Failing { Insert, Update, Delete };
struct FailingCase {
    const char* Name;
    Failing Change;
};

class AFailedChange : public DiskTableTest, public ::testing::WithParamInterface<FailingCase> {
protected:
    struct Counts {
        std::map<uint16_t, int32_t> PagesInUse;
        int64_t RecordCount = 0;
        std::vector<int64_t> IndexEntries;  // per index, in definition order
        std::vector<std::pair<int32_t, std::vector<uint8_t>>> Records;
    };

    void Rows() {
        ASSERT_TRUE(Insert(1, "one", 300, 1));
        ASSERT_TRUE(Insert(2, "two", 9000, 2));
        second = cursor->CurrentRecordID;
        ASSERT_TRUE(Insert(3, "three", 5000, 3));
    }
    void NextChange() { ASSERT_TRUE(Insert(4, "four", 6000, 4)); }

    // Record 2 in the buffer, as a cursor standing on it has it.
    void OnSecond() {
        cursor->CurrentRecordID = second;
        cursor->FirstPosition = cursor->LastPosition = false;
        ASSERT_EQ(table->GetRecordBuffer(cursor.get(), grmCurrent), grrOK);
        ASSERT_EQ(IdInBuffer(), 2);
    }

    // Entries of each index, walked along the leaves; each names a record.
    std::vector<int64_t> IndexEntries() {
        std::vector<int64_t> out;
        TVOZBaseIndexManager* indexes = table->IndexManager();
        for (int32_t i = 0; i < indexes->IndexDefs().GetCount(); ++i) {
            auto* index =
                dynamic_cast<TVOZBTreeRecordIndex*>(indexes->OpenIndex(indexes->IndexDefs().GetIndexDef(i)->ObjectID()));
            int64_t n = 0;
            TVOZKeyPath at;
            if (index && index->GetFirstPosition(kSession, at)) {
                do {
                    TVOZPageItemID id;
                    index->GetRecordID(kSession, at, id);
                    TVOZNavigationInfo info;
                    info.GetRecordMode = grmCurrent;
                    info.RecordID = id;
                    std::vector<uint8_t> scratch(record.size());
                    info.RecordBuffer = scratch.data();
                    table->RecordManager()->GetRecordBuffer(kSession, info);
                    EXPECT_EQ(info.GetRecordResult, grrOK) << "an entry for no record";
                    ++n;
                } while (index->GetNextPosition(kSession, at));
            }
            out.push_back(n);
        }
        return out;
    }

    // What the file holds, read after a reopen.
    Counts Take() {
        ReopenFile();
        OpenTable();
        Counts c;
        c.PagesInUse = PagesInUseByType();
        c.RecordCount = table->InternalGetRecordCount(cursor.get());
        EXPECT_NO_THROW(table->ValidateRecordPageIndex(cursor.get()));
        c.IndexEntries = IndexEntries();
        c.Records = AllRecords();
        return c;
    }

    TVOZPageItemID second;
};

TEST_P(AFailedChange, LeavesNoTraceAfterTheNextCommit) {
    CreateTable();
    OpenTable();
    Rows();
    NextChange();
    const Counts reference = Take();
    CloseFile();
    list.clear();

    CreateFile("failed.voz");
    CreateTable();
    OpenTable();
    Rows();
    const auto pagesBefore = PagesInUseByType();
    switch (GetParam().Change) {
        case Failing::Insert:
            // A duplicate key, refused once the record and its BLOB pages
            // are written.
            EXPECT_NE(CodeOf([&] { Insert(1, "dup", 9000, 5); }), 0);
            break;
        case Failing::Update: {
            // Record 2 to the key of record 1 with a new PHOTO: its old
            // entry is gone, the PHOTO and the record are written, then the
            // new entry is refused.
            OnSecond();
            std::memcpy(edit.data(), record.data(), record.size());
            const int32_t one = 1;
            SetFieldData(0, Defs(), &one, record.data());
            std::unique_ptr<TVOZStream> s(table->InternalCreateBlobStream(cursor.get(), false, 2, bomWrite));
            const auto bytes = Photo(7000, 9);
            s->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
            table->WriteBLOBFieldToRecordBuffer(cursor.get(), 2, s.get());
            EXPECT_NE(CodeOf([&] { table->UpdateRecord(cursor.get()); }), 0);
            break;
        }
        case Failing::Delete: {
            // Record 2's PHOTO pages and its index entry are gone when the
            // delete fails.
            OnSecond();
            auto* indexes = static_cast<RefusingIndexManager*>(table->IndexManager());
            indexes->failDeletes = true;
            EXPECT_NE(CodeOf([&] { table->DeleteRecord(cursor.get()); }), 0);
            indexes->failDeletes = false;
            break;
        }
    }
    table->ClearModifiedBLOBFieldsInRecordBuffer(record.data());
    EXPECT_EQ(PagesInUseByType(), pagesBefore) << "the failed change is undone at once";
    NextChange();
    const Counts after = Take();

    EXPECT_EQ(after.PagesInUse, reference.PagesInUse);
    EXPECT_EQ(after.RecordCount, 4);
    EXPECT_EQ(after.RecordCount, reference.RecordCount);
    EXPECT_EQ(after.IndexEntries, std::vector<int64_t>{4});
    EXPECT_EQ(after.IndexEntries, reference.IndexEntries);
    EXPECT_TRUE(after.Records == reference.Records) << "records or their PHOTOs differ";
}

INSTANTIATE_TEST_SUITE_P(DiskTable, AFailedChange,
                         ::testing::Values(FailingCase{"Insert", Failing::Insert}, FailingCase{"Update", Failing::Update},
                                           FailingCase{"Delete", Failing::Delete}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A new page refused to an insert halfway (a full disk, say) may come after
// the insert has written into pages it read from the cache: a leaf takes
// the new key before it splits. Here every insert is refused the first new
// page it asks for (a BLOB, record or index page), then goes again whole;
// the refused ones leave nothing, in the file or in the cache.
TEST_F(DiskTableTest, InsertsRefusedTheirFirstNewPageLeaveTheTableWhole) {
    CreateTable();
    OpenTable();
    bool refuse = false;
    int32_t refused = 0;
    db->Disk()->OnRecordAddedPage = [&](int32_t) {
        if (!refuse) return;
        refuse = false;
        ++refused;
        throw EVOZException(err::E20001);
    };
    constexpr int32_t rows = 700;
    for (int32_t id = 1; id <= rows; ++id) {
        const int32_t photo = id % 40 == 0 ? 5000 : 0;
        refuse = true;
        bool inserted = false;
        const int32_t code = CodeOf([&] { inserted = Insert(id, "n" + std::to_string(id), photo, 3); });
        if (refuse) {
            // It needed no new page.
            refuse = false;
            ASSERT_TRUE(code == 0 && inserted) << id;
            continue;
        }
        // Refused: raised, or answered false.
        ASSERT_FALSE(code == 0 && inserted) << id;
        table->ClearModifiedBLOBFieldsInRecordBuffer(record.data());
        ASSERT_EQ(CodeOf([&] { inserted = Insert(id, "n" + std::to_string(id), photo, 3); }), 0) << id;
        ASSERT_TRUE(inserted) << id;
    }
    db->Disk()->OnRecordAddedPage = nullptr;
    EXPECT_GT(refused, 20);

    ReopenFile();
    OpenTable();
    EXPECT_EQ(table->InternalGetRecordCount(cursor.get()), rows);
    EXPECT_NO_THROW(table->ValidateRecordPageIndex(cursor.get()));
    const auto all = AllRecords();
    ASSERT_EQ(all.size(), static_cast<size_t>(rows));
    for (int32_t i = 0; i < rows; ++i) {
        EXPECT_EQ(all[static_cast<size_t>(i)].first, i + 1);
        EXPECT_EQ(all[static_cast<size_t>(i)].second.size(), (i + 1) % 40 == 0 ? 5000u : 0u);
    }
    // The key walks through every record, in order.
    TVOZBaseIndexManager* indexes = table->IndexManager();
    auto* pk = dynamic_cast<TVOZBTreeRecordIndex*>(indexes->OpenIndex(indexes->IndexDefs().GetIndexDef(0)->ObjectID()));
    ASSERT_NE(pk, nullptr);
    int32_t walked = 0;
    TVOZKeyPath at;
    if (pk->GetFirstPosition(kSession, at)) {
        do {
            TVOZPageItemID id;
            pk->GetRecordID(kSession, at, id);
            cursor->CurrentRecordID = id;
            cursor->FirstPosition = cursor->LastPosition = false;
            ASSERT_EQ(table->GetRecordBuffer(cursor.get(), grmCurrent), grrOK);
            EXPECT_EQ(IdInBuffer(), ++walked);
            table->ClearBlobsCacheInRecordBuffer(record.data());
        } while (pk->GetNextPosition(kSession, at));
    }
    EXPECT_EQ(walked, rows);
}

TEST_F(DiskTableTest, AFailedInsertInATransactionIsLeftToTheRollback) {
    CreateTable();
    OpenTable();
    ASSERT_TRUE(Insert(1, "one", 300, 1));
    session.StartTransaction();
    ASSERT_TRUE(Insert(2, "two", 0));
    EXPECT_NE(CodeOf([&] { Insert(1, "dup", 9000, 2); }), 0);
    // The transaction's pages, the failed change's among them, wait for
    // the rollback; nothing was committed.
    const TVOZSortedPageList* dirty = db->Disk()->SessionDirtyPages(kSession);
    ASSERT_NE(dirty, nullptr);
    EXPECT_GT(dirty->Count(), 0);
    table->ClearModifiedBLOBFieldsInRecordBuffer(record.data());
    db->Rollback(kSession);
    session.Rollback();
    EXPECT_EQ(table->InternalGetRecordCount(cursor.get()), 1);
    ReopenFile();
    OpenTable();
    const auto all = AllRecords();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].second, Photo(300, 1));
}

TEST_F(DiskTableTest, AFailedUpdateLeavesTheStoredRecordAndItsBlob) {
    CreateTable();
    OpenTable();
    ASSERT_TRUE(Insert(1, "one", 500, 1));
    ASSERT_TRUE(Insert(2, "two", 600, 2));
    const auto pagesBefore = PagesInUseByType();
    // Record 2 edited to the key of record 1, with a new PHOTO.
    cursor->FirstPosition = false;
    cursor->LastPosition = true;
    ASSERT_EQ(table->GetRecordBuffer(cursor.get(), grmPrior), grrOK);
    ASSERT_EQ(IdInBuffer(), 2);
    std::memcpy(edit.data(), record.data(), record.size());
    const int32_t one = 1;
    SetFieldData(0, Defs(), &one, record.data());
    {
        std::unique_ptr<TVOZStream> s(table->InternalCreateBlobStream(cursor.get(), false, 2, bomWrite));
        const auto bytes = Photo(7000, 9);
        s->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        table->WriteBLOBFieldToRecordBuffer(cursor.get(), 2, s.get());
    }
    EXPECT_NE(CodeOf([&] { table->UpdateRecord(cursor.get()); }), 0);
    table->ClearModifiedBLOBFieldsInRecordBuffer(record.data());
    // A later commit of the session writes nothing of the failed change.
    ASSERT_TRUE(Insert(3, "three", 0));
    ReopenFile();
    OpenTable();
    const auto all = AllRecords();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].first, 2);
    EXPECT_EQ(all[1].second, Photo(600, 2));
    auto after = PagesInUseByType();
    EXPECT_EQ(after[ptTableBlob], pagesBefore.at(ptTableBlob));
}

TEST_F(DiskTableTest, DeletingARecordTakesItsBlobAndMovesTheCursorToItsNeighbour) {
    CreateTable();
    OpenTable();
    ASSERT_TRUE(Insert(1, "one", 200, 1));
    ASSERT_TRUE(Insert(2, "two", 30000, 2));
    const int32_t blobPagesWithTwo = PagesInUseByType()[ptTableBlob];
    cursor->FirstPosition = false;
    cursor->LastPosition = true;
    ASSERT_EQ(table->GetRecordBuffer(cursor.get(), grmPrior), grrOK);
    ASSERT_EQ(IdInBuffer(), 2);
    ASSERT_TRUE(table->DeleteRecord(cursor.get()));
    // The last record deleted: the cursor stands on the one before it.
    EXPECT_FALSE(cursor->FirstPosition);
    EXPECT_EQ(table->GetRecordBuffer(cursor.get(), grmCurrent), grrOK);
    EXPECT_EQ(IdInBuffer(), 1);
    EXPECT_LT(PagesInUseByType()[ptTableBlob], blobPagesWithTwo);
    ASSERT_TRUE(table->DeleteRecord(cursor.get()));
    // The only record deleted: before the first.
    EXPECT_TRUE(cursor->FirstPosition);
    EXPECT_EQ(table->InternalGetRecordCount(cursor.get()), 0);
    EXPECT_EQ(PagesInUseByType()[ptTableBlob], 0);
}

TEST_F(DiskTableTest, EmptyingKeepsTheChangeCounterRising) {
    CreateTable();
    OpenTable();
    for (int32_t i = 1; i <= 5; ++i) ASSERT_TRUE(Insert(i, "r", 100 * i, static_cast<uint8_t>(i)));
    const int32_t before = table->RecordManager()->TableState();
    TVOZCursor* other = cursor.get();
    // Emptying opens the table exclusively: the cursor closes first.
    CloseTable();
    cursor = NewCursor();
    table = static_cast<TVOZDiskTableData*>(db->FindOrCreateTableData(cursor.get()));
    table->EmptyTable(cursor.get());
    (void)other;
    table->FreeIfNoCursorsConnected();
    table = nullptr;
    ReopenFile();
    OpenTable();
    EXPECT_EQ(table->InternalGetRecordCount(cursor.get()), 0);
    EXPECT_GT(table->RecordManager()->TableState(), before);
    EXPECT_EQ(PagesInUseByType()[ptTableBlob], 0);
    // And on from there.
    const int32_t emptied = table->RecordManager()->TableState();
    ASSERT_TRUE(Insert(9, "nine", 10));
    EXPECT_GT(table->RecordManager()->TableState(), emptied);
}

TEST_F(DiskTableTest, OpeningWithRepairRebuildsTheRecordPageIndexAndTheCounters) {
    CreateTable();
    OpenTable();
    // Records on several record pages.
    for (int32_t i = 1; i <= 300; ++i) ASSERT_TRUE(Insert(i, "row", 0));
    auto* records = static_cast<TVOZDiskRecordManager*>(table->RecordManager());
    const int32_t state = records->TableState();
    // Damage: the counters claim another count, and the record page index
    // is replaced by an empty one.
    records->SetRecordCount(7);
    records->CreateRecordPageIndex();
    db->Disk()->ApplyChanges(SYSTEM_SESSION_ID);
    table->SaveMostUpdated(kSession);
    table->SaveMetadataFile(kSession);
    table->ApplyChanges(kSession, false);
    ReopenFile();
    OpenTable();
    EXPECT_EQ(CodeOf([&] { table->ValidateRecordPageIndex(cursor.get()); }), 20292);
    CloseFile();

    OpenFile();
    OpenTable(/*repairing=*/true);
    EXPECT_EQ(table->InternalGetRecordCount(cursor.get()), 300);
    EXPECT_NO_THROW(table->ValidateRecordPageIndex(cursor.get()));
    EXPECT_GE(table->RecordManager()->TableState(), state);
    // Rewritten: a plain open afterwards finds both sound.
    ReopenFile();
    OpenTable();
    EXPECT_EQ(table->InternalGetRecordCount(cursor.get()), 300);
    EXPECT_NO_THROW(table->ValidateRecordPageIndex(cursor.get()));
    EXPECT_EQ(AllRecords().size(), 300u);
}

// A commit cut short may have written the counters and the record page
// index, which agree with each other, but not the new record page they
// list. The repair at open must not take such an index as sound.
TEST_F(DiskTableTest, OpeningWithRepairRebuildsAnIndexThatListsAPageNeverWritten) {
    CreateTable();
    OpenTable();
    for (int32_t i = 1; i <= 100; ++i) ASSERT_TRUE(Insert(i, "row", 0));
    auto* records = static_cast<TVOZDiskRecordManager*>(table->RecordManager());
    // A page of the file that is no record page, listed with two records.
    int32_t blank = -1;
    {
        TVOZPageHandle p = db->Disk()->AddPage(SYSTEM_SESSION_ID, ptTableBlob);
        blank = p->PageNo();
        p->SetIsDirty(true);
    }
    records->RecordPageIndex().AddRecord(SYSTEM_SESSION_ID, blank, 2);
    records->SetRecordCount(102);
    db->Disk()->ApplyChanges(SYSTEM_SESSION_ID);
    table->SaveMostUpdated(kSession);
    table->SaveMetadataFile(kSession);
    table->ApplyChanges(kSession, false);
    ReopenFile();
    OpenTable();
    EXPECT_EQ(CodeOf([&] { table->ValidateRecordPageIndex(cursor.get()); }), 20292);
    CloseFile();

    OpenFile();
    OpenTable(/*repairing=*/true);
    EXPECT_EQ(table->InternalGetRecordCount(cursor.get()), 100);
    EXPECT_NO_THROW(table->ValidateRecordPageIndex(cursor.get()));
    EXPECT_EQ(AllRecords().size(), 100u);
}

TEST_F(DiskTableTest, ATableWithoutFieldsIsRefused) {
    cursor = NewCursor();
    auto* t = static_cast<TVOZDiskTableData*>(db->CreateTableData(cursor.get()));
    TVOZFieldDefs fields;
    TVOZIndexDefs indexes;
    TVOZConstraintDefs constraints;
    EXPECT_EQ(CodeOf([&] { t->CreateTable(cursor.get(), fields, indexes, constraints); }), 20128);
    db->FreeTableData(t);
}

TEST_F(DiskTableTest, AnExclusiveOpenBesideAnotherCursorIsRefusedFirst) {
    CreateTable();
    OpenTable();
    auto second = NewCursor();
    second->SetExclusive(true);
    EXPECT_EQ(CodeOf([&] { table->OpenTable(second.get()); }), 20242);
    EXPECT_EQ(table->CursorCount(), 1);
}

TEST_F(DiskTableTest, BitmapNumberingFollowsTheRecordPages) {
    CreateTable();
    OpenTable();
    EXPECT_EQ(table->GetBitmapRecordCount(kSession), 1);
    ASSERT_TRUE(Insert(1, "a", 0));
    const TVOZPageItemID id = cursor->CurrentRecordID;
    auto* records = static_cast<TVOZDiskRecordManager*>(table->RecordManager());
    const int32_t n = records->MaxRecordsOnPage();
    EXPECT_EQ(table->GetBitmapRecordCount(kSession), int64_t(id.PageNo + 1) * n);
    const int64_t no = table->GetBitmapRecNoByRecordID(id);
    EXPECT_EQ(no, int64_t(id.PageNo) * n + id.PageItemNo);
    const TVOZPageItemID back = table->GetRecordIDByBitmapRecNo(no);
    EXPECT_EQ(back.PageNo, id.PageNo);
    EXPECT_EQ(back.PageItemNo, id.PageItemNo);
}

TEST_F(DiskTableTest, DeletingATableTakesItOutOfTheList) {
    CreateTable();
    OpenTable();
    ASSERT_TRUE(Insert(1, "a", 5000));
    CloseTable();
    const auto pagesWithTable = PagesInUseByType();
    cursor = NewCursor();
    table = static_cast<TVOZDiskTableData*>(db->FindOrCreateTableData(cursor.get()));
    table->DeleteTable(cursor.get(), false);
    table->FreeIfNoCursorsConnected();
    table = nullptr;
    EXPECT_TRUE(list.empty());
    const auto pagesAfter = PagesInUseByType();
    for (uint16_t type : {ptTableRecord, ptTableBlob, ptTableIndex, ptTableMetaDataFile, ptTableMostUpdatedFile})
        EXPECT_EQ(pagesAfter.count(type) ? pagesAfter.at(type) : 0, 0) << type;
    EXPECT_GT(pagesWithTable.at(ptTableRecord), 0);
}

}  // namespace
}  // namespace voz_disktable_test
