// The disk database: creating and opening files, sessions connecting and
// leaving, commit, roll-back and the table list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DiskDatabaseFixture.h"
#include "engine/foundation/VOZSecurity.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using namespace voz_diskdb_test;
using voz_test::NativeErrorOf;

namespace {

// ---------------------------------------------------------------------------
// Creating and opening

struct CreateCase {
    // Gives the name of each instantiated test.
    const char* Name;
    // Password, algorithm, page size, pages per extent and maximum sessions, in that order.
    FileSettings Settings;
};

class CreateAndOpen : public DiskDatabaseTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateAndOpen, CreateLeavesTheFileClosedAndTheFirstConnectReadsItsSettingsBack) {
    const FileSettings& s = GetParam().Settings;
    CreateFile(s);
    // A database object with other settings learns the file's at open.
    auto db = Database(s.Password, s.Algorithm);
    // These values differ from every case's, so the equality checks below prove that the open
    // replaced them with the file's own.
    db->SetPageSize(512);
    db->SetPageCountInExtent(1);
    db->SetMaxSessionCount(99);
    TestSession session(*db, false);
    session.SetConnected(true);
    ASSERT_TRUE(db->IsOpened());
    EXPECT_EQ(db->PageSize(), s.PageSize);
    EXPECT_EQ(db->PageCountInExtent(), s.PageCountInExtent);
    EXPECT_EQ(db->MaxSessionCount(), s.MaxSessionCount);
    EXPECT_EQ(db->Encrypted(), !s.Password.empty());
    EXPECT_EQ(db->Password().Password, s.Password);
    EXPECT_FALSE(session.RepairNeeded());
    EXPECT_FALSE(db->ReadOnly());
    // The directory is the first page after the maps, where opens look.
    EXPECT_EQ(db->SystemDir()->FileList().size(), 2u);
    const int32_t sessionsPage = db->SystemDir()->GetFileFirstPageNo(dbftActiveSessionsList);
    const int32_t tablesPage = db->SystemDir()->GetFileFirstPageNo(dbftTablesList);
    EXPECT_GT(sessionsPage, VOZFirstPageNoSystemDirectory);
    EXPECT_GT(tablesPage, VOZFirstPageNoSystemDirectory);
    EXPECT_EQ(db->ActiveSessionsFile()->GetStartPageNo(), sessionsPage);
    EXPECT_EQ(db->TableListFile()->StartPageNo(), tablesPage);
    EXPECT_TRUE(db->TableListFile()->TableList().empty());
    EXPECT_EQ(db->TableLockManager()->MaxSessionCount(), s.MaxSessionCount);
    // What a disk table finds of its database, through the database data it
    // is given.
    auto* forTables = dynamic_cast<TVOZDiskTableDatabase*>(static_cast<TVOZDatabaseData*>(db.get()));
    ASSERT_NE(forTables, nullptr);
    EXPECT_EQ(forTables->MaxSessionCount(), s.MaxSessionCount);
    EXPECT_EQ(forTables->TableLockManager(), db->TableLockManager());
    EXPECT_EQ(db->GetDBFileConnectionsCount(), s.MaxSessionCount) << "single-user holds every slot";
    session.SetConnected(false);
    // The last session leaving closes the file.
    EXPECT_FALSE(db->IsOpened());
}

// Four files that differ in algorithm, page size, pages per extent and session maximum; the name
// lambda uses Name as the test suffix, for example CreateAndOpen/Plain.
INSTANTIATE_TEST_SUITE_P(
    Files, CreateAndOpen,
    ::testing::Values(CreateCase{"Plain", {"", craRijndael_128, 4096, 8, 5}},
                      CreateCase{"Rijndael", {"secret", craRijndael_256, 8192, 16, 7}},
                      CreateCase{"Twofish", {"\xD3\xC7\xE1\xC7\xE3", craTwofish_128, 1024, 4, 3}},
                      CreateCase{"Square", {"p", craSquare, 512, 1, 1}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The database object is never opened, and only the page size is set, to 70000, before the create.
TEST_F(DiskDatabaseTest, CreateRefusesAPageGeometryThePageManagerCannotUse) {
    TestDatabase db;
    db.SetDatabaseName(path);
    // A page size of 70000 is refused with 30508, and the file is left closed.
    db.SetPageSize(70000);
    EXPECT_EQ(NativeErrorOf([&] { db.CreateDatabase(); }), 30508);
    EXPECT_FALSE(db.IsOpened());
}

TEST_F(DiskDatabaseTest, ADirectoryThatListsNoSessionsFileIsADamagedFile) {
    {
        // The file is built by hand with the page manager alone, so that its directory lists only
        // the table list.
        TVOZDiskPageManager pm;
        pm.CreateAndOpenDatabase(path, {}, 4096, 8);
        TVOZSystemDirectory directory(&pm);
        directory.CreateDirectory();
        directory.CreateFile(dbftTablesList, TVOZTableListFile(&pm).CreateFile());
        directory.SaveDirectory();
        // Changes are applied under the system session before closing, so that the directory
        // reaches the file.
        pm.ApplyChanges(SYSTEM_SESSION_ID);
        pm.CloseDatabase();
    }
    auto db = Database();
    TestSession session(*db, false);
    std::string message;
    EXPECT_EQ(NativeErrorOf([&] { session.SetConnected(true); }, &message), 30508);
    EXPECT_NE(message.find("lists no file of type 2"), std::string::npos) << message;
    EXPECT_FALSE(db->IsOpened());
    // The failed first connect leaves no session registered.
    EXPECT_EQ(db->SessionCount(), 0);
}

TEST_F(DiskDatabaseTest, AWrongPasswordLeavesTheDatabaseClosedAndTheRightOneOpensIt) {
    CreateFile({"right", craTwofish_256});
    auto db = Database("wrong", craTwofish_256);
    TestSession session(*db, false);
    // A wrong password fails the first connect with 30445.
    EXPECT_EQ(NativeErrorOf([&] { session.SetConnected(true); }), 30445);
    EXPECT_FALSE(db->IsOpened());
    EXPECT_EQ(db->SessionCount(), 0);
    EXPECT_EQ(security_detail::CachedKeyCount(), 0) << "no key of a wrong password stays behind";
    // The same object and session can then open the file once the right password is set.
    db->SetPassword(TVOZPassword("right", craTwofish_256));
    session.SetConnected(true);
    EXPECT_TRUE(db->IsOpened());
    EXPECT_TRUE(db->Encrypted());
    session.SetConnected(false);
}

TEST_F(DiskDatabaseTest, ClosingAndAPasswordChangeWipeTheCachedKeys) {
    CreateFile({"secret", craRijndael_128});
    auto db = Database("secret");
    TestSession session(*db, false);
    session.SetConnected(true);
    std::vector<std::string> names;
    // Reading the table list reads coded pages, which fills the key cache.
    db->GetTablesList(names);  // reads coded pages
    ASSERT_GT(security_detail::CachedKeyCount(), 0);
    // Setting a new password empties the cache at once.
    db->SetPassword(TVOZPassword("next", craRijndael_128));
    EXPECT_EQ(security_detail::CachedKeyCount(), 0);
    // The open file keeps the key its pages are coded with.
    db->AddTable(5, "T", 10, 11, 12);
    db->Commit(SYSTEM_SESSION_ID, false);
    session.SetConnected(false);
    EXPECT_EQ(security_detail::CachedKeyCount(), 0);
    EXPECT_FALSE(db->IsOpened());
    // The file still opens with the old password, and the table committed after the password
    // change is read back from it.
    auto again = Database("secret");
    TestSession reader(*again, false);
    reader.SetConnected(true);
    names.clear();
    again->GetTablesList(names);
    EXPECT_NE(std::find(names.begin(), names.end(), "T"), names.end());
    reader.SetConnected(false);
}

// ---------------------------------------------------------------------------
// Sessions

TEST_F(DiskDatabaseTest, MultiUserSessionsTakeTheLowestFreeNumberAndGiveItBack) {
    CreateFile();
    auto db = Database();
    TestSession a(*db, true), b(*db, true), c(*db, true);
    a.SetConnected(true);
    b.SetConnected(true);
    EXPECT_EQ(a.SessionID(), 0);
    EXPECT_EQ(b.SessionID(), 1);
    // Two multi-user sessions count as two connections, unlike single-user, which counts every
    // slot.
    EXPECT_EQ(db->GetDBFileConnectionsCount(), 2);
    a.SetConnected(false);
    c.SetConnected(true);
    EXPECT_EQ(c.SessionID(), 0) << "a freed number is reused";
    EXPECT_EQ(db->SessionCount(), 2);
    b.SetConnected(false);
    c.SetConnected(false);
    // Only after the last of the three leaves is the file closed.
    EXPECT_FALSE(db->IsOpened());
}

TEST_F(DiskDatabaseTest, SingleUserSessionsAllHaveNumberZeroAndHoldEverySlot) {
    // The session maximum is 4, so single-user holds 4 slots.
    CreateFile({"", craRijndael_128, 4096, 8, 4});
    auto db = Database();
    TestSession a(*db, false), b(*db, false);
    a.SetConnected(true);
    b.SetConnected(true);
    EXPECT_EQ(a.SessionID(), 0);
    EXPECT_EQ(b.SessionID(), 0);
    EXPECT_TRUE(db->SingleUserConnected());
    // Every one of the 4 slots is held, although only two sessions are connected.
    EXPECT_EQ(db->GetDBFileConnectionsCount(), 4);
    a.SetConnected(false);
    EXPECT_EQ(db->GetDBFileConnectionsCount(), 4) << "the bytes go with the last session";
    b.SetConnected(false);
    EXPECT_FALSE(db->IsOpened());
}

TEST_F(DiskDatabaseTest, ASessionOfTheOtherModeIsRefused) {
    CreateFile();
    // Both orders are tried: single-user first, then multi-user first.
    for (bool first : {false, true}) {
        auto db = Database();
        TestSession opener(*db, first), other(*db, !first);
        opener.SetConnected(true);
        // The second mode is refused with 20235, and the first session stays the only one.
        EXPECT_EQ(NativeErrorOf([&] { other.SetConnected(true); }), 20235);
        EXPECT_EQ(db->SessionCount(), 1);
        opener.SetConnected(false);
    }
}

TEST_F(DiskDatabaseTest, AFailedFirstConnectLeavesTheFileClosed) {
    // The session maximum is 1, so the holder's multi-user session takes the file's only slot.
    CreateFile({"", craRijndael_128, 4096, 8, 1});
    auto holder = Database();
    TestSession only(*holder, true);
    only.SetConnected(true);
    auto db = Database();
    TestSession late(*db, true);
    // Only the database object that failed its connect is checked here; the holder stays open.
    EXPECT_EQ(NativeErrorOf([&] { late.SetConnected(true); }), 20094) << "no slot left";
    EXPECT_FALSE(db->IsOpened());
    only.SetConnected(false);
}

// Session numbers are reused; a new session must not inherit what an old
// one of the same number left in the record of current pages.
TEST_F(DiskDatabaseTest, ARecycledSessionNumberStartsWithACleanRecord) {
    CreateFile();
    for (bool multiUser : {true, false}) {
        SCOPED_TRACE(multiUser ? "multi-user" : "single-user");
        auto db = Database();
        TestSession keeper(*db, multiUser), old(*db, multiUser);
        keeper.SetConnected(true);  // keeps the file open
        old.SetConnected(true);
        TVOZDiskTablePagesCacheManager* pages = db->DiskPageManager()->TablePagesCacheManager();
        // Lock counts for table 77 are recorded under the old number, to show whether a later
        // session inherits them.
        pages->TableIsSLocked(old.SessionID(), 77);
        pages->TableIsRWLocked(old.SessionID(), 77);
        const int32_t number = old.SessionID();
        old.SetConnected(false);
        if (multiUser) {
            EXPECT_EQ(pages->GetSessionInfo(number)->FTableInfo.size(), 0u) << "cleaned when given back";
            // The number's record is dirtied again after it was cleaned, so the fresh session must
            // clean it on connect.
            pages->TableIsSLocked(number, 77);  // as a late release might leave it
        }
        TestSession fresh(*db, multiUser);
        fresh.SetConnected(true);
        // The fresh session takes the lowest free number, which is the one just given back.
        ASSERT_EQ(fresh.SessionID(), number);
        if (multiUser) {
            TVOZDTPCTableInfo* t = pages->GetSessionInfo(number)->GetTableInfo(77);
            EXPECT_EQ(t->TableSLockCount, 0);
            EXPECT_EQ(t->TableRWLockCount, 0);
        } else {
            // Number 0 is shared by every session of the process: the
            // keeper's record stays.
            EXPECT_EQ(pages->GetSessionInfo(0)->GetTableInfo(77)->TableSLockCount, 1);
        }
        fresh.SetConnected(false);
        keeper.SetConnected(false);
    }
}

TEST_F(DiskDatabaseTest, ASessionLeavesTheListEvenWhenItsSessionByteCannotBeLetGo) {
    CreateFile();
    auto db = Database();
    TestSession a(*db, true), b(*db, true);
    a.SetConnected(true);
    b.SetConnected(true);
    // The byte is gone already, so giving it back fails.
    ASSERT_TRUE(db->ActiveSessionsFile()->Handle()->UnlockByte(b.SessionID()));
    // The disconnect raises 20095 but still removes b, leaving a alone at index 0.
    EXPECT_EQ(NativeErrorOf([&] { db->DisconnectSession(&b); }), 20095);
    EXPECT_EQ(db->SessionCount(), 1);
    EXPECT_EQ(db->Session(0), &a);
    // The last one leaving closes the file, also after such a failure.
    ASSERT_TRUE(db->ActiveSessionsFile()->Handle()->UnlockByte(a.SessionID()));
    // The same failure on the last session still ends with the file closed.
    EXPECT_EQ(NativeErrorOf([&] { db->DisconnectSession(&a); }), 20095);
    EXPECT_EQ(db->SessionCount(), 0);
    EXPECT_FALSE(db->IsOpened());
}

// A transaction left open is rolled back while its session still holds its
// number: afterwards another process may own the number's lock bytes.
TEST_F(DiskDatabaseTest, ATransactionLeftOpenIsRolledBackBeforeTheNumberIsGivenBack) {
    CreateFile();
    // RolledBack is the expected outcome for each mode and position.
    struct Case {
        bool MultiUser;
        bool Last;
        bool RolledBack;
    };
    // Only the single-user session that leaves while another is still connected gets no roll-back;
    // the other three cases roll back once.
    for (const Case& c : {Case{true, true, true}, Case{true, false, true}, Case{false, true, true},
                          Case{false, false, false}}) {
        SCOPED_TRACE(::testing::Message() << "multi-user " << c.MultiUser << ", last " << c.Last);
        auto db = Database();
        TestSession other(*db, c.MultiUser), leaving(*db, c.MultiUser);
        other.SetConnected(true);
        leaving.SetConnected(true);
        if (c.Last) other.SetConnected(false);
        leaving.StartTransaction();
        int rollbacks = 0;
        bool byteHeld = false;
        // The hook runs during the roll-back and records whether the leaving session's byte was
        // still locked at that moment.
        leaving.OnRollback = [&] {
            ++rollbacks;
            byteHeld = db->ActiveSessionsFile()->Handle()->IsByteLocked(leaving.SessionID());
        };
        leaving.SetConnected(false);
        EXPECT_EQ(rollbacks, c.RolledBack ? 1 : 0);
        if (c.RolledBack) {
            EXPECT_TRUE(byteHeld);
        }
        // The file stays open only if another session is still connected.
        EXPECT_EQ(db->IsOpened(), !c.Last);
        if (!c.Last) other.SetConnected(false);
    }
}

// ---------------------------------------------------------------------------
// Commit, roll-back, cancel

struct FlushCase {
    // The flag passed to Commit.
    bool DoFlushBuffers;
    // Whether a table is added before the commit, so that it has pages to write.
    bool Writes;
    std::vector<TVOZWriteStep> Expected;
};

class CommitDurability : public DiskDatabaseTest, public ::testing::WithParamInterface<FlushCase> {};

// A commit that writes ends with the flush of its final header, whatever
// the flag: nothing is flushed again after it. The flag flushes the file
// only after a commit that had nothing to write.
TEST_P(CommitDurability, EveryCommitThatWritesIsDurableAndTheFlagFlushesOnlyAfterOneThatDidNot) {
    CreateFile();
    auto db = Database();
    TestSession session(*db, false);
    session.SetConnected(true);
    std::vector<TVOZWriteStep> steps;
    // Page steps are left out, so that only the order of the journal, header and flush steps is
    // compared.
    db->DiskPageManager()->OnWriteStep = [&](TVOZWriteStep s) {
        if (s != TVOZWriteStep::Page) steps.push_back(s);
    };
    if (GetParam().Writes) db->AddTable(5, "T", 10, 11, 12);
    db->Commit(SYSTEM_SESSION_ID, GetParam().DoFlushBuffers);
    EXPECT_EQ(steps, GetParam().Expected);
    session.SetConnected(false);
}

// A writing commit writes and syncs the journal, starts the header, flushes the pages, finishes
// and flushes the header, and invalidates the journal last.
const std::vector<TVOZWriteStep> kCommitSteps = {
    TVOZWriteStep::JournalWrite,   TVOZWriteStep::JournalSync, TVOZWriteStep::HeaderStarted,
    TVOZWriteStep::FlushPages,     TVOZWriteStep::HeaderFinished, TVOZWriteStep::FlushHeader,
    TVOZWriteStep::JournalInvalidate};

// Names combine both fields, for example FlushWithNothingWritten, which expects only the metadata
// flush.
INSTANTIATE_TEST_SUITE_P(Flags, CommitDurability,
                         ::testing::Values(FlushCase{false, true, kCommitSteps}, FlushCase{true, true, kCommitSteps},
                                           FlushCase{false, false, {}},
                                           FlushCase{true, false, {TVOZWriteStep::FlushMetadata}}),
                         [](const auto& info) {
                             return std::string(info.param.DoFlushBuffers ? "Flush" : "NoFlush") +
                                    (info.param.Writes ? "AfterWrites" : "WithNothingWritten");
                         });

TEST_F(DiskDatabaseTest, CancelChangesDropsTheSessionsPagesAndLetsEveryTableReloadItsCounters) {
    CreateFile();
    auto db = Database();
    TestSession session(*db, false);
    session.SetConnected(true);
    // A NotingTable registered with the database writes to db->log when it is rolled back, so the
    // cancel can be seen.
    auto* t = static_cast<NotingTable*>(db->AddTableData(std::make_unique<NotingTable>(db.get(), db->log)));
    t->SetTableName("T");
    db->AddTable(5, "T", 10, 11, 12);
    ASSERT_TRUE(db->DiskPageManager()->HasChangesToApply(SYSTEM_SESSION_ID));
    // Cancelling drops the session's unwritten pages and rolls back every registered table.
    db->CancelChanges(SYSTEM_SESSION_ID);
    EXPECT_FALSE(db->DiskPageManager()->HasChangesToApply(SYSTEM_SESSION_ID));
    EXPECT_NE(std::find(db->log.begin(), db->log.end(), "Rollback T -2"), db->log.end());
    std::vector<std::string> names;
    db->GetTablesList(names);
    // The added entry is gone, so the table list reads empty.
    EXPECT_TRUE(names.empty()) << "the cancelled entry is not read back";
    session.SetConnected(false);
}

// ---------------------------------------------------------------------------
// The table list

TEST_F(DiskDatabaseTest, TheTableListIsReadFromTheFileBeforeEveryLookUpAndChange) {
    CreateFile();
    // Two database objects on one file with multi-user sessions, so that each change has to be
    // read from the file by the other object.
    auto one = Database(), two = Database();
    TestSession a(*one, true), b(*two, true);
    a.SetConnected(true);
    b.SetConnected(true);
    one->AddTable(7, "Orders", 20, 21, 22);
    one->Commit(SYSTEM_SESSION_ID, false);
    // The other open of the file sees the new table and keeps it.
    int32_t id = 0, meta = 0, most = 0, locks = 0;
    // Look-up ignores case: ORDERS finds the table added as Orders.
    two->OpenTable("ORDERS", id, meta, most, locks);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(meta, 20);
    EXPECT_EQ(most, 21);
    EXPECT_EQ(locks, 22);
    two->AddTable(8, "Lines", 30, 31, 32);
    two->Commit(SYSTEM_SESSION_ID, false);
    // The rename also finds the table by a name in another case.
    one->RenameTable("orders", "Sales");
    one->Commit(SYSTEM_SESSION_ID, false);
    std::vector<std::string> names;
    two->GetTablesList(names);
    // After the rename, Sales stays in Orders' place, ahead of Lines.
    EXPECT_EQ(names, (std::vector<std::string>{"Sales", "Lines"}));
    EXPECT_TRUE(two->TableExists("SALES"));
    two->RemoveTable("Sales");
    two->Commit(SYSTEM_SESSION_ID, false);
    names.clear();
    one->GetTablesList(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Lines"}));
    // Opening a removed table raises 30396.
    EXPECT_EQ(NativeErrorOf([&] { one->OpenTable("Sales", id, meta, most, locks); }), 30396);
    a.SetConnected(false);
    b.SetConnected(false);
}

TEST_F(DiskDatabaseTest, TableListOperationsOfAClosedDatabaseRaiseTheirOwnCodes) {
    // The object was never opened, so each table-list operation raises its own code, while
    // GetTablesList gives an empty list without raising.
    TestDatabase db;
    int32_t id = 0, meta = 0, most = 0, locks = 0;
    EXPECT_EQ(NativeErrorOf([&] { db.OpenTable("T", id, meta, most, locks); }), 20129);
    EXPECT_EQ(NativeErrorOf([&] { db.RemoveTable("T"); }), 20130);
    EXPECT_EQ(NativeErrorOf([&] { db.RenameTable("T", "U"); }), 20131);
    EXPECT_EQ(NativeErrorOf([&] { db.AddTable(1, "T", 1, 2, 3); }), 30389);
    std::vector<std::string> names;
    db.GetTablesList(names);
    EXPECT_TRUE(names.empty());
}

TEST_F(DiskDatabaseTest, ObjectNumbersRiseAndSurviveTheFile) {
    CreateFile();
    int32_t last = 0;
    for (int round = 0; round < 2; ++round) {
        auto db = Database();
        TestSession session(*db, false);
        session.SetConnected(true);
        // Numbers rise by one, and the second round starts above the first round's last, so the
        // counter is kept in the file.
        const int32_t a = db->GetNewObjectId(), b = db->GetNewObjectId();
        EXPECT_GT(a, last);
        EXPECT_EQ(b, a + 1);
        last = b;
        session.SetConnected(false);
    }
}

}  // namespace
