// Data change statements that fail part-way: a write the file refuses, a
// row another user holds, a process killed mid-statement. A statement is
// all or nothing: its rows before the failure are taken back (or, where
// the taking back fails too, the error says that some stay), and a kill
// leaves the table as it was before the statement or as it is after it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/sql/stmt/VOZSQLProcessor.h"
#include "engine/storage/disk/VOZDiskDatabaseData.h"
#include "engine/storage/disk/VOZDiskPageManager.h"
#include "platform/db/DBConsts.h"
#include "platform/rtl/Sleep.h"
#include "platform/rtl/UTF.h"
#include "tests/engine/sql/ddl/ScriptFixture.h"
#include "tests/engine/storage/TempDir.h"

namespace voz_part_way_test {
namespace {

using namespace voz;
using TRows = std::vector<std::string>;

constexpr int32_t kNotAllTakenBack = 20016;

// One database component on a file, with a data set to run scripts on.
class Connection : public voz_script_test::ScriptSession {
public:
    using ScriptSession::ScriptSession;
    void Run(const std::string& Script) { ScriptSession::Run(rtl::UTF8ToUTF16(Script)); }
    // The native code the script raises (-1: an error of another kind, 0:
    // none), its message in Message.
    int32_t Error(const std::string& Script, std::string& Message) {
        try {
            Run(Script);
        } catch (const EVOZException& e) {
            Message = e.what();
            return e.NativeError;
        } catch (const std::exception& e) {
            Message = e.what();
            return -1;
        }
        return 0;
    }
    // Every row of T, its fields joined by "|", sorted.
    TRows Rows(const std::string& Table = "t") {
        TVOZTable t;
        t.SetDatabaseName(Database().DatabaseName());
        t.SetTableName(Table);
        t.Open();
        TRows rows;
        for (t.First(); !t.Eof(); t.Next()) {
            std::string row;
            for (int32_t i = 0; i < t.FieldCount(); ++i)
                row += (i ? "|" : "") + (t.Fields()[i].IsNull() ? std::string("NULL") : t.Fields()[i].AsString());
            rows.push_back(row);
        }
        t.Close();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // The commit steps of the file: a test's seam.
    TVOZDiskPageManager& Pages() {
        auto* data = dynamic_cast<TVOZDiskDatabaseData*>(Database().Handle()->DatabaseData());
        if (!data || !data->DiskPageManager()) throw std::logic_error("not a disk database");
        return *data->DiskPageManager();
    }
};

// A new database file at Path with table t (k unique) of five rows.
void MakeFile(const std::string& Path) {
    TVOZDatabase maker;
    maker.SetDatabaseName("Maker");
    maker.SetDatabaseFileName(Path);
    maker.CreateDatabase();
    Connection c(Path, "Make", false);
    c.Run("CREATE TABLE t (k INTEGER, a INTEGER, s VARCHAR(8))");
    c.Run("CREATE UNIQUE INDEX u_t ON t (k)");
    c.Run("INSERT INTO t VALUES (1, 10, 'a'), (2, 20, 'b'), (3, 30, 'c'), (4, 40, NULL), (5, 50, 'e')");
}

// Statements that change several rows, one commit each on a file other
// users share (outside a transaction).
const char* const kStatements[] = {
    "DELETE FROM t WHERE k > 1",
    "DELETE FROM t",
    "UPDATE t SET a = a + 1, s = 'z'",
    "INSERT INTO t VALUES (6, 1, 'x'), (7, 2, 'y'), (8, 3, NULL)",
    "INSERT INTO t SELECT k + 10, a, s FROM t",
};

}  // namespace

// Each commit of a statement in turn fails as a disk that refuses a write
// (on a file other users share, where the statement's rows may take a
// commit each): the rows of the commits before are taken back and the
// statement's own error reaches the caller. Where every commit from then
// on fails, the taking back may fail too, and the error (20016) says so,
// the statement's own error first in it. The file goes on working once
// the disk is well.
TEST(PartWayFailure, AFailedWriteLeavesNoneOfAStatementsRows) {
    for (const bool lasting : {false, true}) {
        for (const char* statement : kStatements) {
            SCOPED_TRACE(std::string(lasting ? "every write failing from one on: " : "one write failing: ") +
                         statement);
            voztest::TempFolder dir(voztest::TempFolder::Medium::Memory);
            // The rows the statement leaves where nothing fails.
            TRows after;
            {
                const std::string copy = dir.Path("copy.voz");
                MakeFile(copy);
                Connection c(copy, "Copy", true);
                c.Run(statement);
                after = c.Rows();
            }
            bool wentThrough = false, notAllTakenBack = false;
            for (int failAt = 1; !wentThrough && failAt < 50; ++failAt) {
                SCOPED_TRACE("failing commit " + std::to_string(failAt));
                const std::string path = dir.Path("w" + std::to_string(failAt) + ".voz");
                MakeFile(path);
                Connection c(path, "W", true);
                const TRows before = c.Rows();
                int commits = 0;
                bool failing = true;
                c.Pages().OnWriteStep = [&](TVOZWriteStep Step) {
                    if (Step != TVOZWriteStep::HeaderStarted) return;
                    ++commits;
                    if (failing && (commits == failAt || (lasting && commits > failAt)))
                        throw EVOZException(1, "the disk refused the write");
                };
                std::string message;
                const int32_t code = c.Error(statement, message);
                failing = false;
                // UPDATE tries a cancelled statement again, which may then
                // go through whole.
                wentThrough = code == 0;
                if (wentThrough) {
                    EXPECT_EQ(c.Rows(), after);
                } else if (code == kNotAllTakenBack) {
                    EXPECT_TRUE(lasting);
                    notAllTakenBack = true;
                    EXPECT_EQ(message.rfind("the disk refused the write", 0), 0u) << message;
                    EXPECT_NE(message.find("could not all be taken back"), std::string::npos) << message;
                    EXPECT_NE(message.find("'t'"), std::string::npos) << message;
                } else {
                    EXPECT_NE(message.find("the disk refused the write"), std::string::npos) << message;
                    EXPECT_EQ(c.Rows(), before);
                }
                const size_t rows = c.Rows().size();
                EXPECT_NO_THROW(c.Run("INSERT INTO t VALUES (100, 0, 'w')"));
                EXPECT_EQ(c.Rows().size(), rows + 1);
            }
            EXPECT_TRUE(wentThrough);
            // A shared file takes the rows of VALUES a commit each: a failure
            // after the first leaves rows that a failing disk keeps.
            if (lasting && std::string(statement).rfind("INSERT INTO t VALUES", 0) == 0) {
                EXPECT_TRUE(notAllTakenBack);
            }
        }
    }
}

// Another user holds the third row (editing it): a DELETE or UPDATE of
// every row is refused there with the refusal's own error, and the rows
// before it are as they were, inside a transaction as well (where the
// transaction's other work stays and commits). The refused row itself is
// not put back: it never left.
TEST(PartWayFailure, ARowAnotherUserHoldsRefusesTheStatementWhole) {
    for (const bool inTransaction : {false, true}) {
        for (const char* statement : {"DELETE FROM t", "DELETE FROM t WHERE a > 0", "UPDATE t SET a = a + 1"}) {
            SCOPED_TRACE(std::string(inTransaction ? "in a transaction: " : "") + statement);
            voztest::TempFolder dir(voztest::TempFolder::Medium::Memory);
            const std::string path = dir.Path("h.voz");
            MakeFile(path);
            Connection c(path, "H", true);
            Connection other(path, "O", true);
            TVOZTable held;
            held.SetDatabaseName(other.Database().DatabaseName());
            held.SetTableName("t");
            held.SetIndexFieldNames("k");
            held.Open();
            ASSERT_TRUE(held.Locate("k", db::Variant(3), 0));
            held.Edit();
            if (inTransaction) c.Run("START TRANSACTION; INSERT INTO t VALUES (20, 0, 'n')");
            std::string message;
            // The held row is never let go: the retries' pauses are counted,
            // not sat out (five seconds a statement).
            rtl::RecordingSleeper sleeper;
            int32_t code = 0;
            {
                rtl::ScopedSleeper guard(sleeper);
                code = c.Error(statement, message);
            }
            EXPECT_FALSE(sleeper.Pauses.empty()) << "the statement gave up without retrying";
            EXPECT_NE(code, 0);
            EXPECT_NE(code, kNotAllTakenBack) << message;
            EXPECT_EQ(message, "Vuzadova Engine Error # -12 Record is locked");
            held.Cancel();
            held.Close();
            TRows expected = {"1|10|a", "2|20|b", "3|30|c", "4|40|NULL", "5|50|e"};
            if (inTransaction) {
                c.Run("COMMIT");
                expected.push_back("20|0|n");
                std::sort(expected.begin(), expected.end());
            }
            EXPECT_EQ(c.Rows(), expected) << message;
            EXPECT_EQ(other.Rows(), expected);
        }
    }
}

// A process killed at any write step of a statement over several rows, on
// a file of one user outside a transaction: a reopen finds the table as it
// was before the statement or as it is after it, never a part of it.
TEST(PartWayFailure, AKillMidStatementLeavesTheStatementWholeOrAbsent) {
    for (const char* statement : kStatements) {
        SCOPED_TRACE(statement);
        voztest::TempFolder dir(voztest::TempFolder::Medium::Memory);
        TRows before, after;
        {
            const std::string copy = dir.Path("copy.voz");
            MakeFile(copy);
            Connection c(copy, "Copy", false);
            before = c.Rows();
            c.Run(statement);
            after = c.Rows();
        }
        bool finished = false;
        for (int killAt = 0; !finished && killAt < 200; ++killAt) {
            SCOPED_TRACE("killed at write step " + std::to_string(killAt));
            const std::string path = dir.Path("k" + std::to_string(killAt) + ".voz");
            MakeFile(path);
            const pid_t pid = voztest::ForkOtherProcess();
            if (pid == 0) {
                int code = 0;
                try {
                    Connection c(path, "K", false);
                    int steps = 0;
                    c.Pages().OnWriteStep = [&](TVOZWriteStep) {
                        if (steps++ == killAt) raise(SIGKILL);
                    };
                    c.Run(statement);
                } catch (...) {
                    code = 2;
                }
                _exit(code);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            finished = WIFEXITED(status);
            if (finished) {
                EXPECT_EQ(WEXITSTATUS(status), 0);
            } else {
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            }
            Connection c(path, "R", false);
            const TRows rows = c.Rows();
            EXPECT_TRUE(rows == before || rows == after) << rows.size() << " rows";
            if (finished) {
                EXPECT_EQ(rows, after);
            }
        }
        EXPECT_TRUE(finished);
    }
}

}  // namespace voz_part_way_test
