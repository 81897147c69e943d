// The temporary table: record ids and numbers, appends only, spilling
// records, pages and BLOB values past a small free-memory figure, no file
// at all with temporary files disabled, nothing left behind by a killed
// process, and the BLOB store.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/storage/temp/TemporaryTableFixture.h"
#include "engine/storage/btree/VOZBTreeRecordIndex.h"
#include "engine/storage/core/VOZReadAhead.h"
#include "engine/storage/temp/VOZTemporaryAppendBatch.h"
#include "tests/support/OtherProcess.h"

using namespace voz;
using namespace voz_temp_test;

namespace {

// The free memory figure under which a tenth of it holds Records records
// of RecordSize bytes (and a few bytes more), so that exactly Records fit.
int64_t FreeMemoryFor(int32_t Records, int32_t RecordSize) { return int64_t(Records) * RecordSize * 10 + 9; }

int32_t RecordSizeOfT(bool withBlob = true) {
    TemporaryTableTest* none = nullptr;
    (void)none;
    FakeCursor c;
    c.AddField("ID", aftInteger);
    c.AddField("NAME", aftString, 20);
    if (withBlob) c.AddField("PHOTO", aftBlob);
    c.Layout();
    return c.FieldDefs()->GetMemoryRecordBufferSize();
}

// Every entry below a folder, at any depth.
std::vector<std::string> EntriesBelow(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        out.push_back(it->path().string());
    return out;
}

// Open descriptors of a process that name a file under the folder.
int OpenFilesUnder(pid_t pid, const std::string& folder) {
    int n = 0;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(fds, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        std::error_code lec;
        const std::string target = std::filesystem::read_symlink(it->path(), lec).string();
        if (!lec && target.rfind(folder, 0) == 0) ++n;
    }
    return n;
}

// A unique index that refuses a duplicate key when the entry goes in.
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
class RefusingTable : public TVOZTemporaryTableData {
public:
    using TVOZTemporaryTableData::TVOZTemporaryTableData;

protected:
    std::unique_ptr<TVOZBaseIndexManager> NewIndexManager() override {
        return std::make_unique<RefusingIndexManager>(this, PageManager());
    }
};

// ---------------------------------------------------------------------------
// Records

TEST_F(TemporaryTableTest, TheFirstRecordHasIdZeroAndRecordNumberOne) {
    CreateTable();
    ASSERT_TRUE(Insert(10));
    EXPECT_EQ(cursor->CurrentRecordID, (TVOZPageItemID{0, 0}));
    ASSERT_TRUE(Insert(11));
    for (int64_t recNo : {0, 1}) {
        ReadRecNo(recNo);
        EXPECT_EQ(IdInBuffer(), 10) << "record number " << recNo;
        EXPECT_EQ(table->InternalGetRecNo(cursor.get()), 1);
    }
    ReadRecNo(2);
    EXPECT_EQ(IdInBuffer(), 11);
    EXPECT_EQ(table->InternalGetRecordCount(cursor.get()), 2);
}

TEST(TemporaryRecordManager, RecordIdsHoldA48BitRecordNumber) {
    for (int64_t n : {int64_t(0), int64_t(1), int64_t(0x7FFFFFFF), int64_t(0x80000000), int64_t(0xFFFFFFFF),
                      int64_t(0x123456789ABC)}) {
        const TVOZPageItemID id = TVOZTemporaryRecordManager::RecordIDOf(n);
        EXPECT_EQ(TVOZTemporaryRecordManager::RecordNoOf(id), n);
        uint8_t stored[TVOZPageItemID::StoredSize];
        id.SaveTo(stored);
        int64_t fromBytes = 0;
        for (int i = 5; i >= 0; --i) fromBytes = (fromBytes << 8) | stored[i];
        EXPECT_EQ(fromBytes, n) << "the six stored bytes are the number, little-endian";
    }
}

// A walk in the table's order takes the records after a step from where the
// cache keeps them, as far as the step's next record's block goes, each the
// record a read by number gives; once the cache's records move (the first
// block grown), go (the table emptied and filled again) or one is taken
// back, none of them is taken any more.
TEST(TemporaryRecordManager, ReadAheadTakesTheCachedRecordsWhileTheyStand) {
    constexpr int32_t kSize = 11;
    constexpr int32_t kBy = 100;
    const auto bytesOf = [](int32_t Fill, int64_t No) {
        std::vector<uint8_t> record(kSize);
        for (int32_t j = 0; j < kSize; ++j) record[static_cast<size_t>(j)] = static_cast<uint8_t>(Fill * 29 + No * 5 + j);
        return record;
    };
    const auto fill = [&](TVOZTemporaryRecordManager& Records, int32_t Fill, int32_t Count) {
        for (int32_t i = 0; i < Count; ++i) {
            TVOZPageItemID id;
            ASSERT_TRUE(Records.AddRecord(0, bytesOf(Fill, Records.RecordCount()).data(), id));
        }
    };
    TVOZTemporaryRecordManager records(kSize, 3, kBy, true);
    // Every record after After up to End: the end of its block, or the
    // most a fill takes.
    const auto walk = [&](int64_t After, int64_t End) {
        TVOZReadAhead ahead;
        ASSERT_TRUE(records.FillReadAhead(0, TVOZTemporaryRecordManager::RecordIDOf(After), ahead));
        for (int64_t n = After + 1; n < End; ++n) {
            ASSERT_TRUE(ahead.HasNext()) << n;
            ASSERT_TRUE(records.ReadAheadCurrent(0, ahead));
            ASSERT_EQ(TVOZTemporaryRecordManager::RecordNoOf(ahead.NextID()), n);
            ASSERT_EQ(std::vector<uint8_t>(ahead.NextRecord(), ahead.NextRecord() + kSize), bytesOf(1, n));
            ahead.Advance();
        }
        EXPECT_FALSE(ahead.HasNext());
    };
    constexpr int64_t kMost = TVOZTemporaryRecordManager::ReadAheadRecords;
    fill(records, 1, 250);
    walk(3, 4 + kMost);
    walk(60, kBy);
    walk(kBy - 1, kBy + kMost);
    walk(2 * kBy - 1, 250);
    // Too few left to keep, and just enough.
    constexpr int64_t kLeast = TVOZTemporaryRecordManager::ReadAheadLeast;
    TVOZReadAhead few;
    EXPECT_FALSE(records.FillReadAhead(0, TVOZTemporaryRecordManager::RecordIDOf(250 - kLeast), few));
    walk(249 - kLeast, 250);

    // Changed behind the kept records' back, in a first block of 16 records.
    const std::vector<std::pair<const char*, std::function<void(TVOZTemporaryRecordManager&)>>> changes = {
        {"the first block grown", [&](TVOZTemporaryRecordManager& R) { fill(R, 2, 10); }},
        {"emptied and filled again", [&](TVOZTemporaryRecordManager& R) { R.Empty(0); fill(R, 3, 12); }},
        {"the last record taken back", [&](TVOZTemporaryRecordManager& R) { R.RemoveLastRecord(); }},
    };
    // The stamp's mirror moves with it, and reads -1 once the manager goes.
    std::atomic<int32_t> mirror{0};
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        {
            TVOZTemporaryRecordManager changed(kSize, 3, kBy, true);
            fill(changed, 2, 12);
            changed.MirrorChangeStamp(mirror);
            TVOZReadAhead ahead;
            ASSERT_TRUE(changed.FillReadAhead(0, TVOZTemporaryRecordManager::RecordIDOf(0), ahead));
            ASSERT_TRUE(changed.ReadAheadCurrent(0, ahead));
            EXPECT_EQ(mirror.load(), ahead.Stamp());
            change(changed);
            EXPECT_FALSE(changed.ReadAheadCurrent(0, ahead));
            EXPECT_EQ(mirror.load(), changed.ChangeStamp());
            EXPECT_NE(mirror.load(), ahead.Stamp());
        }
        EXPECT_EQ(mirror.load(), -1);
    }
}

// A walk's step taken under the table's lock from records the table lent
// copies the rest of them out, and its next steps are served from the
// copies without the lock, each the record a read gives, while the
// table's records stand; once they change (records appended past the
// first block's room, which moves it; the table emptied and filled with
// other records; the last record taken back and another put in its place)
// no copy is served any more, and the walk reads what the table holds.
TEST_F(TemporaryTableTest, CopiesOfLentRecordsAreNeverServedAfterAChange) {
    constexpr int32_t kRecords = 40;
    const auto append = [&](int32_t Id) {
        Fill(Id, "a", 0);
        TVOZPageItemID id;
        ASSERT_TRUE(Records().AddRecord(0, record.data(), id));
    };
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"records appended past the first block's room", [&] {
             for (int32_t i = 0; i < 30; ++i) append(200 + i);
         }},
        {"emptied and filled with other records", [&] {
             Records().Empty(0);
             for (int32_t i = 0; i < kRecords; ++i) append(500 + i);
         }},
        {"the last record taken back and another put in its place", [&] {
             Records().RemoveLastRecord();
             append(999);
         }},
        {"nothing", [] {}},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        CreateTable(false, false, false);
        for (int32_t i = 0; i < kRecords; ++i) ASSERT_TRUE(Insert(100 + i));
        cursor->FirstPosition = true;
        ASSERT_EQ(table->GetRecordBuffer(cursor.get(), grmNext), grrOK);
        TVOZReadAhead ahead;
        table->FillReadAhead(cursor.get(), ahead);
        ASSERT_TRUE(ahead.HasNext() && ahead.RecordsLent());
        {
            TVOZTableDataLock lock(*table);
            ASSERT_TRUE(table->TakeReadAhead(cursor.get(), ahead));
            table->CopyLentReadAhead(ahead);
        }
        ASSERT_EQ(IdInBuffer(), 101);
        ASSERT_TRUE(ahead.StampMirror() && !ahead.RecordsLent());
        ASSERT_TRUE(table->TakeCopiedReadAhead(cursor.get(), ahead));
        ASSERT_EQ(IdInBuffer(), 102);
        change();
        ExpectWalkOnAsRead(ahead, 3, std::string(what) == "nothing");
        table->CloseTable(cursor.get());
        table->DeleteTable(cursor.get(), false);
    }
}

TEST_F(TemporaryTableTest, UpdatesAndDeletesFailAndChangeNothing) {
    CreateTable();
    ASSERT_TRUE(Insert(1, "a", 100));
    ReadRecNo(1);
    const int32_t state = Records().TableState();
    char changed[32] = "b";
    SetFieldData(1, Defs(), changed, record.data());
    EXPECT_FALSE(table->UpdateRecord(cursor.get()));
    EXPECT_FALSE(table->DeleteRecord(cursor.get()));
    EXPECT_EQ(Records().TableState(), state);
    ReadRecNo(1);
    char name[32] = {};
    GetFieldData(1, Defs(), name, record.data());
    EXPECT_STREQ(name, "a");
    EXPECT_EQ(table->InternalGetRecordCount(cursor.get()), 1);
}

TEST_F(TemporaryTableTest, AFailedInsertTakesItsRecordAndEntriesBack) {
    cursor = NewCursor();
    table = static_cast<TVOZTemporaryTableData*>(db.AddTableData(std::make_unique<RefusingTable>(&db, 1000, 10)));
    TVOZIndexDefs indexes;
    TVOZIndexDef* byName = indexes.AddCreated();
    byName->SetName("BY_NAME");
    byName->AssignByNames({"NAME"}, {"ASC"}, {"CASE"});
    TVOZIndexDef* byID = indexes.AddCreated();
    byID->SetName("BY_ID");
    byID->AssignByNames({"ID"}, {"DESC"}, {"CASE"});
    byID->SetUnique(true);
    CreateAndOpen(indexes);

    ASSERT_TRUE(Insert(1, "b"));
    ASSERT_TRUE(Insert(2, "c"));
    EXPECT_EQ(CodeOf([&] { Insert(1, "a"); }), 30320);
    EXPECT_EQ(table->InternalGetRecordCount(cursor.get()), 2);
    EXPECT_EQ(IdsByIndex(), (std::vector<int32_t>{2, 1}));
    ASSERT_TRUE(Insert(3, "d"));
    EXPECT_EQ(cursor->CurrentRecordID.PageNo, 2) << "the number of the failed insert is taken again";
    ReadRecNo(3);
    EXPECT_EQ(IdInBuffer(), 3);
}

TEST_F(TemporaryTableTest, InsertsInsideATransactionAreRefused) {
    CreateTable();
    session.StartTransaction();
    EXPECT_EQ(CodeOf([&] { Insert(1); }), 10445);
    session.Rollback();
    EXPECT_EQ(table->InternalGetRecordCount(cursor.get()), 0);
    EXPECT_TRUE(Insert(1));
}

TEST_F(TemporaryTableTest, ARecordBitmapShowsEveryRecordNumber) {
    CreateTable();
    for (int id = 0; id < 20; ++id) ASSERT_TRUE(Insert(id));
    table->BuildCursorRecordBitmap(cursor.get());
    EXPECT_EQ(cursor->RecordBitmap()->GetSize(), 20);
    EXPECT_EQ(cursor->RecordBitmap()->GetRecordCount(), 20);
}

// Records appended a batch at a time are the records InsertRecord would
// append one by one: read back by number in their order, in the index of
// an indexed table, shown in an active bitmap, the cursor on the last and
// its own record buffer left as it was; inside a transaction refused.
TEST_F(TemporaryTableTest, RecordsAppendedInABatchAreTheRecordsInsertedOneByOne) {
    struct Case {
        bool Indexed;
        bool Bitmap;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(::testing::Message() << (c.Indexed ? "indexed" : "no index") << (c.Bitmap ? ", bitmap" : ""));
        CreateTable(false, c.Indexed, false);
        ASSERT_TRUE(Insert(100, "first"));
        if (c.Bitmap) table->BuildCursorRecordBitmap(cursor.get());
        EXPECT_EQ(table->AppendsInOneHold(cursor.get()), !c.Indexed && !c.Bitmap);
        const size_t stride = static_cast<size_t>(cursor->RecordBufferSize());
        std::vector<uint8_t> batch(stride * 5, 0xEE);
        for (int32_t i = 0; i < 5; ++i) {
            Fill(200 + i, "b" + std::to_string(i), 0);
            std::memcpy(batch.data() + stride * static_cast<size_t>(i), record.data(), stride);
        }
        std::memset(record.data(), 0, record.size());
        ASSERT_TRUE(table->AppendRecords(cursor.get(), batch.data(), stride, 5));
        EXPECT_EQ(cursor->CurrentRecordBuffer(), record.data());
        EXPECT_EQ(cursor->CurrentRecordID, TVOZTemporaryRecordManager::RecordIDOf(5));
        ASSERT_TRUE(table->AppendRecords(cursor.get(), batch.data(), stride, 0));
        EXPECT_EQ(table->InternalGetRecordCount(cursor.get()), 6);
        for (int64_t recNo = 2; recNo <= 6; ++recNo) {
            ReadRecNo(recNo);
            EXPECT_EQ(IdInBuffer(), 198 + recNo);
            char name[32] = {};
            GetFieldData(1, Defs(), name, record.data());
            EXPECT_EQ(std::string(name), "b" + std::to_string(recNo - 2));
        }
        if (c.Indexed) {
            EXPECT_EQ(IdsByIndex(), (std::vector<int32_t>{204, 203, 202, 201, 200, 100}));
        }
        if (c.Bitmap) {
            EXPECT_EQ(cursor->RecordBitmap()->GetRecordCount(), 6);
        }
        session.StartTransaction();
        EXPECT_EQ(CodeOf([&] { table->AppendRecords(cursor.get(), batch.data(), stride, 5); }), 10445);
        session.Rollback();
        EXPECT_EQ(table->InternalGetRecordCount(cursor.get()), 6);
        cursor->SetCurrentRecordBuffer(nullptr);
        table->CloseTable(cursor.get());
        table->DeleteTable(cursor.get(), false);
    }
}

// A batch takes its records one at a time or as many as its room holds,
// mixed, across its growth and its appends to the table: every record goes
// in once, in order, and the cursor's record is always the one to build.
TEST_F(TemporaryTableTest, ABatchTakesRecordsOneByOneAndByTheRoomful) {
    CreateTable(false, false, false);
    const size_t stride = static_cast<size_t>(cursor->RecordBufferSize());
    int32_t next = 0;
    const auto build = [&](uint8_t* At) {
        Fill(next, "r" + std::to_string(next), 0);
        ++next;
        std::memcpy(At, record.data(), stride);
    };
    {
        TVOZTemporaryAppendBatch batch(*table, *cursor);
        ASSERT_EQ(batch.Stride(), stride);
        const size_t asks[] = {1, 3, 2, 7, 64, 1, 100, 5, 5, 300, 63};
        for (size_t a = 0; a < std::size(asks); ++a) {
            SCOPED_TRACE(::testing::Message() << "ask " << a);
            if (a % 2 == 1) {
                for (size_t r = 0; r < asks[a]; ++r) {
                    EXPECT_EQ(cursor->CurrentRecordBuffer(), batch.Record());
                    build(batch.Record());
                    ASSERT_TRUE(batch.Add());
                }
                continue;
            }
            for (size_t left = asks[a]; left > 0;) {
                size_t room = left;
                uint8_t* at = batch.Room(room);
                ASSERT_GE(room, 1u);
                ASSERT_LE(room, left);
                EXPECT_EQ(cursor->CurrentRecordBuffer(), at);
                for (size_t r = 0; r < room; ++r) build(at + r * stride);
                ASSERT_TRUE(batch.AddRoom(room));
                EXPECT_EQ(cursor->CurrentRecordBuffer(), batch.Record());
                left -= room;
            }
        }
        ASSERT_TRUE(batch.Flush());
    }
    cursor->SetCurrentRecordBuffer(record.data());
    ASSERT_EQ(table->InternalGetRecordCount(cursor.get()), next);
    for (int32_t recNo = 1; recNo <= next; ++recNo) {
        ReadRecNo(recNo);
        ASSERT_EQ(IdInBuffer(), recNo - 1);
        char name[32] = {};
        GetFieldData(1, Defs(), name, record.data());
        ASSERT_EQ(std::string(name), "r" + std::to_string(recNo - 1));
    }
}

// A batch whose third record a unique index refuses: the two before it
// stay, the refused one and the ones after it are not added, and the
// cursor keeps its own record buffer.
TEST_F(TemporaryTableTest, ABatchRefusedPartWayKeepsTheRecordsBeforeIt) {
    cursor = NewCursor(false);
    table = static_cast<TVOZTemporaryTableData*>(db.AddTableData(std::make_unique<RefusingTable>(&db, 1000, 10)));
    TVOZIndexDefs indexes;
    TVOZIndexDef* byID = indexes.AddCreated();
    byID->SetName("BY_ID");
    byID->AssignByNames({"ID"}, {"DESC"}, {"CASE"});
    byID->SetUnique(true);
    CreateAndOpen(indexes);

    const size_t stride = static_cast<size_t>(cursor->RecordBufferSize());
    std::vector<uint8_t> batch(stride * 4, 0);
    const int32_t ids[] = {1, 2, 1, 3};
    for (int32_t i = 0; i < 4; ++i) {
        Fill(ids[i], "n", 0);
        std::memcpy(batch.data() + stride * static_cast<size_t>(i), record.data(), stride);
    }
    EXPECT_EQ(CodeOf([&] { table->AppendRecords(cursor.get(), batch.data(), stride, 4); }), 30320);
    EXPECT_EQ(cursor->CurrentRecordBuffer(), record.data());
    EXPECT_EQ(table->InternalGetRecordCount(cursor.get()), 2);
    EXPECT_EQ(IdsByIndex(), (std::vector<int32_t>{2, 1}));
}

// ---------------------------------------------------------------------------
// Spilling

class SpillingTableTest : public TemporaryTableTest {
protected:
    void SetUp() override {
        TemporaryTableTest::SetUp();
        std::filesystem::create_directories(dir.Path("tmp"));
    }
    voztest::TempFolder dir;
    rtl::ScopedTemporaryBase temporaryBase{dir.Path("tmp")};
};

TEST_F(SpillingTableTest, WithRoomForFiveRecordsAThousandRecordsWithBLOBsReadBackByNumber) {
    rtl::ScopedFreeMemory freeMemory(FreeMemoryFor(5, RecordSizeOfT()));
    CreateTable();
    ASSERT_EQ(Records().MaxCachedRecordCount(), 5);
    auto photoSize = [](int i) { return i % 7 == 0 ? 0 : 50 + (i * 37) % 1500; };
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(Insert(i, "r" + std::to_string(i), photoSize(i), static_cast<uint8_t>(i)));
        // Right after the add, also while the record still waits to be
        // written.
        ReadRecNo(i + 1);
        ASSERT_EQ(IdInBuffer(), i);
        ASSERT_EQ(PhotoInBuffer(), Photo(photoSize(i), static_cast<uint8_t>(i))) << "record " << i;
    }
    EXPECT_EQ(Records().CachedRecordCount(), 5);
    EXPECT_NE(Records().TempPageFile(), nullptr) << "the records past the fifth are in the spill file";
    EXPECT_NE(table->TemporaryPageManager()->TempPageFile(), nullptr) << "so are the index pages";
    for (int i = 999; i >= 0; i -= 3) {
        ReadRecNo(i + 1);
        ASSERT_EQ(IdInBuffer(), i);
        ASSERT_EQ(PhotoInBuffer(), Photo(photoSize(i), static_cast<uint8_t>(i))) << "record " << i;
    }
    // In physical order and in index order.
    cursor->FirstPosition = true;
    int expected = 0;
    while (table->GetRecordBuffer(cursor.get(), grmNext) == grrOK) ASSERT_EQ(IdInBuffer(), expected++);
    EXPECT_EQ(expected, 1000);
    const std::vector<int32_t> byIndex = IdsByIndex();
    ASSERT_EQ(byIndex.size(), 1000u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(byIndex[static_cast<size_t>(i)], 999 - i);
    EXPECT_TRUE(EntriesBelow(dir.Path("tmp") + "/voz-" + std::to_string(geteuid())).empty())
        << "the spill files have no names";
}

TEST_F(SpillingTableTest, WithTemporaryFilesDisabledNoFileIsEverCreated) {
    // Every temporary file would be made under a path that cannot hold
    // one: making any file there fails, so a table that works under it
    // made none.
    rtl::ScopedTemporaryBase nowhere("/dev/null/voz-no-files");
    ASSERT_THROW(rtl::CreateAnonymousTemporaryFile(), rtl::EInOutError) << "the seam catches every file";
    rtl::ScopedFreeMemory freeMemory(FreeMemoryFor(5, RecordSizeOfT()));
    EXPECT_NE(CodeOf([&] { CreateTable(false); }), 0) << "with files allowed the table needs one at once";
    db.FreeTableData(table);

    CreateTable(true);
    for (int i = 0; i < 600; ++i) ASSERT_TRUE(Insert(i, "r", i % 5 == 0 ? 200 : 0, static_cast<uint8_t>(i)));
    // One value larger than a temporary stream keeps in memory.
    ASSERT_TRUE(Insert(600, "big", 3 * 1048576 / 2, 77));
    EXPECT_EQ(Records().TempPageFile(), nullptr);
    EXPECT_EQ(table->TemporaryPageManager()->TempPageFile(), nullptr);
    EXPECT_GT(table->BLOBFile()->Size(), 1048576);
    ReadRecNo(601);
    EXPECT_EQ(PhotoInBuffer(), Photo(3 * 1048576 / 2, 77));
    ReadRecNo(596);
    EXPECT_EQ(PhotoInBuffer(), Photo(200, static_cast<uint8_t>(595)));
    EXPECT_EQ(IdsByIndex().size(), 601u);
    table->EmptyTable(cursor.get());
    ASSERT_TRUE(Insert(1, "after", 100, 1));
}

// A table emptied to be filled again, as a query's result is run after
// run, keeps its index open: the same index object takes every fill, and
// the rows of each come out in the index's order alone, however the tree
// stood before (many leaves, its last one noted for appends) and in
// whichever order the new keys come (BY_ID is descending: falling IDs
// append). The index's pages are both memory pages, changed in place, and
// pages of the spill file.
TEST_F(SpillingTableTest, AnEmptiedTableKeepsItsIndexOpenForFillsInAnyOrder) {
    rtl::ScopedFreeMemory freeMemory(10 * 4096 * 3 + 100);
    CreateTable(false, true, false);
    ASSERT_EQ(table->TemporaryPageManager()->MaxMemoryPageCount(), 3);
    ASSERT_TRUE(table->TemporaryPageManager()->ChangesInPlace());
    const int32_t indexID = table->IndexManager()->IndexDefs().GetIndexDefByName("BY_ID")->ObjectID();
    TVOZIndex* open = nullptr;
    const std::pair<int32_t, bool> fills[] = {{3000, true}, {2000, true}, {50, false}, {0, true},
                                              {2500, false}, {700, true}};
    for (const auto& [count, appended] : fills) {
        SCOPED_TRACE(testing::Message() << count << (appended ? " appended" : " scattered"));
        table->EmptyTable(cursor.get());
        if (open) {
            EXPECT_EQ(table->IndexManager()->FindOpenIndex(indexID), open);
        }
        for (int32_t i = 0; i < count; ++i)
            ASSERT_TRUE(Insert(appended ? count - i : int32_t(int64_t(i) * 7919 % count) + 1));
        open = table->IndexManager()->FindOpenIndex(indexID);
        ASSERT_NE(open, nullptr);
        std::vector<int32_t> expected;
        for (int32_t id = count; id >= 1; --id) expected.push_back(id);
        EXPECT_EQ(IdsByIndex(), expected);
        EXPECT_EQ(table->InternalGetRecordCount(cursor.get()), count);
    }
    EXPECT_NE(table->TemporaryPageManager()->TempPageFile(), nullptr);
}

// An index refused part way (a unique index over repeated names) has
// built pages in place, memory and file alike: it gives them back, and the
// table's own index still reads its rows in order and takes more.
TEST_F(SpillingTableTest, AnIndexRefusedPartWayLeavesTheTableSound) {
    rtl::ScopedFreeMemory freeMemory(10 * 4096 * 3 + 100);
    CreateTable(false, true, false);
    for (int32_t i = 0; i < 3000; ++i) ASSERT_TRUE(Insert(3000 - i, i % 1000 == 999 ? "twice" : "n" + std::to_string(i)));
    ASSERT_TRUE(Insert(4000, "twice"));
    const int32_t pages = table->TemporaryPageManager()->GetPageCount();
    ASSERT_GT(pages, 3);
    TVOZIndexDefs defs;
    TVOZIndexDef* byName = defs.AddCreated();
    byName->SetName("BY_NAME");
    byName->AssignByNames({"NAME"}, {"ASC"}, {"CASE"});
    byName->SetUnique(true);
    EXPECT_NE(CodeOf([&] { table->AddIndex(*byName, cursor.get()); }), 0);
    EXPECT_EQ(table->IndexManager()->IndexDefs().GetCount(), 1);
    EXPECT_EQ(table->TemporaryPageManager()->GetPageCount(), pages);
    ASSERT_TRUE(Insert(5000));
    std::vector<int32_t> expected{5000, 4000};
    for (int32_t id = 3000; id >= 1; --id) expected.push_back(id);
    EXPECT_EQ(IdsByIndex(), expected);
}

// A table emptied and filled again, as a query's result table is run after
// run: only the new records read back, cached and spilled alike, and a
// cache past its first step is given back.
TEST_F(SpillingTableTest, ATableEmptiedAndFilledAgainHoldsOnlyItsNewRecords) {
    rtl::ScopedFreeMemory freeMemory(FreeMemoryFor(5, RecordSizeOfT()));
    CreateTable();
    for (const int32_t count : {12, 3, 0, 9, 5}) {
        SCOPED_TRACE(count);
        table->EmptyTable(cursor.get());
        EXPECT_EQ(Records().TempPageFile(), nullptr);
        EXPECT_LE(Records().AllocatedRecordCount(), TVOZTemporaryDatabaseData::AllocRecordsBy);
        for (int32_t i = 0; i < count; ++i)
            ASSERT_TRUE(Insert(100 * count + i, "r", i % 2 ? 300 : 0, static_cast<uint8_t>(count + i)));
        EXPECT_EQ(table->InternalGetRecordCount(cursor.get()), count);
        for (int32_t i = count - 1; i >= 0; --i) {
            ReadRecNo(i + 1);
            ASSERT_EQ(IdInBuffer(), 100 * count + i);
            ASSERT_EQ(PhotoInBuffer(), Photo(i % 2 ? 300 : 0, static_cast<uint8_t>(count + i)));
        }
        cursor->FirstPosition = true;
        int32_t seen = 0;
        while (table->GetRecordBuffer(cursor.get(), grmNext) == grrOK) ASSERT_EQ(IdInBuffer(), 100 * count + seen++);
        EXPECT_EQ(seen, count);
        const std::vector<int32_t> byIndex = IdsByIndex();
        ASSERT_EQ(byIndex.size(), static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) EXPECT_EQ(byIndex[static_cast<size_t>(i)], 100 * count + count - 1 - i);
    }
}

// The record cache in blocks of AllocRecordsBy records: records on both
// sides of every block's edge, a first block growing to a whole one (its
// records moving with it) before a second is taken, a limit that falls
// inside a block or before the first block's end, the records spilled past
// it, and fills of every size after the manager is emptied (the first block
// kept, the others given back), each record read back by number with its
// own bytes. Blocks past the heap's few are cut from the store's large
// blocks, which grow with what they hold and go with the emptying.
TEST_F(SpillingTableTest, RecordsAcrossTheCacheBlocksReadBackByNumber) {
    constexpr int32_t kSize = 13;
    constexpr int32_t kFirst = TVOZTemporaryRecordManager::FirstBlockRecords;
    struct Case {
        bool DisableTempFiles;
        int32_t Limit;
        int32_t By;
        std::vector<int32_t> Fills;
    };
    const Case cases[] = {
        {false, 10, 4, {25, 3, 9, 10, 11, 0, 40}},
        {false, 3, 4, {7, 2, 3}},
        {true, 10, 4, {25, 4, 13}},
        // The first block grows 16, 32, 64, 100 records, then whole blocks.
        {false, 400, 100, {1, 16, 17, 33, 100, 101, 250, 5, 420}},
        {true, 10, 100, {1, 250, 3, 64, 65}},
        // The limit within the growing first block.
        {false, 40, 100, {1, 39, 40, 41, 60, 2}},
        // Blocks of 130,000 bytes: the heap holds the first, the others
        // are cut from the store's blocks, a block's edge inside one of
        // them and at its end; the limit among them.
        {true, 10, 10000, {30001, 5, 170000, 19999}},
        {false, 95000, 10000, {100000, 3}},
    };
    const auto bytesOf = [](int32_t Fill, int32_t No) {
        std::vector<uint8_t> record(kSize);
        for (int32_t j = 0; j < kSize; ++j) record[static_cast<size_t>(j)] = static_cast<uint8_t>(Fill * 31 + No * 7 + j);
        return record;
    };
    // Added one by one, or in batches of up to five records laid out with
    // a gap after each or one after another.
    constexpr int32_t kBatch = 5;
    for (const size_t stride : {size_t{0}, size_t{kSize + 3}, size_t{kSize}})
    for (const Case& c : cases) {
        const bool batched = stride > 0;
        SCOPED_TRACE(::testing::Message() << "limit " << c.Limit << ", blocks of " << c.By
                                          << (c.DisableTempFiles ? ", no files" : "") << ", batches of stride " << stride);
        rtl::ScopedFreeMemory freeMemory(FreeMemoryFor(c.Limit, kSize));
        TVOZTemporaryRecordManager records(kSize, 3, c.By, c.DisableTempFiles);
        ASSERT_EQ(records.MaxCachedRecordCount(), c.Limit);
        // Nothing is allocated before the first record, and no more than
        // the first block's records for it.
        EXPECT_EQ(records.AllocatedRecordCount(), 0);
        bool first = true;
        for (const int32_t count : c.Fills) {
            SCOPED_TRACE(count);
            records.Empty(0);
            EXPECT_LE(records.AllocatedRecordCount(), c.By);
            EXPECT_EQ(records.ArenaBytes(), 0u);
            const int32_t stateBefore = records.TableState();
            for (int32_t i = 0; i < count;) {
                TVOZPageItemID id;
                if (!batched) {
                    ASSERT_TRUE(records.AddRecord(0, bytesOf(count, i).data(), id));
                    ASSERT_EQ(TVOZTemporaryRecordManager::RecordNoOf(id), i);
                    ++i;
                    continue;
                }
                const int32_t n = std::min(kBatch, count - i);
                std::vector<uint8_t> batch(stride * kBatch, 0xEE);
                for (int32_t b = 0; b < n; ++b) {
                    const std::vector<uint8_t> bytes = bytesOf(count, i + b);
                    std::copy(bytes.begin(), bytes.end(), batch.begin() + static_cast<std::ptrdiff_t>(stride * b));
                }
                ASSERT_TRUE(records.AddRecords(0, batch.data(), stride, n, id));
                i += n;
                ASSERT_EQ(TVOZTemporaryRecordManager::RecordNoOf(id), i - 1);
                ASSERT_EQ(records.RecordCount(), i);
            }
            EXPECT_EQ(records.TableState(), static_cast<int32_t>(static_cast<uint32_t>(stateBefore) + count))
                << "one move of the state per record";
            if (first && count > 0) {
                // The first block's records at first, then at most twice
                // what it holds, then whole blocks.
                const int32_t need = count > c.By ? (count + c.By - 1) / c.By * c.By
                                                  : std::min(c.By, std::max(std::min(kFirst, c.By), 2 * count));
                EXPECT_LE(records.AllocatedRecordCount(), c.DisableTempFiles ? need : std::min(need, c.Limit));
            }
            first = false;
            EXPECT_EQ(records.CachedRecordCount(), c.DisableTempFiles ? count : std::min(count, c.Limit));
            EXPECT_EQ(records.TempPageFile() != nullptr, !c.DisableTempFiles && count > c.Limit);
            // The store's blocks: none while the heap holds the blocks,
            // about twice the bytes cut from them at most.
            const size_t cached = size_t(records.AllocatedRecordCount()) * kSize;
            if (cached <= TVOZLargeMemory::LargeFromBytes) {
                EXPECT_EQ(records.ArenaBytes(), 0u);
            }
            if (cached > TVOZLargeMemory::LargeFromBytes + size_t(c.By) * kSize) {
                EXPECT_GT(records.ArenaBytes(), 0u);
            }
            EXPECT_LE(records.ArenaBytes(), 2 * cached + TVOZLargeMemory::LargePageBytes);
            for (int32_t i = count - 1; i >= 0; --i) {
                std::vector<uint8_t> read(kSize);
                ASSERT_TRUE(records.ReadRecord(read.data(), i));
                ASSERT_EQ(read, bytesOf(count, i)) << "record " << i;
            }
        }
    }
}

TEST_F(SpillingTableTest, AProcessKilledInTheMiddleOfASpillLeavesNoFileBehind) {
    const std::string folder = dir.Path("tmp") + "/voz-" + std::to_string(geteuid());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = voztest::ForkOtherProcess();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(ready[0]);
        int rc = 0;
        try {
            rtl::ScopedFreeMemory freeMemory(FreeMemoryFor(5, RecordSizeOfT()));
            CreateTable();
            for (int i = 0;; ++i) {
                if (!Insert(i, "r", 2000, static_cast<uint8_t>(i))) {
                    rc = 3;
                    break;
                }
                if (i == 300 && write(ready[1], "x", 1) != 1) {
                    rc = 4;
                    break;
                }
            }
        } catch (...) {
            rc = 5;
        }
        _exit(rc);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1) << "the child spills";
    close(ready[0]);
    // While it spills: files open, none of them with a name.
    EXPECT_GE(OpenFilesUnder(pid, folder), 2) << "spill file, page file and BLOB store are open";
    EXPECT_TRUE(EntriesBelow(folder).empty());
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child was killed, not ended: status " << status;
    EXPECT_TRUE(EntriesBelow(dir.Path("tmp")).size() <= 1u) << "nothing but the private folder itself";
    EXPECT_TRUE(EntriesBelow(folder).empty());
}

// ---------------------------------------------------------------------------
// The BLOB store

TEST_F(TemporaryTableTest, ABLOBFieldWrittenTwiceKeepsOnlyItsSecondValue) {
    CreateTable();
    Fill(1, "a", 900, 1);
    const int64_t afterFirst = table->BLOBFile()->Size();
    WritePhoto(Photo(700, 2));
    EXPECT_GT(table->BLOBFile()->Size(), afterFirst) << "appended; the first value stays, unreferenced";
    TVOZCursor* c = cursor.get();
    ASSERT_TRUE(table->InsertRecord(c));
    ReadRecNo(1);
    EXPECT_EQ(PhotoInBuffer(), Photo(700, 2));
}

TEST_F(TemporaryTableTest, ATableWithoutBLOBFieldsHasNoBLOBStore) {
    CreateTable(false, true, /*withBlob=*/false);
    EXPECT_EQ(table->BLOBFile(), nullptr);
    EXPECT_EQ(CodeOf([&] { delete table->InternalCreateBlobStream(cursor.get(), true, 1, bomWrite); }), 10140);
    TVOZMemoryStream s;
    s.SetModified(true);
    EXPECT_EQ(CodeOf([&] { table->WriteBLOBFieldToRecordBuffer(cursor.get(), 1, &s); }), 10144);
}

TEST_F(TemporaryTableTest, BLOBValuesCanBeWrittenAfterTheTableIsEmptied) {
    CreateTable();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Insert(i, "r", 500, static_cast<uint8_t>(i)));
    table->EmptyTable(cursor.get());
    EXPECT_EQ(table->InternalGetRecordCount(cursor.get()), 0);
    EXPECT_TRUE(IdsByIndex().empty());
    ASSERT_NE(table->BLOBFile(), nullptr) << "a fresh store";
    EXPECT_EQ(table->BLOBFile()->Size(), 0);
    ASSERT_TRUE(Insert(7, "again", 600, 9));
    ReadRecNo(1);
    EXPECT_EQ(IdInBuffer(), 7);
    EXPECT_EQ(PhotoInBuffer(), Photo(600, 9));
}

TEST_F(TemporaryTableTest, DirectBLOBDataCopiesTheStoredBytes) {
    CreateTable();
    ASSERT_TRUE(Insert(1, "a", 3000, 5));
    ReadRecNo(1);
    TVOZPartialTemporaryBLOBDescriptor descriptor;
    uint8_t* data = nullptr;
    table->GetDirectBlobData(cursor.get(), 2, record.data(), descriptor, data);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(descriptor.UncompressedSize, 3000);
    Fill(2, "b", 0);
    table->SetDirectBlobData(cursor.get(), 2, record.data(), descriptor, data);
    table->FreeDirectBlobData(cursor.get(), 2, record.data(), descriptor, data);
    EXPECT_EQ(data, nullptr);
    TVOZCursor* c = cursor.get();
    ASSERT_TRUE(table->InsertRecord(c));
    ReadRecNo(2);
    EXPECT_EQ(PhotoInBuffer(), Photo(3000, 5));
}

TEST_F(TemporaryTableTest, AStoredValueThatPointsPastTheStoreIsRefused) {
    CreateTable();
    ASSERT_TRUE(Insert(1, "a", 300, 5));
    ReadRecNo(1);
    uint8_t* slot = record.data() + Defs().GetDef(2)->MemoryOffset();
    for (int64_t offset : {int64_t(-1), table->BLOBFile()->Size() + 1, table->BLOBFile()->Size() - 10}) {
        std::memcpy(slot, &offset, sizeof offset);
        const int32_t code = CodeOf([&] { delete table->InternalCreateBlobStream(cursor.get(), false, 2, bomRead); });
        EXPECT_TRUE(code == 10141 || code == 10142) << "offset " << offset << ": " << code;
    }
}

// An emptied table counts its AUTOINC fields from their start again (the
// answer whether it has any is kept between emptyings); a table without
// one has no count to set back.
TEST_F(TemporaryTableTest, AnEmptiedTableCountsItsAutoincFieldsFromTheStart) {
    for (const bool autoinc : {true, false}) {
        SCOPED_TRACE(autoinc ? "an AUTOINC field" : "no AUTOINC field");
        cursor = std::make_unique<FakeCursor>();
        cursor->SetTableName("T");
        cursor->SetSession(&session);
        cursor->AddField("NAME", aftString, 20);
        cursor->AddField("ID", autoinc ? aftAutoInc : aftInteger);
        cursor->Layout();
        table = static_cast<TVOZTemporaryTableData*>(db.CreateTableData(cursor.get()));
        TVOZIndexDefs indexes;
        CreateAndOpen(indexes);
        TVOZBaseFieldManager& fields = *table->FieldManager();
        const std::vector<int64_t> start = fields.LastAutoIncValues();
        for (int32_t round = 0; round < 3; ++round) {
            if (autoinc) {
                for (int32_t i = 0; i <= round; ++i) fields.GetNextAutoincVal(1);
                EXPECT_NE(fields.LastAutoIncValues(), start);
            }
            table->EmptyTable(cursor.get());
            EXPECT_EQ(fields.LastAutoIncValues(), start);
        }
        table->CloseTable(cursor.get());
        table->DeleteTable(cursor.get(), false);
    }
}

}  // namespace
