// The disk table's reads through the record search: in multi-user mode
// each is a shared read that sees what another process committed since the
// last one (records, counters, the temporary indexes and bitmaps dated by
// the table's counter), gives up cleanly when the table cannot be had, and
// numbers the records of a physical bitmap by page and slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "../TempDir.h"
#include "../core/SearchFixture.h"
#include "TableConnectionFixture.h"
#include "engine/storage/core/VOZRecordBitmap.h"
#include "tests/support/EngineErrors.h"

namespace voz_tableconn_test {
namespace {

using voz_search_test::ConjunctFilter;
using voz_test::NativeErrorOf;
using voztest::HoldingChild;
using voztest::RunInChild;

// Names sort against the IDs: NAME order is descending ID order.
std::string NameOf(int32_t Id) {
    char text[16];
    std::snprintf(text, sizeof text, "k%06d", 500000 - Id);
    return text;
}

std::vector<int32_t> Range(int32_t From, int32_t To) {
    std::vector<int32_t> v(static_cast<size_t>(To - From + 1));
    std::iota(v.begin(), v.end(), From);
    return v;
}

class DiskTableSharedReadTest : public ::testing::Test {
protected:
    void CreateFile() {
        TVOZDiskDatabaseData creator;
        creator.SetDatabaseName(path);
        creator.SetMaxSessionCount(8);
        creator.CreateDatabase();
    }

    voztest::TempFolder dir;
    std::u16string path = dir.WidePath("db.voz");
    ShortSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard{sleeper};
};

TEST_F(DiskTableSharedReadTest, ReadsSeeWhatAnotherProcessCommittedSinceTheLastRead) {
    CreateFile();
    TableConnection a(path, true);
    a.CreateTable();
    a.OpenTable();
    for (int32_t id = 1; id <= 10; ++id) ASSERT_TRUE(a.Insert(id, NameOf(id)));
    const int32_t pk = a.IndexID("PK_T");
    // A temporary index and a range's bitmap, both made before the change.
    const int32_t byName = a.table->IndexManager()->CreateTemporaryIndex(a.cursor.get(), {"NAME"}, {"ASC"}, {"CASE"});
    std::vector<uint8_t> low(a.record.size()), high(a.record.size());
    a.Fill(low.data(), 1, "");
    a.Fill(high.data(), 100, "");
    EXPECT_EQ(a.Ids(pk), Range(1, 10));
    a.cursor->ApplyRange(low.data(), high.data(), 1, 1, false, false);
    EXPECT_EQ(a.table->GetRecordCount(a.cursor.get()), 10);

    // Another process adds 11 to 15 inside the range and 0 before it.
    ASSERT_EQ(RunInChild([&] {
                  TableConnection b(path, true);
                  b.OpenTable();
                  for (int32_t id : {11, 12, 13, 14, 15, 0})
                      if (!b.Insert(id, NameOf(id))) return 1;
                  return 0;
              }),
              0);

    EXPECT_EQ(a.table->GetRecordCount(a.cursor.get()), 15) << "the range's bitmap is out of date";
    a.cursor->ResetRange();
    EXPECT_EQ(a.table->GetRecordCount(a.cursor.get()), 16);
    EXPECT_EQ(a.Ids(pk), Range(0, 15));
    std::vector<int32_t> descending = Range(0, 15);
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(a.Ids(byName), descending) << "the temporary index was not brought up to date";

    // A key search, record numbers in index order.
    a.UseIndex(pk);
    a.SetKey(13);
    ASSERT_TRUE(a.table->FindKey(a.cursor.get(), scEqual));
    ASSERT_EQ(a.table->GetRecordBuffer(a.cursor.get(), grmCurrent), grrOK);
    EXPECT_EQ(a.IdIn(a.record.data()), 13);
    EXPECT_EQ(a.table->GetRecNo(a.cursor.get()), 14);
    a.table->SetRecNo(a.cursor.get(), 1);
    ASSERT_EQ(a.table->GetRecordBuffer(a.cursor.get(), grmCurrent), grrOK);
    EXPECT_EQ(a.IdIn(a.record.data()), 0);

    // Physical order: the other process's last record is the last one.
    a.UseIndex(-1);
    a.table->SetRecNo(a.cursor.get(), 16);
    ASSERT_EQ(a.table->GetRecordBuffer(a.cursor.get(), grmCurrent), grrOK);
    EXPECT_EQ(a.IdIn(a.record.data()), 0);
    EXPECT_EQ(a.table->GetRecNo(a.cursor.get()), 16);

    // Locate reads the record it finds.
    ConjunctFilter twelve(a.Defs());
    twelve.Add(0, scEqual, 12);
    ASSERT_TRUE(a.table->Locate(a.cursor.get(), &twelve));
    EXPECT_EQ(a.IdIn(a.record.data()), 12);

    // A walk in index order that another process's change interrupts goes
    // on from where it stood.
    a.UseIndex(pk);
    ASSERT_EQ(a.table->GetRecordBuffer(a.cursor.get(), grmNext), grrOK);
    ASSERT_EQ(a.table->GetRecordBuffer(a.cursor.get(), grmNext), grrOK);
    ASSERT_EQ(a.IdIn(a.record.data()), 1);
    ASSERT_EQ(RunInChild([&] {
                  TableConnection b(path, true);
                  b.OpenTable();
                  return b.Insert(2000, NameOf(2000)) && b.Insert(-5, NameOf(-5)) ? 0 : 1;
              }),
              0);
    std::vector<int32_t> rest;
    while (a.table->GetRecordBuffer(a.cursor.get(), grmNext) == grrOK) rest.push_back(a.IdIn(a.record.data()));
    std::vector<int32_t> expected = Range(2, 15);
    expected.push_back(2000);
    EXPECT_EQ(rest, expected);
    EXPECT_EQ(a.table->GetRecordCount(a.cursor.get()), 18);
    a.CheckIntegrity();
}

// A read that cannot have the table's shared lock: another process holds
// the writers' lock.
struct Refusal {
    const char* Name;
    int32_t Code;  // 0: the read answers grrError instead
    std::function<void(TableConnection&)> Read;
};

TEST_F(DiskTableSharedReadTest, AReadThatCannotHaveTheTableIsRefusedAndLeavesNoLockBehind) {
    CreateFile();
    TableConnection a(path, true);
    a.CreateTable();
    a.OpenTable();
    for (int32_t id = 1; id <= 3; ++id) ASSERT_TRUE(a.Insert(id, NameOf(id)));
    const int32_t pk = a.IndexID("PK_T");
    a.UseIndex(pk);
    ASSERT_EQ(a.table->GetRecordBuffer(a.cursor.get(), grmNext), grrOK);
    const TVOZPageItemID standing = a.cursor->CurrentRecordID;
    const int32_t locksHeld = a.db.TableLockManager()->SessionLocks(a.SessionID()).Count();

    HoldingChild writer([&] {
        auto* b = new TableConnection(path, true);  // kept with its locks until the child ends
        b->OpenTable();
        return b->table->LockTable(b->SessionID(), ltRW, 1, 0, true) ? 0 : 1;
    });
    ASSERT_TRUE(writer.Ready());

    ConjunctFilter two(a.Defs());
    two.Add(0, scEqual, 2);
    const std::vector<Refusal> cases = {
        {"GetRecordBuffer", 0,
         [](TableConnection& c) { EXPECT_EQ(c.table->GetRecordBuffer(c.cursor.get(), grmNext), grrError); }},
        {"Locate", 20214, [&](TableConnection& c) { c.table->Locate(c.cursor.get(), &two); }},
        {"FindKey", 20215,
         [](TableConnection& c) {
             c.SetKey(2);
             c.table->FindKey(c.cursor.get(), scEqual);
         }},
        {"SetRecNo", 20216, [](TableConnection& c) { c.table->SetRecNo(c.cursor.get(), 2); }},
        {"GetRecNo", 20217, [](TableConnection& c) { c.table->GetRecNo(c.cursor.get()); }},
        {"GetRecordCount", 20218, [](TableConnection& c) { c.table->GetRecordCount(c.cursor.get()); }},
        {"InternalSetRecNo", 20219, [](TableConnection& c) { c.table->InternalSetRecNo(c.cursor.get(), 2); }},
        {"InternalGetRecNo", 20220, [](TableConnection& c) { c.table->InternalGetRecNo(c.cursor.get()); }},
    };
    {
        rtl::RecordingSleeper counted;
        rtl::ScopedSleeper countedGuard(counted);
        TVOZLockRetriesCeiling ceiling(3);
        for (const Refusal& r : cases) {
            SCOPED_TRACE(r.Name);
            const size_t pausesBefore = counted.Pauses.size();
            if (r.Code == 0)
                r.Read(a);
            else
                EXPECT_EQ(NativeErrorOf([&] { r.Read(a); }), r.Code);
            EXPECT_GT(counted.Pauses.size(), pausesBefore) << "gave up without retrying";
            EXPECT_EQ(a.cursor->CurrentRecordID.PageNo, standing.PageNo);
            EXPECT_EQ(a.cursor->CurrentRecordID.PageItemNo, standing.PageItemNo);
            EXPECT_EQ(a.db.TableLockManager()->SessionLocks(a.SessionID()).Count(), locksHeld);
        }
    }
    EXPECT_EQ(writer.Finish(), 0);
    // The writer gone, the same reads go through.
    EXPECT_EQ(a.table->GetRecordBuffer(a.cursor.get(), grmNext), grrOK);
    EXPECT_EQ(a.IdIn(a.record.data()), 2);
    EXPECT_EQ(a.table->GetRecordCount(a.cursor.get()), 3);
    EXPECT_EQ(a.db.TableLockManager()->SessionLocks(a.SessionID()).Count(), locksHeld);
}

// Bit numbers of a physical bitmap are PageNo x N + slot: record numbers,
// steps and counts of a filtered view in physical order follow the records
// over several pages with free slots among them.
TEST_F(DiskTableSharedReadTest, APhysicalBitmapNumbersTheRecordsByPageAndSlot) {
    CreateFile();
    TableConnection a(path, false);
    a.CreateTable();
    a.OpenTable();
    EXPECT_EQ(a.table->GetBitmapRecordCount(a.SessionID()), 1) << "a table without record pages";
    const int32_t pk = a.IndexID("PK_T");
    a.session.StartTransaction();
    for (int32_t id = 1; id <= 400; ++id) ASSERT_TRUE(a.Insert(id, NameOf(id)));
    for (int32_t id = 7; id <= 400; id += 7) {
        a.UseIndex(pk);
        a.SetKey(id);
        ASSERT_TRUE(a.table->FindKey(a.cursor.get(), scEqual));
        ASSERT_EQ(a.table->GetRecordBuffer(a.cursor.get(), grmCurrent), grrOK);
        ASSERT_TRUE(a.table->DeleteRecord(a.cursor.get()));
    }
    a.session.Commit(false);

    // Physical order with the record ids, unfiltered.
    a.UseIndex(-1);
    std::vector<int32_t> physical;
    std::vector<TVOZPageItemID> ids;
    while (a.table->GetRecordBuffer(a.cursor.get(), grmNext) == grrOK) {
        physical.push_back(a.IdIn(a.record.data()));
        ids.push_back(a.cursor->CurrentRecordID);
    }
    ASSERT_EQ(physical.size(), 400u - 400 / 7);
    std::set<int32_t> pages;
    for (const TVOZPageItemID& id : ids) {
        pages.insert(id.PageNo);
        const int64_t bit = a.table->GetBitmapRecNoByRecordID(id);
        const TVOZPageItemID back = a.table->GetRecordIDByBitmapRecNo(bit);
        EXPECT_EQ(back.PageNo, id.PageNo);
        EXPECT_EQ(back.PageItemNo, id.PageItemNo);
        EXPECT_LT(bit, a.table->GetBitmapRecordCount(a.SessionID()));
    }
    ASSERT_GE(pages.size(), 3u) << "the records should span several pages";

    ConjunctFilter from50(a.Defs());
    from50.Add(0, scGreaterEqual, 50);
    std::vector<int32_t> expected;
    for (int32_t id : physical)
        if (id >= 50) expected.push_back(id);
    a.cursor->SetSQLFilterExpression(&from50);
    a.UseIndex(-1);
    EXPECT_EQ(a.table->GetRecordCount(a.cursor.get()), static_cast<int64_t>(expected.size()));
    for (size_t k = 1; k <= expected.size(); k += 13) {
        a.table->SetRecNo(a.cursor.get(), static_cast<int64_t>(k));
        ASSERT_EQ(a.table->GetRecordBuffer(a.cursor.get(), grmCurrent), grrOK);
        EXPECT_EQ(a.IdIn(a.record.data()), expected[k - 1]) << "record number " << k;
        EXPECT_EQ(a.table->GetRecNo(a.cursor.get()), static_cast<int64_t>(k));
    }
    a.UseIndex(-1);
    std::vector<int32_t> forward;
    while (a.table->GetRecordBuffer(a.cursor.get(), grmNext) == grrOK) forward.push_back(a.IdIn(a.record.data()));
    EXPECT_EQ(forward, expected);
    a.cursor->FirstPosition = false;
    a.cursor->LastPosition = true;
    std::vector<int32_t> backward;
    while (a.table->GetRecordBuffer(a.cursor.get(), grmPrior) == grrOK) backward.push_back(a.IdIn(a.record.data()));
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, expected);
    a.cursor->SetSQLFilterExpression(nullptr);
}

}  // namespace
}  // namespace voz_tableconn_test
