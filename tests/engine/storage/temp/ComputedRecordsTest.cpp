// A temporary table's records made when read: they read as stored records
// would, by number, by step either way and ahead of a walk; a table takes
// them only while it is empty and its records can hold them; a record
// added after them stores them first (also where the cache spills), and
// what was read ahead of them, with the table's lock or without it, is
// never served after that.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/core/VOZReadAhead.h"
#include "engine/storage/temp/VOZComputedRecords.h"
#include "engine/storage/temp/VOZTemporaryRecordManager.h"
#include "platform/rtl/SysMemory.h"
#include "platform/rtl/TempFiles.h"
#include "tests/engine/storage/TempDir.h"
#include "tests/engine/storage/temp/TemporaryTableFixture.h"

using namespace voz;

namespace {

constexpr int32_t kSize = 11;

// Record n's bytes, in every copy.
std::vector<uint8_t> BytesOf(int64_t No, size_t Bytes = kSize) {
    std::vector<uint8_t> record(Bytes);
    for (size_t j = 0; j < Bytes; ++j) record[j] = static_cast<uint8_t>(No * 7 + int64_t(j) * 13 + 1);
    return record;
}

class NumberedRecords final : public TVOZComputedRecords {
public:
    NumberedRecords(int64_t Count, size_t Least = kSize) : FCount(Count), FLeast(Least) {}
    int64_t Count() const override { return FCount; }
    size_t LeastBytes() const override { return FLeast; }
    void Compose(int64_t First, int64_t Count, uint8_t* To, size_t Stride, size_t Bytes) const override {
        EXPECT_GE(Bytes, FLeast);
        EXPECT_LE(First + Count, FCount);
        for (int64_t n = 0; n < Count; ++n) std::memcpy(To + n * Stride, BytesOf(First + n, Bytes).data(), Bytes);
    }

private:
    int64_t FCount;
    size_t FLeast;
};

std::vector<uint8_t> Read(TVOZTemporaryRecordManager& Records, int64_t No) {
    std::vector<uint8_t> record(kSize);
    EXPECT_TRUE(Records.ReadRecord(record.data(), No));
    return record;
}

// The records met stepping from one end to the other.
std::vector<std::vector<uint8_t>> Walk(TVOZTemporaryRecordManager& Records, TVOZGetRecordMode Mode) {
    std::vector<std::vector<uint8_t>> met;
    std::vector<uint8_t> buffer(kSize);
    TVOZNavigationInfo nav{};
    nav.RecordBuffer = buffer.data();
    nav.GetRecordMode = Mode;
    (Mode == grmNext ? nav.FirstPosition : nav.LastPosition) = true;
    for (;;) {
        Records.GetRecordBuffer(0, nav);
        if (nav.GetRecordResult != grrOK) break;
        met.push_back(buffer);
    }
    return met;
}

std::unique_ptr<TVOZComputedRecords> Made(int64_t Count, size_t Least = kSize) {
    return std::make_unique<NumberedRecords>(Count, Least);
}

}  // namespace

TEST(ComputedRecords, ReadAsStoredRecordsWould) {
    constexpr int64_t kCount = 150;
    TVOZTemporaryRecordManager records(kSize, 3, 100, true);
    const int32_t stateBefore = records.TableState();
    std::unique_ptr<TVOZComputedRecords> made = Made(kCount);
    TVOZPageItemID last{};
    ASSERT_TRUE(records.TakeComputed(made, last));
    EXPECT_FALSE(made);
    EXPECT_TRUE(records.RecordsComputed());
    EXPECT_EQ(records.RecordCount(), kCount);
    EXPECT_EQ(TVOZTemporaryRecordManager::RecordNoOf(last), kCount - 1);
    EXPECT_NE(records.TableState(), stateBefore);

    for (int64_t n : {int64_t(0), int64_t(1), int64_t(99), kCount - 1}) EXPECT_EQ(Read(records, n), BytesOf(n)) << n;
    EXPECT_THROW(Read(records, kCount), EVOZException);
    const auto forwards = Walk(records, grmNext);
    const auto backwards = Walk(records, grmPrior);
    ASSERT_EQ(forwards.size(), size_t(kCount));
    ASSERT_EQ(backwards.size(), size_t(kCount));
    for (int64_t n = 0; n < kCount; ++n) {
        EXPECT_EQ(forwards[size_t(n)], BytesOf(n));
        EXPECT_EQ(backwards[size_t(kCount - 1 - n)], BytesOf(n));
    }

    // Ahead of a walk: copies made for the reader, up to the most a fill
    // takes, and none where too few are left.
    TVOZReadAhead ahead;
    ASSERT_TRUE(records.FillReadAhead(0, TVOZTemporaryRecordManager::RecordIDOf(5), ahead));
    EXPECT_FALSE(ahead.RecordsLent());
    int64_t n = 6;
    for (; ahead.HasNext(); ++n, ahead.Advance()) {
        ASSERT_TRUE(records.ReadAheadCurrent(0, ahead));
        ASSERT_EQ(TVOZTemporaryRecordManager::RecordNoOf(ahead.NextID()), n);
        ASSERT_EQ(std::vector<uint8_t>(ahead.NextRecord(), ahead.NextRecord() + kSize), BytesOf(n));
    }
    EXPECT_EQ(n, 6 + TVOZTemporaryRecordManager::ReadAheadRecords);
    TVOZReadAhead few;
    EXPECT_FALSE(records.FillReadAhead(
        0, TVOZTemporaryRecordManager::RecordIDOf(kCount - TVOZTemporaryRecordManager::ReadAheadLeast), few));

    // Taken only by an empty table whose records hold them.
    std::unique_ptr<TVOZComputedRecords> more = Made(3);
    EXPECT_FALSE(records.TakeComputed(more, last));
    EXPECT_TRUE(more);
    TVOZTemporaryRecordManager other(kSize, 3, 100, true);
    std::unique_ptr<TVOZComputedRecords> wide = Made(3, kSize + 1);
    EXPECT_FALSE(other.TakeComputed(wide, last));
    EXPECT_TRUE(wide);
    TVOZPageItemID id;
    ASSERT_TRUE(other.AddRecord(0, BytesOf(0).data(), id));
    EXPECT_FALSE(other.TakeComputed(more, last));

    // Emptied, the table holds nothing and takes records again.
    records.Empty(0);
    EXPECT_FALSE(records.RecordsComputed());
    EXPECT_EQ(records.RecordCount(), 0);
    EXPECT_TRUE(Walk(records, grmNext).empty());
    ASSERT_TRUE(records.TakeComputed(more, last));
    EXPECT_EQ(Read(records, 2), BytesOf(2));
}

// A record added, or a batch, after computed records stores them first, in
// the cache and past it in the spill file alike; the last one taken back
// leaves those before it. Nothing read ahead before is served after.
TEST(ComputedRecords, ChangesAfterThemStoreThemFirst) {
    constexpr int64_t kCount = 300;
    struct Case {
        const char* What;
        bool Spills;
        bool Batch;
    };
    for (const Case& c : {Case{"one record, all cached", false, false}, Case{"a batch, all cached", false, true},
                          Case{"one record, spilling", true, false}}) {
        SCOPED_TRACE(c.What);
        // Room for 120 records in the cache where it spills, into a file of
        // the test's own folder.
        voztest::TempFolder dir;
        std::filesystem::create_directories(dir.Path("tmp"));
        rtl::ScopedTemporaryBase temporaryBase{dir.Path("tmp")};
        rtl::ScopedFreeMemory freeMemory(int64_t(120) * kSize * 10 + 9);
        TVOZTemporaryRecordManager records(kSize, 7, 50, !c.Spills);
        std::unique_ptr<TVOZComputedRecords> made = Made(kCount);
        TVOZPageItemID id;
        ASSERT_TRUE(records.TakeComputed(made, id));
        TVOZReadAhead ahead;
        ASSERT_TRUE(records.FillReadAhead(0, TVOZTemporaryRecordManager::RecordIDOf(10), ahead));
        const std::vector<uint8_t> added = BytesOf(1000);
        if (c.Batch) {
            std::vector<uint8_t> two(added);
            two.insert(two.end(), added.begin(), added.end());
            ASSERT_TRUE(records.AddRecords(0, two.data(), kSize, 2, id));
        } else {
            ASSERT_TRUE(records.AddRecord(0, added.data(), id));
        }
        EXPECT_FALSE(records.RecordsComputed());
        EXPECT_FALSE(records.ReadAheadCurrent(0, ahead));
        const int64_t total = kCount + (c.Batch ? 2 : 1);
        ASSERT_EQ(records.RecordCount(), total);
        EXPECT_EQ(TVOZTemporaryRecordManager::RecordNoOf(id), total - 1);
        EXPECT_EQ(records.CachedRecordCount() < total, c.Spills);
        const auto all = Walk(records, grmNext);
        ASSERT_EQ(all.size(), size_t(total));
        for (int64_t n = 0; n < kCount; ++n) ASSERT_EQ(all[size_t(n)], BytesOf(n)) << n;
        EXPECT_EQ(all.back(), added);
    }

    TVOZTemporaryRecordManager records(kSize, 3, 100, true);
    std::unique_ptr<TVOZComputedRecords> made = Made(5);
    TVOZPageItemID id;
    ASSERT_TRUE(records.TakeComputed(made, id));
    TVOZReadAhead ahead;
    ASSERT_TRUE(records.FillReadAhead(0, TVOZTemporaryRecordManager::RecordIDOf(0), ahead));
    records.RemoveLastRecord();
    EXPECT_FALSE(records.ReadAheadCurrent(0, ahead));
    EXPECT_EQ(records.RecordCount(), 4);
    const auto left = Walk(records, grmPrior);
    ASSERT_EQ(left.size(), size_t(4));
    EXPECT_EQ(left.front(), BytesOf(3));
}

namespace {

// Whole records made beforehand, served as made when read.
class GivenRecords final : public TVOZComputedRecords {
public:
    GivenRecords(std::vector<std::vector<uint8_t>> Records, size_t Least)
        : FRecords(std::move(Records)), FLeast(Least) {}
    int64_t Count() const override { return static_cast<int64_t>(FRecords.size()); }
    size_t LeastBytes() const override { return FLeast; }
    void Compose(int64_t First, int64_t Count, uint8_t* To, size_t Stride, size_t Bytes) const override {
        for (int64_t n = 0; n < Count; ++n) std::memcpy(To + n * Stride, FRecords[size_t(First + n)].data(), Bytes);
    }

private:
    std::vector<std::vector<uint8_t>> FRecords;
    size_t FLeast;
};

class ComputedRecordsTable : public voz_temp_test::TemporaryTableTest {};

}  // namespace

// A walk's step copies the records after it for the cursor, which serves
// its next steps from the copies without the table's lock while the
// table's records stand; once they change (a record added after them, the
// table emptied and given others, the last one taken back and another put
// in its place) no copy is served any more, and the walk reads what the
// table holds.
TEST_F(ComputedRecordsTable, CopiesAreNeverServedAfterAChange) {
    constexpr int32_t kRecords = 40;
    const auto give = [&](int32_t FirstId) {
        std::vector<std::vector<uint8_t>> made;
        for (int32_t i = 0; i < kRecords; ++i) {
            Fill(FirstId + i, "c", 0);
            made.push_back(record);
        }
        std::unique_ptr<TVOZComputedRecords> records =
            std::make_unique<GivenRecords>(std::move(made), static_cast<size_t>(Records().RecordBufferSize()));
        ASSERT_TRUE(table->AppendComputed(cursor.get(), records));
        ASSERT_TRUE(Records().RecordsComputed());
    };
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a record added after them", [&] { ASSERT_TRUE(Insert(300)); }},
        {"emptied and given others", [&] {
             Records().Empty(0);
             give(500);
         }},
        {"the last one taken back and another put in its place", [&] {
             Records().RemoveLastRecord();
             ASSERT_TRUE(Insert(999));
         }},
        {"nothing", [] {}},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        CreateTable(false, false, false);
        give(100);
        // Taken only while the table is empty.
        std::unique_ptr<TVOZComputedRecords> more = std::make_unique<GivenRecords>(
            std::vector<std::vector<uint8_t>>{}, static_cast<size_t>(Records().RecordBufferSize()));
        EXPECT_FALSE(table->AppendComputed(cursor.get(), more));
        cursor->FirstPosition = true;
        ASSERT_EQ(table->GetRecordBuffer(cursor.get(), grmNext), grrOK);
        ASSERT_EQ(IdInBuffer(), 100);
        TVOZReadAhead ahead;
        {
            TVOZTableDataLock lock(*table);
            table->FillReadAhead(cursor.get(), ahead);
            ASSERT_TRUE(ahead.HasNext() && !ahead.RecordsLent());
            table->CopyLentReadAhead(ahead);
        }
        ASSERT_TRUE(ahead.StampMirror());
        ASSERT_TRUE(table->TakeCopiedReadAhead(cursor.get(), ahead));
        ASSERT_EQ(IdInBuffer(), 101);
        // The change made through this cursor, which then stands where it
        // stood.
        const TVOZPageItemID standing = cursor->CurrentRecordID;
        change();
        cursor->CurrentRecordID = standing;
        cursor->FirstPosition = cursor->LastPosition = false;
        ExpectWalkOnAsRead(ahead, 2, std::string(what) == "nothing");
        table->CloseTable(cursor.get());
        table->DeleteTable(cursor.get(), false);
    }
}
