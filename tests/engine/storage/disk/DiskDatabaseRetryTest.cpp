// Retry loops of the disk database's locks: the tries are counted through
// the lowered ceiling, the pauses go through the injectable pause, and the
// database's lock is let go at every level for the whole of each pause.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "DiskDatabaseFixture.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using namespace voz_diskdb_test;
using voz_test::NativeErrorOf;

namespace {

// With the ceiling lowered to 3, every refused lock makes exactly three pauses, so the pause lists
// below have three entries.
constexpr int32_t kTries = 3;

// Two database objects on one file, each with a connected multi-user session: other takes the file
// locks, and db has to retry against them.
class DiskDatabaseRetry : public DiskDatabaseTest {
protected:
    void SetUp() override {
        CreateFile();
        db = Database();
        other = Database();
        session = std::make_unique<TestSession>(*db, true);
        otherSession = std::make_unique<TestSession>(*other, true);
        session->SetConnected(true);
        otherSession->SetConnected(true);
    }
    void TearDown() override {
        session->SetConnected(false);
        otherSession->SetConnected(false);
    }

    // Runs Work under two levels of the database's lock and gives the
    // native code it raised; every pause is noted with whether the lock
    // was let go for it, and the lock must be back as deep afterwards.
    int32_t UnderTheLock(const std::function<void()>& Work) {
        // Each pause is recorded, and the fixture notes whether this thread still held the
        // database lock or the table-lock manager's lock during it.
        CallbackSleeper noting([&](uint32_t ms) {
            pauses.push_back(ms);
            if (db->LockHeld() || db->TableLockManager()->LockHeldByThisThread()) heldDuringPause = true;
        });
        // The recording sleeper replaces the pause only for this scope, so the retry loops call it
        // instead of sleeping.
        rtl::ScopedSleeper guard(noting);
        TVOZLockRetriesCeiling ceiling(kTries);
        TVOZDatabaseDataLock outer(*db);
        // A second level of the lock, so the retry loop has to let go of every level before it
        // pauses, not just the innermost one.
        TVOZDatabaseDataLock inner(*db);
        const int32_t code = NativeErrorOf(Work);
        // The lock must be held again after Work, even when Work ended in a native error.
        EXPECT_TRUE(db->LockHeld());
        return code;
    }

    std::unique_ptr<TestDatabase> db, other;
    std::unique_ptr<TestSession> session, otherSession;
    std::vector<uint32_t> pauses;
    bool heldDuringPause = false;
};

TEST_F(DiskDatabaseRetry, TheTablesByteIsTriedTheLoweredNumberOfTimesWithTheLockLetGo) {
    // The other open takes the tables byte first, so every try by db is refused.
    ASSERT_TRUE(other->DiskPageManager()->LockTables());
    EXPECT_EQ(UnderTheLock([&] { db->LockTables(); }), 20210);
    // 3 tries give three pauses of LockTablesDelay each.
    EXPECT_EQ(pauses, std::vector<uint32_t>(kTries, LockTablesDelay));
    EXPECT_FALSE(heldDuringPause);
    ASSERT_TRUE(other->DiskPageManager()->UnlockTables());
    // Once released, db gets the byte, and the other open is now the one that is refused.
    db->LockTables();
    EXPECT_EQ(NativeErrorOf([&] { other->LockTables(); }), 20210) << "held by the first now";
    db->UnlockTables();
    // Unlocking a tables byte that is no longer held raises its own code, 20211.
    EXPECT_EQ(NativeErrorOf([&] { db->UnlockTables(); }), 20211) << "not held any more";
}

TEST_F(DiskDatabaseRetry, ACommitWaitsForTheHeaderLockWithTheLockLetGo) {
    // A pending table gives the commit something to write, so it needs the header lock that other
    // holds.
    db->AddTable(5, "T", 10, 11, 12);
    ASSERT_TRUE(other->DiskPageManager()->LockDBHeader());
    EXPECT_EQ(UnderTheLock([&] { db->Commit(SYSTEM_SESSION_ID, false); }), 20213);
    EXPECT_EQ(pauses, std::vector<uint32_t>(kTries, DBHeaderLockDelay));
    EXPECT_FALSE(heldDuringPause);
    ASSERT_TRUE(other->DiskPageManager()->UnlockDBHeader());
    db->Commit(SYSTEM_SESSION_ID, false);
    int32_t id = 0, meta = 0, most = 0, locks = 0;
    // After the header lock is released, the same commit goes through, and the other open reads
    // table 5 from the file.
    other->OpenTable("T", id, meta, most, locks);
    EXPECT_EQ(id, 5);
}

TEST_F(DiskDatabaseRetry, TableAndRecordLocksAreTriedTheLoweredNumberOfTimesWithBothLocksLetGo) {
    // The table-locks file is created through db and committed, so that the other page manager can
    // open it at the same page.
    TVOZTableLocksFile made(db->DiskPageManager());
    const int32_t page = made.CreateFile(db->MaxSessionCount());
    db->Commit(SYSTEM_SESSION_ID, false);
    TVOZTableLocksFile mine(db->DiskPageManager()), theirs(other->DiskPageManager());
    mine.OpenFile(page);
    theirs.OpenFile(page);
    const int32_t me = session->SessionID(), they = otherSession->SessionID();
    TVOZDatabaseTableLockManager* locks = db->TableLockManager();
    TVOZDatabaseTableLockManager* theirLocks = other->TableLockManager();

    // The other session takes an exclusive table lock at once: one try and no delay.
    ASSERT_TRUE(theirLocks->LockTable(they, ltX, &theirs, 1, 0, false, false));
    bool granted = true;
    UnderTheLock([&] {
        // The caller holds the manager's lock as well, as a commit does.
        locks->Lock();
        // OpenTableLockRetries is passed, but the lowered ceiling limits it to three tries.
        granted = locks->LockTable(me, ltS, &mine, OpenTableLockRetries, OpenTableLockDelay, true, false);
        locks->Unlock();
    });
    EXPECT_FALSE(granted);
    // Only the number of pauses is checked for the table lock; the record lock below also checks
    // their length.
    EXPECT_EQ(pauses.size(), size_t(kTries));
    EXPECT_FALSE(heldDuringPause);
    ASSERT_TRUE(theirLocks->UnlockTable(they, ltX, &theirs, false, false));

    pauses.clear();
    const TVOZPageItemID record{9, 2};
    ASSERT_TRUE(theirLocks->LockRecord(they, &theirs, record, 1, 0));
    // The 40 ms delay is passed directly, so each of the three pauses is 40.
    UnderTheLock([&] { granted = locks->LockRecord(me, &mine, record, GetRecordTableLockRetries, 40); });
    EXPECT_FALSE(granted);
    EXPECT_EQ(pauses, std::vector<uint32_t>(kTries, 40));
    EXPECT_FALSE(heldDuringPause);
    ASSERT_TRUE(theirLocks->UnlockRecord(they, &theirs, record));
    // With the record free again, a single try succeeds at once.
    EXPECT_TRUE(locks->LockRecord(me, &mine, record, 1, 0));
    EXPECT_TRUE(locks->UnlockRecord(me, &mine, record));
}

TEST_F(DiskDatabaseRetry, AConnectWaitsForTheSessionsFileWithTheLockLetGo) {
    // The other open locks the whole sessions file, so a new connect through db cannot register.
    ASSERT_TRUE(other->ActiveSessionsFile()->Handle()->LockFile());
    TestSession third(*db, true);
    EXPECT_EQ(UnderTheLock([&] { third.SetConnected(true); }), 20093);
    EXPECT_EQ(pauses, std::vector<uint32_t>(kTries, ConnectSessionLockDelay));
    EXPECT_FALSE(heldDuringPause);
    // The refused connect leaves no entry; only the fixture's own session stays counted.
    EXPECT_EQ(db->SessionCount(), 1);
    ASSERT_TRUE(other->ActiveSessionsFile()->Handle()->UnlockFile());
    third.SetConnected(true);
    // Numbers 0 and 1 belong to the fixture's two sessions, whichever object opened them, so the
    // lowest free number in the file is 2.
    EXPECT_EQ(third.SessionID(), 2);
    third.SetConnected(false);
}

TEST_F(DiskDatabaseRetry, AnotherThreadGetsTheDatabaseDuringThePause) {
    ASSERT_TRUE(other->DiskPageManager()->LockTables());
    bool otherThreadRan = false;
    // The pause joins a thread that takes db's lock, so the pause can only end if the retry loop
    // has let that lock go.
    CallbackSleeper letIn([&](uint32_t) {
        std::thread t([&] {
            TVOZDatabaseDataLock lock(*db);
            otherThreadRan = true;
        });
        t.join();
    });
    rtl::ScopedSleeper guard(letIn);
    // One try is enough, since the single pause is where the other thread has to get in.
    TVOZLockRetriesCeiling ceiling(1);
    TVOZDatabaseDataLock held(*db);
    EXPECT_EQ(NativeErrorOf([&] { db->LockTables(); }), 20210);
    EXPECT_TRUE(otherThreadRan);
    ASSERT_TRUE(other->DiskPageManager()->UnlockTables());
}

}  // namespace
