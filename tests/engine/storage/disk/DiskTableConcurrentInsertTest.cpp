// Two processes on one multi-user database file inserting into one table at
// the same time, each row in small transactions: afterwards every row is
// there once, the indexes and the record page index pass their checks, and
// no process waited for ever (the parent gives them a deadline and kills
// them past it).
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "../TempDir.h"
#include "TableConnectionFixture.h"

namespace voz_tableconn_test {
namespace {

constexpr int32_t kRowsPerProcess = 2000;
constexpr int32_t kRowsPerTransaction = 25;

// The two writers' keys interleave, so that both keep changing the same
// index pages: process p inserts the IDs p + 1, p + 3, p + 5, ...
int32_t IdOf(int32_t Process, int32_t Row) { return 2 * Row + Process + 1; }

TEST(DiskTableConcurrentInsertTest, TwoProcessesInsertingAtOnceLoseNothing) {
    voztest::TempFolder dir;
    const std::u16string path = dir.WidePath("db.voz");
    ShortSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard(sleeper);
    {
        TVOZDiskDatabaseData creator;
        creator.SetDatabaseName(path);
        creator.SetMaxSessionCount(8);
        creator.CreateDatabase();
        TableConnection a(path, true);
        a.CreateTable();
    }

    // Both start together once both are connected, so that their inserts
    // overlap.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    Children children;
    for (int32_t p = 0; p < 2; ++p) {
        children.Start([&, p] {
            close(ready[0]);
            close(go[1]);
            TableConnection c(path, true);
            c.OpenTable();
            char b = 1;
            if (write(ready[1], &b, 1) != 1 || read(go[0], &b, 1) != 1) return 10;
            for (int32_t row = 0; row < kRowsPerProcess;) {
                c.session.StartTransaction();
                for (int32_t i = 0; i < kRowsPerTransaction; ++i, ++row) {
                    const int32_t id = IdOf(p, row);
                    if (!c.Insert(id, "p" + std::to_string(p) + "-" + std::to_string(100000 - id))) {
                        c.session.Rollback();
                        return 1;
                    }
                }
                c.session.Commit(false);
                // Room for the other writer between two transactions.
                const timespec t{0, 500000L};
                nanosleep(&t, nullptr);
            }
            c.Close();
            return 0;
        });
    }
    close(ready[1]);
    close(go[0]);
    char b = 0;
    for (int i = 0; i < 2; ++i) ASSERT_EQ(read(ready[0], &b, 1), 1) << "a writer did not connect";
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    close(go[1]);
    close(ready[0]);

    const std::vector<int> status = children.Wait(300);
    ASSERT_FALSE(children.timedOut) << "a writer waited for ever";
    ASSERT_EQ(status, (std::vector<int>{0, 0}));

    TableConnection a(path, true);
    a.OpenTable();
    EXPECT_EQ(a.table->GetRecordCount(a.cursor.get()), 2 * kRowsPerProcess);
    std::vector<int32_t> all(2 * kRowsPerProcess);
    std::iota(all.begin(), all.end(), 1);
    EXPECT_EQ(a.Ids(a.IndexID("PK_T")), all);
    // NAME order: process 0's rows, then process 1's, each by falling ID.
    std::vector<int32_t> byName;
    for (int32_t p = 0; p < 2; ++p)
        for (int32_t row = kRowsPerProcess - 1; row >= 0; --row) byName.push_back(IdOf(p, row));
    EXPECT_EQ(a.Ids(a.IndexID("IX_NAME")), byName);
    a.CheckIntegrity();
}

}  // namespace
}  // namespace voz_tableconn_test
