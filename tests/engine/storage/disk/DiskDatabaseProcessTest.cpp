// The disk database shared between processes: a single-user database held
// by one process is read-only for every other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DiskDatabaseFixture.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using namespace voz_diskdb_test;
using voz_test::NativeErrorOf;
using voztest::HoldingChild;
using voztest::RunInChild;

namespace {

// Both processes open the file with the same password and algorithm; the database object that
// first adds table T is scoped so that it is gone before the holder opens the file.
TEST_F(DiskDatabaseTest, ASecondProcessOfAHeldSingleUserDatabaseReadsButChangesNothing) {
    // The settings are password, algorithm, page size, pages per extent and maximum sessions, so
    // the file allows 4 sessions.
    CreateFile({"secret", craRijndael_128, 4096, 8, 4});
    {
        auto db = Database("secret");
        TestSession s(*db, false);
        s.SetConnected(true);
        db->AddTable(7, "T", 10, 11, 12);
        // Committing T gives the read-only child a table to list and to try renaming or removing.
        db->Commit(SYSTEM_SESSION_ID, true);
        s.SetConnected(false);
    }
    // The holder's single-user session stays connected while both children run, so the first child
    // cannot take the file for itself.
    auto holder = Database("secret");
    TestSession held(*holder, false);
    held.SetConnected(true);
    ASSERT_TRUE(holder->SingleUserConnected());
    // The holder alone writes the file (its maps are kept between allocations).
    EXPECT_TRUE(holder->DiskPageManager()->SoleWriter());
    // The file's bytes are compared after the child ends, to show that the child's read-only calls
    // wrote nothing.
    const std::string before = FileBytes();

    // Each check is one bit of the exit status, so a failure names itself.
    const int status = RunInChild([&] {
        // For example, a wrong table list together with an unrefused rename gives the status 4 |
        // 16 = 20.
        int failed = 0;
        auto db = Database("secret");
        TestSession a(*db, false), b(*db, false);
        a.SetConnected(true);
        b.SetConnected(true);
        if (!db->ReadOnly() || !a.ReadOnly() || !b.ReadOnly() || db->SingleUserConnected() ||
            db->DiskPageManager()->SoleWriter())
            failed |= 1;
        // Read-only sessions still take number 0, as single-user sessions do.
        if (a.SessionID() != 0 || b.SessionID() != 0) failed |= 2;
        std::vector<std::string> names;
        a.GetTablesList(names);
        if (names != std::vector<std::string>{"T"}) failed |= 4;
        std::string message;
        // The message is checked only for AddTable; the other refusals are checked by their code
        // alone.
        if (NativeErrorOf([&] { db->AddTable(8, "U", 20, 21, 22); }, &message) != 20212 ||
            message.find("read-only") == std::string::npos)
            failed |= 8;
        if (NativeErrorOf([&] { db->RenameTable("T", "V"); }) != 20212 ||
            NativeErrorOf([&] { db->RemoveTable("T"); }) != 20212 ||
            NativeErrorOf([&] { db->TruncateDatabase(); }) != 20212)
            failed |= 16;
        if (NativeErrorOf([&] { db->CheckWritable(); }) != 20212) failed |= 32;
        // The child still reports all 4 slots of the file's session maximum, the same count a
        // single-user holder reports.
        if (db->GetDBFileConnectionsCount() != 4) failed |= 64;
        a.SetConnected(false);
        b.SetConnected(false);
        return failed;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(FileBytes(), before) << "the second process changed the file";
    held.SetConnected(false);
    // After the last session leaves, the page manager may be null, so the && keeps the null
    // pointer from being dereferenced.
    EXPECT_FALSE(holder->DiskPageManager() && holder->DiskPageManager()->SoleWriter());

    // Once the holder has gone, another process holds the file itself.
    EXPECT_EQ(RunInChild([&] {
                  // This child is only started after the holder's session has left.
                  auto db = Database("secret");
                  TestSession s(*db, false);
                  s.SetConnected(true);
                  return db->SingleUserConnected() && !db->ReadOnly() ? 0 : 1;
              }),
              0);
}

TEST_F(DiskDatabaseTest, ASingleUserProcessCannotHaveAFileThatOthersUseMultiUser) {
    CreateFile();
    HoldingChild child([&] {
        auto* db = Database().release();  // kept with its locks until the child ends
        // A multi-user session holds the file, and as its first session it should get number 0,
        // which the child reports through its exit status.
        auto* s = new TestSession(*db, true);
        s->SetConnected(true);
        return s->SessionID() == 0 ? 0 : 1;
    });
    ASSERT_TRUE(child.Ready());
    auto db = Database();
    TestSession s(*db, false);
    s.SetConnected(true);
    // A single-user open of a file that another process uses multi-user is not refused: it falls
    // back to read-only.
    EXPECT_TRUE(db->ReadOnly());
    EXPECT_FALSE(db->SingleUserConnected());
    EXPECT_EQ(NativeErrorOf([&] { db->AddTable(1, "T", 1, 2, 3); }), 20212);
    s.SetConnected(false);
    // The child's status is 0 only if its session got number 0.
    EXPECT_EQ(child.Finish(), 0);
}

}  // namespace
