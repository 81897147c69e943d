// A table's counters inside a transaction of a single-user file: kept in
// memory and stored by the commit, dropped by a roll-back, written before
// the table files go, and right whichever way the session's pages are
// settled: through the session, or by the page manager directly.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/VOZDiskEngine.h"
#include "engine/storage/VOZDiskTable.h"
#include "tests/engine/storage/TempDir.h"
#include "tests/engine/storage/cursor/LocalDiskFixture.h"

using namespace voz;
using namespace voz_local_test;

namespace {

// A writer that notes what the registry asks of it.
class NotingWriter : public TVOZCommitWrite {
public:
    void WriteAtCommit(int32_t SessionID) override {
        if (FailNext) {
            FailNext = false;
            throw std::runtime_error("write refused");
        }
        log.push_back("write " + std::to_string(SessionID));
    }
    void DropAtCancel(int32_t SessionID) noexcept override { log.push_back("drop " + std::to_string(SessionID)); }
    bool FailNext = false;
    std::vector<std::string> log;
};

TEST(CommitWrites, EachSessionsWritersWriteOnceAtItsCommitOrDropAtItsCancel) {
    TVOZCommitWrites writes;
    NotingWriter a, b;
    const uint64_t a1 = writes.Keep(1, &a);
    const uint64_t b1 = writes.Keep(1, &b);
    const uint64_t a2 = writes.Keep(2, &a);
    EXPECT_TRUE(writes.Holds(1, &a, a1));
    EXPECT_FALSE(writes.Holds(1, &a, b1)) << "a stamp names one registration";
    EXPECT_FALSE(writes.Holds(2, &b, a2));

    // A write that fails keeps its registration for the commit's next try.
    a.FailNext = true;
    EXPECT_THROW(writes.WriteAll(1), std::runtime_error);
    EXPECT_TRUE(writes.Holds(1, &a, a1));
    writes.WriteAll(1);
    EXPECT_EQ(a.log, (std::vector<std::string>{"write 1"}));
    EXPECT_EQ(b.log, (std::vector<std::string>{"write 1"}));
    EXPECT_FALSE(writes.Holds(1, &a, a1));
    EXPECT_FALSE(writes.Holds(1, &b, b1));
    writes.WriteAll(1);
    EXPECT_EQ(a.log.size(), 1u) << "written once";

    writes.DropAll(2);
    EXPECT_EQ(a.log.back(), "drop 2");
    EXPECT_FALSE(writes.Holds(2, &a, a2));
    // A new registration never takes an old stamp.
    const uint64_t again = writes.Keep(2, &a);
    EXPECT_NE(again, a2);
    writes.Forget(2, &a);
    EXPECT_TRUE(writes.Empty());

    // A manager that goes drops what no commit took.
    {
        TVOZCommitWrites gone;
        gone.Keep(3, &b);
    }
    EXPECT_EQ(b.log.back(), "drop 3");
}

class CountersAtCommit : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.Path("c.voz");
        CreateDatabaseFile(path);
        a = Connected(path);
        CreateTableT(*a);
    }

    static TVOZDiskTableData& TableOf(TableCursor& t) {
        auto* table = dynamic_cast<TVOZDiskTableData*>(t.C.TableData());
        if (!table) throw std::logic_error("not a disk table");
        return *table;
    }
    static TVOZDiskPageManager& PagesOf(TableCursor& t) {
        return *static_cast<TVOZDiskPageManager*>(TableOf(t).PageManager());
    }

    // The ids of T in key order and its count, read through a fresh open of
    // the file once every session here has let it go.
    std::vector<int32_t> StoredIds(int64_t& Count) {
        a.reset();
        auto s = Connected(path);
        TableCursor t(*s, "T", "PK_T");
        std::vector<int32_t> ids;
        while (t.Next() == grrOK) ids.push_back(t.Id());
        Count = t.C.GetRecordCount();
        return ids;
    }

    voztest::TempFolder dir;
    std::string path;
    std::unique_ptr<TVOZLocalSession> a;
};

TEST_F(CountersAtCommit, ATransactionsCountersAreKeptInMemoryAndStoredByItsCommit) {
    {
        TableCursor t(*a);
        ASSERT_EQ(t.Insert(1, "a", 0), 0);
        const int32_t session = a->SessionID();
        EXPECT_FALSE(TableOf(t).CountersKeptForCommit(session)) << "outside a transaction they are written";
        a->StartTransaction();
        for (int32_t id = 2; id <= 40; ++id) ASSERT_EQ(t.Insert(id, "n", id % 3 ? 0 : 700), 0);
        t.First();
        ASSERT_EQ(t.Next(), grrOK);
        ASSERT_EQ(t.Delete(), 0);
        EXPECT_TRUE(TableOf(t).CountersKeptForCommit(session));
        EXPECT_EQ(t.C.GetRecordCount(), 39);
        a->Commit(false);
        EXPECT_FALSE(TableOf(t).CountersKeptForCommit(session));
        EXPECT_EQ(t.C.GetRecordCount(), 39);
        // Another process sees what was committed, counters included.
        auto other = Connected(path);
        TableCursor u(*other);
        EXPECT_EQ(u.C.GetRecordCount(), 39);
    }
    int64_t count = 0;
    const std::vector<int32_t> ids = StoredIds(count);
    EXPECT_EQ(count, 39);
    ASSERT_EQ(ids.size(), 39u);
    EXPECT_EQ(ids.front(), 2);
}

TEST_F(CountersAtCommit, ARollbackDropsTheKeptCountersAndTheStoredOnesCountAgain) {
    {
        TableCursor t(*a);
        for (int32_t id = 1; id <= 2; ++id) ASSERT_EQ(t.Insert(id, "a", 0), 0);
        a->StartTransaction();
        for (int32_t id = 3; id <= 9; ++id) ASSERT_EQ(t.Insert(id, "b", 0), 0);
        EXPECT_EQ(t.C.GetRecordCount(), 9);
        a->Rollback();
        EXPECT_FALSE(TableOf(t).CountersKeptForCommit(a->SessionID()));
        EXPECT_EQ(t.C.GetRecordCount(), 2);
        a->StartTransaction();
        ASSERT_EQ(t.Insert(10, "c", 0), 0);
        a->Commit(false);
    }
    int64_t count = 0;
    EXPECT_EQ(StoredIds(count), (std::vector<int32_t>{1, 2, 10}));
    EXPECT_EQ(count, 3);
}

// The session's pages settled behind the table's back, by the page manager
// itself: its commit still stores the kept counters, its roll-back still
// drops them, and the table's next change counts from the stored ones.
TEST_F(CountersAtCommit, ThePageManagersOwnCommitAndRollbackSettleTheKeptCounters) {
    {
        TableCursor t(*a);
        const int32_t session = a->SessionID();
        a->StartTransaction();
        for (int32_t id = 1; id <= 5; ++id) ASSERT_EQ(t.Insert(id, "a", 0), 0);
        PagesOf(t).ApplyChanges(session);
        EXPECT_FALSE(TableOf(t).CountersKeptForCommit(session));
        EXPECT_EQ(t.C.GetRecordCount(), 5);
        for (int32_t id = 6; id <= 8; ++id) ASSERT_EQ(t.Insert(id, "b", 0), 0);
        EXPECT_TRUE(TableOf(t).CountersKeptForCommit(session));
        PagesOf(t).CancelChanges(session);
        EXPECT_FALSE(TableOf(t).CountersKeptForCommit(session));
        ASSERT_EQ(t.Insert(9, "c", 0), 0);
        EXPECT_EQ(t.C.GetRecordCount(), 6) << "counted from the stored counters, not the dropped ones";
        a->Commit(false);
    }
    int64_t count = 0;
    EXPECT_EQ(StoredIds(count), (std::vector<int32_t>{1, 2, 3, 4, 5, 9}));
    EXPECT_EQ(count, 6);
}

// The table's files go while its counters are kept (its last cursor
// closes beside a second session, so the table is not kept loaded): they
// are written into the session's pages first, and the commit stores them.
TEST_F(CountersAtCommit, CountersKeptWhenTheTableFilesGoAreWrittenForTheCommit) {
    auto b = Connected(path);
    a->StartTransaction();
    {
        TableCursor t(*a);
        for (int32_t id = 1; id <= 6; ++id) ASSERT_EQ(t.Insert(id, "a", 0), 0);
        EXPECT_TRUE(TableOf(t).CountersKeptForCommit(a->SessionID()));
    }
    {
        TableCursor t(*a);
        EXPECT_EQ(t.C.GetRecordCount(), 6);
        ASSERT_EQ(t.Insert(7, "b", 0), 0);
    }
    a->Commit(false);
    b.reset();
    int64_t count = 0;
    EXPECT_EQ(StoredIds(count).size(), 7u);
    EXPECT_EQ(count, 7);
}

// Emptying the table stores its counters at once: counters kept from the
// inserts before must not overwrite them at the commit.
TEST_F(CountersAtCommit, EmptyingTheTableInATransactionCommitsItsEmptyCounters) {
    a->StartTransaction();
    {
        TableCursor t(*a);
        for (int32_t id = 1; id <= 4; ++id) ASSERT_EQ(t.Insert(id, "a", 0), 0);
    }
    {
        TVOZLocalCursor c;
        c.SetSession(a.get());
        c.SetTableName("T");
        c.EmptyTable();
    }
    {
        TableCursor t(*a);
        EXPECT_FALSE(TableOf(t).CountersKeptForCommit(a->SessionID()));
        EXPECT_EQ(t.C.GetRecordCount(), 0);
    }
    a->Commit(false);
    int64_t count = 0;
    EXPECT_TRUE(StoredIds(count).empty());
    EXPECT_EQ(count, 0);
}

}  // namespace
