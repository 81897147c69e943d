// Several processes on one database file through local sessions and local
// cursors, as the database components reach it: two writers inserting into
// one multi-user table at once lose nothing, and a process whose
// single-user file another process holds reads it but changes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "../TempDir.h"
#include "../disk/TableConnectionFixture.h"
#include "LocalDiskFixture.h"

namespace voz_local_test {
namespace {

using voz_tableconn_test::CheckTableIntegrity;
using voz_tableconn_test::Children;
using voz_tableconn_test::ShortSleeper;

// T with a second index, on NAME.
void CreateTableTWithNameIndex(TVOZLocalSession& Session) {
    TVOZFieldDefs fields;
    TVOZIndexDefs indexes;
    TVOZConstraintDefs constraints;
    TableT(fields, indexes);
    // TableT fills in T's fields and indexes; IX_NAME is added on NAME, ascending, before the
    // table is created.
    TVOZIndexDef* byName = indexes.AddCreated();
    byName->SetName("IX_NAME");
    byName->AssignByNames({"NAME"}, {"ASC"}, {"CASE"});
    TVOZLocalCursor c;
    c.SetSession(&Session);
    c.SetTableName("T");
    // The last argument is false, so an existing T is not replaced.
    c.CreateTable(fields, indexes, constraints, false);
}

std::string NameOf(int32_t Process, int32_t Id) {
    char text[24];
    // Names count down as Id grows and are zero-padded to six digits, so text order is reverse id
    // order within a process. Process 0, id 1 gives "p0-499999", and id 3 gives "p0-499997". All
    // "p0-" names sort before "p1-" names.
    std::snprintf(text, sizeof text, "p%d-%06d", Process, 500000 - Id);
    return text;
}

std::vector<int32_t> IdsInOrder(TableCursor& t) {
    std::vector<int32_t> ids;
    // First() resets the position, so the first Next() returns the first record in the cursor's
    // index order.
    t.First();
    while (t.Next() == grrOK) ids.push_back(t.Id());
    return ids;
}

TEST(LocalCursorProcesses, TwoWritersInsertingAtOnceLoseNothing) {
    // Each writer inserts 2000 rows, 25 per transaction, giving 80 commits per process.
    constexpr int32_t kRows = 2000, kPerTransaction = 25;
    voztest::TempFolder dir;
    const std::string path = dir.Path("db.voz");
    ShortSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard(sleeper);
    DatabaseSettings settings;
    settings.Password.clear();
    settings.MultiUser = true;
    CreateDatabaseFile(path, settings);
    {
        auto s = Connected(path, settings);
        CreateTableTWithNameIndex(*s);
    }

    // A handshake: each child writes one byte to ready once it is connected with its cursor open,
    // then blocks on go. The parent writes one byte per child, so both start inserting together.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    Children children;
    for (int32_t p = 0; p < 2; ++p) {
        children.Start([&, p] {
            // Each child closes the pipe ends only the parent uses.
            close(ready[0]);
            close(go[1]);
            auto s = Connected(path, settings);
            int rc = 0;
            {
                TableCursor t(*s);
                char b = 1;
                // 10 marks a broken handshake, apart from 1, which marks a refused insert.
                if (write(ready[1], &b, 1) != 1 || read(go[0], &b, 1) != 1) return 10;
                for (int32_t row = 0; row < kRows && rc == 0;) {
                    s->StartTransaction();
                    for (int32_t i = 0; i < kPerTransaction && rc == 0; ++i, ++row) {
                        // Process 0 inserts the odd ids 1…3999 and process 1 the even ids 2…4000;
                        // row 0 of process 1 is id 2. The two sets are disjoint and together make
                        // 1…4000.
                        const int32_t id = 2 * row + p + 1;
                        if (t.Insert(id, NameOf(p, id), 0) != 0) rc = 1;
                    }
                    // A refused insert rolls back the open transaction and stops; rc becomes the
                    // child's status.
                    if (rc != 0) {
                        s->Rollback();
                        break;
                    }
                    s->Commit(false);
                    // A 0.5 ms pause after each commit leaves room for the other writer.
                    const timespec pause{0, 500000L};
                    nanosleep(&pause, nullptr);
                }
            }
            // The cursor's block has ended by here, so the cursor closes before the session
            // disconnects.
            s->SetConnected(false);
            return rc;
        });
    }
    // The parent keeps only the read end of ready and the write end of go.
    close(ready[1]);
    close(go[0]);
    char b = 0;
    for (int i = 0; i < 2; ++i) ASSERT_EQ(read(ready[0], &b, 1), 1) << "a writer did not connect";
    // Two bytes, one for each child's read.
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    close(go[1]);
    close(ready[0]);

    const std::vector<int> status = children.Wait(300);
    ASSERT_FALSE(children.timedOut) << "a writer waited for ever";
    ASSERT_EQ(status, (std::vector<int>{0, 0}));

    auto s = Connected(path, settings);
    // Every id from 1 to 2 * kRows must be present exactly once, in key order.
    std::vector<int32_t> all(2 * kRows);
    std::iota(all.begin(), all.end(), 1);
    {
        TableCursor byId(*s, "T", "PK_T");
        EXPECT_EQ(byId.C.GetRecordCount(), 2 * kRows);
        EXPECT_EQ(IdsInOrder(byId), all);
        CheckTableIntegrity(*static_cast<TVOZDiskTableData*>(byId.C.TableData()), byId.C);
    }
    std::vector<int32_t> byNameOrder;
    // Expected IX_NAME order: all of process 0's names first, highest id first, from 3999 down to
    // 1; then process 1's, from 4000 down to 2.
    for (int32_t p = 0; p < 2; ++p)
        for (int32_t row = kRows - 1; row >= 0; --row) byNameOrder.push_back(2 * row + p + 1);
    TableCursor byName(*s, "T", "IX_NAME");
    EXPECT_EQ(IdsInOrder(byName), byNameOrder);
}

// The holder is a child process: the list of open databases is the
// process's own, and a child forked while this process had the file open
// would find it there instead of opening the file anew.
TEST(LocalCursorProcesses, ASecondProcessOfAHeldSingleUserFileWorksReadOnly) {
    voztest::TempFolder dir;
    const std::string path = dir.Path("db.voz");
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard(sleeper);
    CreateDatabaseFile(path);
    {
        auto s = Connected(path);
        CreateTableT(*s);
        TableCursor t(*s);
        for (int32_t id = 1; id <= 5; ++id) ASSERT_EQ(t.Insert(id, "row" + std::to_string(id), 100), 0);
    }
    voztest::HoldingChild holder([&] {
        // The session is released and never destroyed, so the child stays connected and keeps its
        // locks. The child returns 1 if it was itself read-only, and 0 is expected.
        auto* s = Connected(path).release();  // kept with its locks until the child ends
        return s->ReadOnly() ? 1 : 0;
    });
    // Waits until the child has connected, so the parent's connection finds the file held.
    ASSERT_TRUE(holder.Ready());
    // Reads the whole file, so its bytes before and after the read-only session can be compared.
    auto fileBytes = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = fileBytes();

    auto s = Connected(path);
    EXPECT_TRUE(s->ReadOnly());
    {
        TableCursor t(*s, "T", "PK_T");
        const std::vector<int32_t> rows{1, 2, 3, 4, 5};
        EXPECT_EQ(IdsInOrder(t), rows);
        // Runs one change and expects it to throw native code 20212 with "read-only" in its
        // message. If nothing is thrown, code stays 0 and the check fails.
        auto refused = [&](const char* what, const std::function<void()>& change) {
            SCOPED_TRACE(what);
            std::string message;
            int32_t code = 0;
            try {
                change();
            } catch (const EVOZException& e) {
                code = e.NativeError;
                message = e.what();
            }
            EXPECT_EQ(code, 20212);
            EXPECT_NE(message.find("read-only"), std::string::npos) << message;
        };
        refused("insert", [&] { t.Insert(6, "six", 100); });
        // The refused insert is cancelled before the cursor is repositioned.
        t.C.InternalCancel(true);
        t.First();
        ASSERT_EQ(t.Next(), grrOK);
        refused("update", [&] {
            // ASSERT_EQ in this lambda returns only from the lambda.
            ASSERT_EQ(t.Edit(), 0);
            t.SetText(1, "changed");
            t.PostEdit();
        });
        // The edit the refused post left open is cancelled before the next attempt.
        t.Cancel();
        t.First();
        ASSERT_EQ(t.Next(), grrOK);
        refused("delete", [&] { t.Delete(); });
        refused("create table", [&] { CreateTableT(*s, "U"); });
        // After every refusal, the table still has its five rows in order, and row 1 still has its
        // photo.
        EXPECT_EQ(t.C.GetRecordCount(), 5);
        EXPECT_EQ(IdsInOrder(t), rows);
        t.First();
        ASSERT_EQ(t.Next(), grrOK);
        EXPECT_EQ(t.ReadPhoto(), Photo(100, 1));
    }
    std::vector<std::string> tables;
    s->GetTablesList(tables);
    EXPECT_EQ(tables, std::vector<std::string>{"T"});
    // The session disconnects before the file is compared, so any writing it would do on close is
    // covered.
    s->SetConnected(false);
    EXPECT_EQ(fileBytes(), before) << "the read-only process changed the file";
    // Finish gives the holder's status: 0 means the holder itself was not read-only.
    EXPECT_EQ(holder.Finish(), 0);
}

}  // namespace
}  // namespace voz_local_test
