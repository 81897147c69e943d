/*
 * Tests the disk engine's cross-process session slots and table and record locks over one freshly
 * created database file that holds a sessions file and a table locks file of kSessionSlots slots
 * each. SetUp builds the file, and each test reopens it through Open, so several page managers
 * compete for byte locks on the same file. Those managers live in this process or in children run
 * by HoldingChild or RunInChild. LockManagerTest puts a TVOZDatabaseTableLockManager over one
 * locks file and, in TearDown, requires every session's lock list to end empty. Pauses and random
 * numbers go through the fixture's recorder and seeded source, so retry counts and wait ranges can
 * be asserted.
 */
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZDiskEngineLocks.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Sleep.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::ExpectError;
using voz_test::NativeErrorOf;
using voztest::HoldingChild;
using voztest::RunInChild;
using voztest::TempFolder;

namespace {

// Six slots are enough to fill the sessions file in one test (two connects here, two in a child,
// two more) and to reach the refusal.
constexpr int32_t kSessionSlots = 6;

// A database with a sessions file and one table's locks file, both of
// kSessionSlots slots, opened shared in multi-user mode.
class SessionLocksTest : public ::testing::Test {
protected:
    // The creating manager is dropped when SetUp returns, so tests see the file only through
    // managers reopened by Open; ApplyChanges must run first or the two new files' start pages
    // would not be in the file.
    void SetUp() override {
        wpath = dir.WidePath("db.voz");
        auto m = std::make_unique<TVOZDiskPageManager>();
        m->CreateAndOpenDatabase(wpath, {}, 4096, 8);
        sessionsPage = TVOZActiveSessionsFile(m.get()).CreateFile(kSessionSlots);
        TVOZTableLocksFile locks(m.get());
        locksPage = locks.CreateFile(kSessionSlots);
        m->ApplyChanges(SYSTEM_SESSION_ID);
    }

    // Each call gives an independent opener of the same file, which is what lets one process play
    // several competing connections.
    std::unique_ptr<TVOZDiskPageManager> Open(bool multiUser = true) {
        auto m = std::make_unique<TVOZDiskPageManager>();
        // The named locals only label the positional flags passed to OpenDatabase.
        bool readOnly = false, repair = false, multi = multiUser;
        m->OpenDatabase(wpath, {}, readOnly, repair, false, multi);
        return m;
    }

    TempFolder dir;
    std::u16string wpath;
    // Start pages of the two files, -1 until SetUp records the pages returned by CreateFile.
    int32_t sessionsPage = -1, locksPage = -1;
    rtl::RecordingSleeper sleeper;
    // Members are built in declaration order, so the guard is built after sleeper and torn down
    // before it; the tests count sleeper.Pauses to check retry numbers.
    rtl::ScopedSleeper sleeperGuard{sleeper};
    rtl::SeededRandom random{7};
    // A fixed seed makes the retry waits that the tests check repeat from run to run.
    rtl::ScopedRandom randomGuard{random};
};

TEST_F(SessionLocksTest, MultiUserConnectsTakeTheLowestFreeSlotAcrossProcesses) {
    auto m = Open();
    TVOZActiveSessionsFile sessions(m.get());
    sessions.OpenFile(sessionsPage);
    EXPECT_EQ(sessions.MaxSessionCount(), kSessionSlots);
    // Slots are handed out lowest free first, starting at 0.
    EXPECT_EQ(sessions.MultiUserConnect(), 0);
    EXPECT_EQ(sessions.MultiUserConnect(), 1);
    // Another process gets the next slots and sees this one's.
    HoldingChild child([&] {
        // Kept until the child ends, and with them its locks.
        TVOZDiskPageManager* other = Open().release();
        auto* s = new TVOZActiveSessionsFile(other);
        s->OpenFile(sessionsPage);
        const int a = s->MultiUserConnect(), b = s->MultiUserConnect();
        // The child reports success only if it got slots 2 and 3, after the parent's 0 and 1, and
        // counts all four connections through the shared file.
        return a == 2 && b == 3 && s->GetDBFileConnectionsCount() == 4 ? 0 : 1;
    });
    // The checks below need the child to be holding its two slots, so the test stops if it never
    // got there.
    ASSERT_TRUE(child.Ready());
    EXPECT_EQ(sessions.GetDBFileConnectionsCount(), 4);
    sessions.MultiUserDisconnect(0);
    EXPECT_EQ(sessions.MultiUserConnect(), 0) << "a freed number is reused";
    // With slots 0 to 3 taken, the next two connects fill 4 and 5; all six are now in use.
    EXPECT_EQ(sessions.MultiUserConnect(), 4);
    EXPECT_EQ(sessions.MultiUserConnect(), 5);
    ExpectError([&] { sessions.MultiUserConnect(); }, 20094,
                "Cannot connect session. Maximum connections quantity exceeded or database is open in single-user "
                "mode - Native error: 20094");
    // While sessions are connected nobody gets the file single-user.
    EXPECT_FALSE(sessions.SingleUserConnect());
    EXPECT_EQ(child.Finish(), 0);
    // Once the child exits its slots 2 and 3 are freed, leaving the parent's 0, 1, 4 and 5: four
    // connections.
    EXPECT_EQ(sessions.GetDBFileConnectionsCount(), 4);
    EXPECT_EQ(sessions.MultiUserConnect(), 2);
    // Valid slots run from 0 to kSessionSlots - 1, so disconnecting slot 6 is refused with 20095.
    EXPECT_EQ(NativeErrorOf([&] { sessions.MultiUserDisconnect(kSessionSlots); }), 20095);
    // The file lock held elsewhere makes a connect give up without taking a slot.
    sessions.MultiUserDisconnect(2);
    ASSERT_TRUE(sessions.Handle()->LockFile());
    sleeper.Pauses.clear();
    // Connect retries ConnectSessionLockRetries times, pausing once per try, then fails with
    // 20093; the unchanged count below shows no slot was taken.
    EXPECT_EQ(NativeErrorOf([&] { sessions.MultiUserConnect(); }), 20093);
    EXPECT_EQ(sleeper.Pauses.size(), size_t(ConnectSessionLockRetries));
    ASSERT_TRUE(sessions.Handle()->UnlockFile());
    EXPECT_EQ(sessions.GetDBFileConnectionsCount(), 4);
}

TEST_F(SessionLocksTest, SessionRecordsOfThePageStateTrackerStartAndEndClean) {
    auto m = Open();
    TVOZActiveSessionsFile sessions(m.get());
    sessions.OpenFile(sessionsPage);
    TVOZDiskTablePagesCacheManager* tracker = m->TablePagesCacheManager();
    // Session 0 is given a stale S-lock count and table entry before it connects, so the test can
    // show that connecting resets them.
    tracker->TableIsSLocked(0, 9);
    tracker->BeginWorkWithTable(0, 9);
    ASSERT_EQ(sessions.MultiUserConnect(), 0);
    EXPECT_EQ(tracker->GetSessionInfo(0)->GetTableInfo(9)->TableSLockCount, 0);
    // A second stale count shows that disconnect clears the record too.
    tracker->TableIsSLocked(0, 9);
    sessions.MultiUserDisconnect(0);
    EXPECT_EQ(tracker->GetSessionInfo(0)->GetTableInfo(9)->TableSLockCount, 0);
}

TEST_F(SessionLocksTest, SingleUserConnectHoldsEverySlot) {
    auto m = Open(false);
    TVOZActiveSessionsFile sessions(m.get());
    sessions.OpenFile(sessionsPage);
    // Outside multi-user mode connect answers 0 but takes no slot, as the count of 0 shows.
    EXPECT_EQ(sessions.MultiUserConnect(), 0) << "no slot is taken outside multi-user mode";
    EXPECT_EQ(sessions.GetDBFileConnectionsCount(), 0);
    // Single-user connect takes all six slots at once, so the connection count reads
    // kSessionSlots.
    ASSERT_TRUE(sessions.SingleUserConnect());
    EXPECT_EQ(sessions.GetDBFileConnectionsCount(), kSessionSlots);
    // A second process can only read: it finds every slot taken.
    EXPECT_EQ(RunInChild([&] {
                  auto other = Open(false);
                  TVOZActiveSessionsFile s(other.get());
                  s.OpenFile(sessionsPage);
                  const bool single = s.SingleUserConnect();
                  const int32_t count = s.GetDBFileConnectionsCount();
                  // Even a multi-user opener in the child is refused with 20094, because no slot
                  // is free.
                  auto multi = Open(true);
                  TVOZActiveSessionsFile t(multi.get());
                  t.OpenFile(sessionsPage);
                  const int32_t refused = NativeErrorOf([&] { t.MultiUserConnect(); });
                  return !single && count == kSessionSlots && refused == 20094 ? 0 : 1;
              }),
              0);
    sessions.SingleUserDisconnect();
    EXPECT_EQ(sessions.GetDBFileConnectionsCount(), 0);
    // One slot held elsewhere is enough to refuse, and nothing stays taken.
    HoldingChild child([&] {
        TVOZDiskPageManager* other = Open(true).release();
        auto* s = new TVOZActiveSessionsFile(other);
        s->OpenFile(sessionsPage);
        return s->MultiUserConnect() == 0 ? 0 : 1;
    });
    ASSERT_TRUE(child.Ready());
    // One slot held by the child is enough to fail, and the slots the parent took while trying are
    // released: the count shows only the child's one.
    EXPECT_FALSE(sessions.SingleUserConnect());
    EXPECT_EQ(sessions.GetDBFileConnectionsCount(), 1);
    EXPECT_EQ(child.Finish(), 0);
    EXPECT_TRUE(sessions.SingleUserConnect());
    sessions.SingleUserDisconnect();
}

TEST_F(SessionLocksTest, LocksFileBytesAndRecordSlots) {
    auto m = Open();
    TVOZTableLocksFile locks(m.get());
    // Before OpenFile each method fails with an error number of its own, from 10483 to 10494.
    EXPECT_EQ(NativeErrorOf([&] { locks.GetStartPageNo(); }), 10483);
    EXPECT_EQ(NativeErrorOf([&] { locks.LockTable(0, ltS); }), 10489);
    EXPECT_EQ(NativeErrorOf([&] { locks.IsTableLockedByAnyOtherSession(0, ltS); }), 10490);
    EXPECT_EQ(NativeErrorOf([&] { locks.LockRecord(0, {}); }), 10491);
    EXPECT_EQ(NativeErrorOf([&] { locks.UnlockRecord(0, {}); }), 10492);
    EXPECT_EQ(NativeErrorOf([&] { locks.IsRecordLockedByAnyOtherSession(0, {}); }), 10493);
    EXPECT_EQ(NativeErrorOf([&] { locks.UnlockTable(0, ltS); }), 10494);
    locks.OpenFile(locksPage);
    EXPECT_EQ(locks.MaxSessionCount(), kSessionSlots);
    // Table lock bytes are grouped by lock type, one byte per slot; for session 2 with 6 slots the
    // RW byte is 4 * 6 + 2 = 26, the record lock byte 5 * 6 + 2 = 32, and the record id starts at
    // 6 * 6 + 6 * 2 = 48.
    EXPECT_EQ(locks.GetTableLockByteNo(2, ltRW), 4 * kSessionSlots + 2);
    EXPECT_EQ(locks.GetRecordLockByteNo(2), 5 * kSessionSlots + 2);
    EXPECT_EQ(locks.GetRecordLockRecordIDByteNo(2), 6 * kSessionSlots + 12);
    // Both ends just outside the valid range, -1 and kSessionSlots, are refused with 20200.
    for (int32_t bad : {-1, kSessionSlots}) EXPECT_EQ(NativeErrorOf([&] { locks.LockTable(bad, ltS); }), 20200) << bad;
    EXPECT_FALSE(locks.LockTable(1, ltX));

    // Content byte n of the one-page file lies after the page and file headers.
    const int64_t content = m->GetPageOffset(locksPage) + 40 + 10;
    ASSERT_TRUE(locks.LockTable(1, ltS));
    // Session 1's S byte is kSessionSlots + 1 and session 0's is kSessionSlots; only the first is
    // locked.
    EXPECT_TRUE(m->DatabaseFile()->IsByteLocked(content + kSessionSlots + 1));
    EXPECT_FALSE(m->DatabaseFile()->IsByteLocked(content + kSessionSlots));
    // The asking session's own byte is skipped, so session 1 sees no other S lock while sessions 0
    // and 5 see session 1's.
    EXPECT_FALSE(locks.IsTableLockedByAnyOtherSession(1, ltS));
    EXPECT_TRUE(locks.IsTableLockedByAnyOtherSession(0, ltS));
    EXPECT_TRUE(locks.IsTableLockedByAnyOtherSession(kSessionSlots - 1, ltS));
    // RW for session 0 conflicts with session 1's S lock, whereas SIRW can sit beside it.
    EXPECT_FALSE(locks.IsTableLockAllowed(0, ltRW, false));
    EXPECT_TRUE(locks.IsTableLockAllowed(1, ltRW, false)) << "a session's own lock does not stand in its way";
    EXPECT_TRUE(locks.IsTableLockAllowed(0, ltSIRW, false));
    EXPECT_TRUE(locks.UnlockTable(1, ltS));

    const TVOZPageItemID record{17, 3}, another{17, 4};
    ASSERT_TRUE(locks.LockRecord(4, record));
    EXPECT_TRUE(m->DatabaseFile()->IsByteLocked(content + 5 * kSessionSlots + 4));
    {
        // The record's id in the session's slot: PageNo, then PageItemNo.
        std::ifstream in(dir.Path("db.voz"), std::ios::binary);
        // Each session has a 6-byte record id slot after the record lock bytes; session 4's starts
        // at 6 * kSessionSlots + 24.
        in.seekg(content + 6 * kSessionSlots + 6 * 4);
        uint8_t slot[6] = {};
        in.read(reinterpret_cast<char*>(slot), 6);
        // PageNo 17 is stored as four little-endian bytes, then PageItemNo 3 as two.
        EXPECT_EQ(std::vector<uint8_t>(slot, slot + 6), std::vector<uint8_t>({17, 0, 0, 0, 3, 0}));
    }
    // A record counts as locked only for a matching id and only to sessions other than its owner.
    EXPECT_TRUE(locks.IsRecordLockedByAnyOtherSession(0, record));
    EXPECT_FALSE(locks.IsRecordLockedByAnyOtherSession(0, another));
    EXPECT_FALSE(locks.IsRecordLockedByAnyOtherSession(4, record));
    // Another process reads the record id from the file.
    EXPECT_EQ(RunInChild([&] {
                  auto other = Open();
                  TVOZTableLocksFile l(other.get());
                  l.OpenFile(locksPage);
                  // The child sees the parent's record id through the file, and cannot lock
                  // session 4's record byte because the parent's process holds it.
                  return l.IsRecordLockedByAnyOtherSession(0, record) && !l.LockRecord(4, another) ? 0 : 1;
              }),
              0);
    EXPECT_TRUE(locks.UnlockRecord(4, record));
    EXPECT_FALSE(locks.IsRecordLockedByAnyOtherSession(0, record));
}

class LockManagerTest : public SessionLocksTest {
protected:
    void SetUp() override {
        SessionLocksTest::SetUp();
        // The fixture's own manager is opened after the base SetUp has built and closed the file.
        m = Open();
        locks = std::make_unique<TVOZTableLocksFile>(m.get());
        locks->OpenFile(locksPage);
        manager = std::make_unique<TVOZDatabaseTableLockManager>(kSessionSlots, m.get());
    }
    void TearDown() override {
        // Every test must release every lock it took, because TearDown fails any session whose
        // list is not empty.
        for (int32_t s = 0; s < kSessionSlots; ++s) EXPECT_EQ(manager->SessionLocks(s).Count(), 0) << s;
    }

    // Three tries with a wait of 20 by default; the callers below pass other counts where they
    // check pauses.
    bool Lock(int32_t session, TVOZLockType type, int32_t tries = 3) {
        return manager->LockTable(session, type, locks.get(), tries, 20, false, false);
    }
    // Absolute file offset of the session's table lock byte: content start plus
    // GetTableLockByteNo, as in the byte-layout test above.
    bool OwnByte(int32_t session, TVOZLockType type) {
        return m->DatabaseFile()->IsByteLocked(m->GetPageOffset(locks->GetStartPageNo()) + 40 + 10 +
                                              locks->GetTableLockByteNo(session, type));
    }

    std::unique_ptr<TVOZDiskPageManager> m;
    std::unique_ptr<TVOZTableLocksFile> locks;
    std::unique_ptr<TVOZDatabaseTableLockManager> manager;
};

TEST(LockStrength, FollowsTheCompatibilityTable) {
    EXPECT_TRUE(IsLockStronger(ltRW, ltS));
    EXPECT_FALSE(IsLockStronger(ltS, ltRW));
    EXPECT_TRUE(IsLockStronger(ltXIRW, ltSIRW));
    EXPECT_TRUE(IsLockStronger(ltX, ltIS));
    EXPECT_FALSE(IsLockStronger(ltIS, ltX));
    // Every lock type counts as at least as strong as itself.
    for (int t = 0; t < VOZLockTypeCount; ++t) EXPECT_TRUE(IsLockStronger(TVOZLockType(t), TVOZLockType(t)));
}

TEST_F(LockManagerTest, CountsRepeatedLocksOnOneByte) {
    ASSERT_TRUE(Lock(2, ltS));
    ASSERT_TRUE(Lock(2, ltS));
    // A repeated lock of the same type adds to the list item's LockCount and takes no second byte.
    EXPECT_EQ(manager->SessionLocks(2).Items(0).LockCount, 2);
    EXPECT_TRUE(OwnByte(2, ltS));
    EXPECT_TRUE(manager->UnlockTable(2, ltS, locks.get(), false, false));
    // The byte goes only when LockCount falls to zero, on the second release.
    EXPECT_TRUE(OwnByte(2, ltS)) << "one release keeps the byte";
    EXPECT_TRUE(manager->UnlockTable(2, ltS, locks.get(), false, false));
    EXPECT_FALSE(OwnByte(2, ltS));
    ExpectError([&] { manager->UnlockTable(2, ltS, locks.get(), false, false); }, 20202,
                "Cannot remove table lock. Lock not found - Native error: 20202");
    // With the fourth argument true, releasing a lock that is not there returns true where it
    // would otherwise throw 20202.
    EXPECT_TRUE(manager->UnlockTable(2, ltS, locks.get(), true, false));
    // Twice SIRW is refused the second time.
    ASSERT_TRUE(Lock(2, ltSIRW));
    // Unlike S, SIRW is not counted: a second request by the same session fails.
    EXPECT_FALSE(Lock(2, ltSIRW));
    EXPECT_TRUE(manager->UnlockTable(2, ltSIRW, locks.get(), false, false));
    EXPECT_EQ(NativeErrorOf([&] { Lock(kSessionSlots, ltS); }), 20200);
}

// Lists are made for the sessions that lock, in any order of their slots:
// the last slot, then the first, each keeps its own; a slot past the last
// is refused whether it asks for its locks or for a lock.
TEST_F(LockManagerTest, EverySlotUpToTheLastKeepsItsOwnLocks) {
    const int32_t last = kSessionSlots - 1;
    ASSERT_TRUE(Lock(last, ltS));
    // Session 0 locks after the last slot, and its two IS requests become one item counted twice.
    ASSERT_TRUE(Lock(0, ltIS));
    ASSERT_TRUE(Lock(0, ltIS));
    EXPECT_EQ(manager->SessionLocks(last).Count(), 1);
    EXPECT_TRUE(manager->SessionLocks(last).LockExists(ltS, locksPage));
    EXPECT_EQ(manager->SessionLocks(0).Items(0).LockCount, 2);
    EXPECT_EQ(manager->SessionLocks(1).Count(), 0);
    // Asking for a list outside 0 to kSessionSlots - 1 is refused with 20200, just as a lock
    // request is.
    EXPECT_EQ(NativeErrorOf([&] { manager->SessionLocks(kSessionSlots); }), 20200);
    EXPECT_EQ(NativeErrorOf([&] { manager->SessionLocks(-1); }), 20200);
    EXPECT_TRUE(manager->UnlockTable(last, ltS, locks.get(), false, false));
    EXPECT_TRUE(manager->UnlockTable(0, ltIS, locks.get(), false, false));
    EXPECT_TRUE(manager->UnlockTable(0, ltIS, locks.get(), false, false));
    EXPECT_NO_THROW(manager->Destroy());
}

TEST_F(LockManagerTest, AWeakerLockUnderAStrongerOneGetsItsByteWhenTheStrongerGoes) {
    ASSERT_TRUE(Lock(1, ltRW));
    ASSERT_TRUE(Lock(1, ltS));
    // A weaker lock requested under a held stronger one is granted as a list item without its own
    // byte.
    EXPECT_FALSE(OwnByte(1, ltS)) << "granted under the stronger lock, without a byte";
    EXPECT_FALSE(manager->SessionLocks(1).Items(1).HasPhysicalLock);
    // Another session cannot read-lock meanwhile.
    sleeper.Pauses.clear();
    // Four tries give four pauses, each in the range from half the given wait of 20 up to just
    // below it.
    EXPECT_FALSE(Lock(3, ltS, 4));
    EXPECT_EQ(sleeper.Pauses.size(), 4u);
    for (uint32_t p : sleeper.Pauses) EXPECT_TRUE(p >= 10 && p < 20) << p;
    // Releasing RW gives the S item its byte, and S moves to Items(0) once RW leaves the list.
    EXPECT_TRUE(manager->UnlockTable(1, ltRW, locks.get(), false, false));
    EXPECT_TRUE(OwnByte(1, ltS));
    EXPECT_FALSE(OwnByte(1, ltRW));
    EXPECT_TRUE(manager->SessionLocks(1).Items(0).HasPhysicalLock);
    EXPECT_TRUE(Lock(3, ltS));
    EXPECT_TRUE(manager->UnlockTable(3, ltS, locks.get(), false, false));
    EXPECT_TRUE(manager->UnlockTable(1, ltS, locks.get(), false, false));

    // Two weaker locks under RW; the first one's byte is held by another
    // opener of the file, the second one's is free. The stronger lock stays,
    // byte and all, rather than leave the first without protection.
    ASSERT_TRUE(Lock(1, ltRW));
    ASSERT_TRUE(Lock(1, ltS));
    ASSERT_TRUE(Lock(1, ltIS));
    auto elsewhere = Open();
    TVOZTableLocksFile other(elsewhere.get());
    other.OpenFile(locksPage);
    ASSERT_TRUE(other.LockTable(1, ltS));
    // Release fails because the S byte is held by another opener; RW stays in the list and on the
    // file so the S lock stays covered.
    EXPECT_FALSE(manager->UnlockTable(1, ltRW, locks.get(), false, false));
    EXPECT_TRUE(OwnByte(1, ltRW));
    EXPECT_TRUE(manager->SessionLocks(1).LockExists(ltRW, locksPage));
    ASSERT_TRUE(other.UnlockTable(1, ltS));
    // Once the other opener lets go, the release succeeds, and both weaker locks now hold their
    // own bytes.
    EXPECT_TRUE(manager->UnlockTable(1, ltRW, locks.get(), false, false));
    EXPECT_FALSE(OwnByte(1, ltRW));
    EXPECT_TRUE(OwnByte(1, ltS));
    EXPECT_TRUE(OwnByte(1, ltIS));
    EXPECT_TRUE(manager->UnlockTable(1, ltS, locks.get(), false, false));
    EXPECT_TRUE(manager->UnlockTable(1, ltIS, locks.get(), false, false));
}

TEST_F(LockManagerTest, ExclusiveLockKeepsTheLocksFileLockAndStopsOtherProcesses) {
    ASSERT_TRUE(Lock(0, ltX));
    // X takes byte 0 of the locks file's first page, and that stops other sessions' locks in this
    // process and in others.
    EXPECT_TRUE(m->IsPageByteLocked(locks->GetStartPageNo(), 0));
    EXPECT_FALSE(Lock(1, ltIS));
    EXPECT_EQ(RunInChild([&] {
                  auto other = Open();
                  TVOZTableLocksFile l(other.get());
                  l.OpenFile(locksPage);
                  TVOZDatabaseTableLockManager mgr(kSessionSlots, other.get());
                  // The child returns 0 when its IS lock is refused, so 0 means the exclusive lock
                  // reached across processes.
                  return mgr.LockTable(3, ltIS, &l, 5, 20, false, false) ? 1 : 0;
              }),
              0);
    EXPECT_TRUE(manager->UnlockTable(0, ltX, locks.get(), false, false));
    EXPECT_FALSE(m->IsPageByteLocked(locks->GetStartPageNo(), 0));
    EXPECT_EQ(RunInChild([&] {
                  auto other = Open();
                  TVOZTableLocksFile l(other.get());
                  l.OpenFile(locksPage);
                  TVOZDatabaseTableLockManager mgr(kSessionSlots, other.get());
                  const bool ok = mgr.LockTable(3, ltIS, &l, 5, 20, false, false);
                  return ok && mgr.UnlockTable(3, ltIS, &l, false, false) ? 0 : 1;
              }),
              0);
}

TEST_F(LockManagerTest, AReleaseThatFailsKeepsTheLockItCouldNotRelease) {
    // A record lock under X has no byte yet; releasing X gives it one and
    // writes the record's id, which fails while the locks page is unreadable.
    const TVOZPageItemID record{8, 2};
    ASSERT_TRUE(Lock(1, ltX));
    ASSERT_TRUE(manager->LockRecord(1, locks.get(), record, 3, 20));
    // setType writes a little-endian 16-bit page type over the locks page's header, so ptTableList
    // makes the page unreadable as a locks file.
    const int64_t typeAt = m->GetPageOffset(locksPage) + diskpage::PageType;
    const auto setType = [&](uint16_t type) {
        std::fstream io(dir.Path("db.voz"), std::ios::binary | std::ios::in | std::ios::out);
        io.seekp(typeAt);
        const char bytes[2] = {static_cast<char>(type & 0xFF), static_cast<char>(type >> 8)};
        io.write(bytes, 2);
    };
    setType(ptTableList);
    // Releasing X fails with 20155 while giving the record lock its byte, and the lock state is
    // left as it was: X is still held and the U byte is untaken.
    EXPECT_EQ(NativeErrorOf([&] { manager->UnlockTable(1, ltX, locks.get(), false, false); }), 20155);
    EXPECT_TRUE(manager->SessionLocks(1).LockExists(ltX, locksPage)) << "the exclusive lock is still held";
    EXPECT_TRUE(m->IsPageByteLocked(locksPage, 0));
    EXPECT_FALSE(OwnByte(1, ltU));
    setType(ptTableLocksFile);
    EXPECT_TRUE(manager->UnlockTable(1, ltX, locks.get(), false, false));
    EXPECT_FALSE(m->IsPageByteLocked(locksPage, 0));
    // After a successful release of X, the record's id is written to the file, so session 2 sees
    // the record as locked.
    EXPECT_TRUE(manager->IsRecordLocked(2, locks.get(), record));
    EXPECT_TRUE(manager->UnlockRecord(1, locks.get(), record));
}

TEST_F(LockManagerTest, LocksTakenBeforeAnExclusiveLockAreReleasedUnderIt) {
    // The session's own X holds the locks file's lock: releasing what it
    // held before must not wait for that lock.
    const TVOZPageItemID record{6, 1};
    // Order matters: IS and the record lock are taken before X, and S after it.
    ASSERT_TRUE(Lock(1, ltIS));
    ASSERT_TRUE(manager->LockRecord(1, locks.get(), record, 3, 20));
    ASSERT_TRUE(Lock(1, ltX));
    ASSERT_TRUE(Lock(1, ltS));
    sleeper.Pauses.clear();
    EXPECT_TRUE(manager->UnlockTable(1, ltIS, locks.get(), false, false));
    EXPECT_FALSE(OwnByte(1, ltIS));
    EXPECT_TRUE(manager->UnlockRecord(1, locks.get(), record));
    EXPECT_FALSE(OwnByte(1, ltU));
    // No pauses means these releases never waited on the locks file lock that X holds.
    EXPECT_TRUE(sleeper.Pauses.empty()) << sleeper.Pauses.size();
    EXPECT_TRUE(m->IsPageByteLocked(locksPage, 0)) << "X keeps the locks file's lock";
    EXPECT_TRUE(manager->UnlockTable(1, ltX, locks.get(), false, false));
    EXPECT_TRUE(OwnByte(1, ltS)) << "the read lock got its byte when X went";
    EXPECT_FALSE(m->IsPageByteLocked(locksPage, 0));
    EXPECT_TRUE(manager->UnlockTable(1, ltS, locks.get(), false, false));
    EXPECT_TRUE(sleeper.Pauses.empty());
}

TEST_F(LockManagerTest, OneRecordLockPerSessionAndTable) {
    const TVOZPageItemID first{5, 1}, second{5, 2};
    ASSERT_TRUE(manager->LockRecord(1, locks.get(), first, 3, 20));
    // A session may hold one record lock per table: a second record is refused until the first
    // goes.
    EXPECT_FALSE(manager->LockRecord(1, locks.get(), second, 3, 20));
    EXPECT_TRUE(manager->IsRecordLocked(2, locks.get(), first));
    EXPECT_FALSE(manager->LockRecord(2, locks.get(), first, 3, 20));
    EXPECT_TRUE(manager->LockRecord(2, locks.get(), second, 3, 20));
    EXPECT_TRUE(manager->UnlockRecord(1, locks.get(), first));
    // Releasing a record lock that is not held returns false rather than throwing.
    EXPECT_FALSE(manager->UnlockRecord(1, locks.get(), first));
    EXPECT_TRUE(manager->LockRecord(1, locks.get(), first, 3, 20));
    EXPECT_TRUE(manager->UnlockRecord(1, locks.get(), first));
    EXPECT_TRUE(manager->UnlockRecord(2, locks.get(), second));
}

TEST_F(LockManagerTest, CommitRaisesWriteIntentAndClearsTheTransactionLocks) {
    const TVOZPageItemID record{9, 1};
    ASSERT_TRUE(manager->LockTable(1, ltXIRW, locks.get(), 3, 20, false, false));
    ASSERT_TRUE(manager->LockRecord(1, locks.get(), record, 3, 20));
    EXPECT_FALSE(manager->SessionLocks(1).Items(1).HasPhysicalLock)
        << "under XIRW taken without XIRW-after-SIRW the record lock needs no byte";
    // Adds an RW lock with its byte before commit.
    ASSERT_TRUE(manager->AddRWLocksBeforeCommit(1));
    EXPECT_TRUE(OwnByte(1, ltRW));
    // Clearing drops the RW and XIRW locks, but keeps the record lock (kept as U) and an SIRW lock
    // on its table.
    ASSERT_TRUE(manager->ClearTransactionLocks(1));
    // The record lock stays, with a write-intent lock on its table.
    const TVOZTableLockList& left = manager->SessionLocks(1);
    ASSERT_EQ(left.Count(), 2);
    EXPECT_TRUE(left.LockExists(ltU, locksPage));
    EXPECT_TRUE(left.LockExists(ltSIRW, locksPage));
    EXPECT_FALSE(OwnByte(1, ltRW));
    EXPECT_FALSE(OwnByte(1, ltXIRW));
    EXPECT_TRUE(OwnByte(1, ltSIRW));
    EXPECT_TRUE(OwnByte(1, ltU)) << "the record lock became physical when XIRW went";
    EXPECT_TRUE(manager->IsRecordLocked(2, locks.get(), record)) << "with the record's id for the others to see";
    EXPECT_FALSE(manager->LockRecord(2, locks.get(), record, 2, 20));
    EXPECT_TRUE(manager->UnlockRecord(1, locks.get(), record));
    EXPECT_TRUE(manager->UnlockTable(1, ltSIRW, locks.get(), false, false));

    // A reader elsewhere makes the commit's RW lock fail; nothing is left.
    ASSERT_TRUE(Lock(2, ltS));
    // Session 2's S lock is taken first, so the RW lock asked for at commit must conflict with it.
    ASSERT_TRUE(manager->LockTable(1, ltXIRW, locks.get(), 3, 20, false, true));
    sleeper.Pauses.clear();
    EXPECT_FALSE(manager->AddRWLocksBeforeCommit(1));
    // Commit tries CommitTablesLockRetries times, pausing before each retry, and leaves no RW item
    // behind.
    EXPECT_EQ(sleeper.Pauses.size(), size_t(CommitTablesLockRetries));
    EXPECT_FALSE(manager->SessionLocks(1).LockExists(ltRW, locksPage));
    EXPECT_TRUE(manager->ClearTransactionLocks(1));
    EXPECT_TRUE(manager->UnlockTable(2, ltS, locks.get(), false, false));
    EXPECT_NO_THROW(manager->Destroy());
}

TEST_F(LockManagerTest, ListsWithLocksLeftAreReported) {
    ASSERT_TRUE(Lock(0, ltIS));
    // Destroy refuses with 20201 while any list still holds a lock.
    EXPECT_EQ(NativeErrorOf([&] { manager->Destroy(); }), 20201);
    TVOZTableLockList list;
    list.AddLock(ltS, 3, true, false);
    EXPECT_EQ(NativeErrorOf([&] { list.Destroy(); }), 20201);
    bool physical = false;
    // RemoveLock reports through physical whether the removed item had a byte; the third argument
    // given to AddLock was true, so here it had one.
    list.RemoveLock(ltS, 3, physical, false);
    EXPECT_TRUE(physical);
    EXPECT_NO_THROW(list.Destroy());
    EXPECT_TRUE(manager->UnlockTable(0, ltIS, locks.get(), false, false));
}

}  // namespace
