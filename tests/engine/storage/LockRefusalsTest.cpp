// The refusals of the lock manager and the sessions file: a lock byte that
// the rules allow but the file refuses, a byte that cannot be let go, and
// the sessions file whose own lock another process holds. Each is reported
// with its code, and no lock is left behind by the refusal.
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "TempDir.h"
#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZDiskEngineLocks.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Sleep.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::ExpectError;
using voztest::TempFolder;

namespace {

constexpr int32_t kSlots = 4;

class LockRefusalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        wpath = dir.WidePath("db.voz");
        {
            TVOZDiskPageManager c;
            c.CreateAndOpenDatabase(wpath, {}, 4096, 8);
            sessionsPage = TVOZActiveSessionsFile(&c).CreateFile(kSlots);
            TVOZTableLocksFile l(&c);
            locksPage = l.CreateFile(kSlots);
            c.ApplyChanges(SYSTEM_SESSION_ID);
        }
        m = Open();
        locks = std::make_unique<TVOZTableLocksFile>(m.get());
        locks->OpenFile(locksPage);
        manager = std::make_unique<TVOZDatabaseTableLockManager>(kSlots, m.get());
        // Another process's view of the same file.
        elsewhere = Open();
        otherLocks = std::make_unique<TVOZTableLocksFile>(elsewhere.get());
        otherLocks->OpenFile(locksPage);
    }
    void TearDown() override { EXPECT_NO_THROW(manager->Destroy()); }

    std::unique_ptr<TVOZDiskPageManager> Open() {
        auto pm = std::make_unique<TVOZDiskPageManager>();
        bool readOnly = false, repair = false, multi = true;
        pm->OpenDatabase(wpath, {}, readOnly, repair, false, multi);
        return pm;
    }

    bool LocksFileLockFree() {
        if (!otherLocks->LockFile()) return false;
        otherLocks->UnlockFile();
        return true;
    }

    static std::string Text(const char* text, int32_t code) {
        return std::string(text) + " - Native error: " + std::to_string(code);
    }

    TempFolder dir;
    std::u16string wpath;
    int32_t sessionsPage = -1, locksPage = -1;
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard{sleeper};
    rtl::SeededRandom random{3};
    rtl::ScopedRandom randomGuard{random};
    std::unique_ptr<TVOZDiskPageManager> m, elsewhere;
    std::unique_ptr<TVOZTableLocksFile> locks, otherLocks;
    std::unique_ptr<TVOZDatabaseTableLockManager> manager;
};

// A process that still holds session 1's byte (one whose connection the
// database has not noticed to be gone) does not show up as another
// session: the lock is allowed, and its byte is refused.
TEST_F(LockRefusalsTest, ATableLockByteRefusedAlthoughAllowed) {
    ASSERT_TRUE(otherLocks->LockTable(1, ltS));
    ExpectError([&] { manager->LockTable(1, ltS, locks.get(), 3, 20, false, false); }, 20203,
                Text("Cannot set table lock", 20203));
    EXPECT_EQ(manager->SessionLocks(1).Count(), 0);
    EXPECT_TRUE(LocksFileLockFree());
    ASSERT_TRUE(otherLocks->UnlockTable(1, ltS));
    EXPECT_TRUE(manager->LockTable(1, ltS, locks.get(), 3, 20, false, false));
    EXPECT_TRUE(manager->UnlockTable(1, ltS, locks.get(), false, false));
}

TEST_F(LockRefusalsTest, ATableLockByteThatCannotBeLetGo) {
    ASSERT_TRUE(manager->LockTable(2, ltRW, locks.get(), 3, 20, false, false));
    // The byte was let go behind the manager's back.
    ASSERT_TRUE(locks->UnlockTable(2, ltRW));
    ExpectError([&] { manager->UnlockTable(2, ltRW, locks.get(), false, false); }, 20204,
                Text("Cannot unlock table", 20204));
    EXPECT_TRUE(manager->SessionLocks(2).LockExists(ltRW, locksPage)) << "the lock is kept as the session's";
    EXPECT_TRUE(LocksFileLockFree());
    ASSERT_TRUE(locks->LockTable(2, ltRW));
    EXPECT_TRUE(manager->UnlockTable(2, ltRW, locks.get(), false, false));
    EXPECT_FALSE(otherLocks->IsTableLockedByAnyOtherSession(3, ltRW));
}

TEST_F(LockRefusalsTest, ARecordLockByteRefusedAlthoughNoOtherSessionHoldsTheRecord) {
    const TVOZPageItemID record{7, 3};
    ASSERT_TRUE(otherLocks->LockRecord(1, {9, 9}));
    ExpectError([&] { manager->LockRecord(1, locks.get(), record, 3, 20); }, 20205,
                Text("Cannot lock record", 20205));
    EXPECT_EQ(manager->SessionLocks(1).Count(), 0);
    EXPECT_TRUE(LocksFileLockFree());
    ASSERT_TRUE(otherLocks->UnlockRecord(1, {9, 9}));
}

TEST_F(LockRefusalsTest, ARecordLockByteThatCannotBeLetGo) {
    const TVOZPageItemID record{7, 3};
    ASSERT_TRUE(manager->LockRecord(2, locks.get(), record, 3, 20));
    ASSERT_TRUE(locks->UnlockRecord(2, record));
    ExpectError([&] { manager->UnlockRecord(2, locks.get(), record); }, 20206, Text("Cannot unlock record", 20206));
    EXPECT_TRUE(LocksFileLockFree());
    // Whatever the list says now, the record is no longer locked in the file.
    EXPECT_FALSE(otherLocks->IsRecordLockedByAnyOtherSession(3, record));
    if (manager->SessionLocks(2).LockExists(ltU, locksPage)) {
        ASSERT_TRUE(locks->LockRecord(2, record));
        EXPECT_TRUE(manager->UnlockRecord(2, locks.get(), record));
    }
}

// The sessions file's own lock is held elsewhere for longer than the
// retries last: single-user connect, disconnect and the connection count
// give up with their codes, after every retry, having changed nothing.
TEST_F(LockRefusalsTest, SessionsFileLockedElsewhere) {
    TVOZActiveSessionsFile sessions(m.get());
    sessions.OpenFile(sessionsPage);
    TVOZInternalDBDirectAccessFile holder(elsewhere.get(), ptActiveSessionList);
    holder.OpenFile(sessionsPage);
    ASSERT_TRUE(holder.LockFile());
    struct Case {
        const char* what;
        std::function<void()> call;
        int32_t code;
        int32_t retries;
    } const cases[] = {
        {"single-user connect", [&] { sessions.SingleUserConnect(); }, 20240, ConnectSessionLockRetries},
        {"single-user disconnect", [&] { sessions.SingleUserDisconnect(); }, 20241, DisconnectSessionLockRetries},
        {"connection count", [&] { sessions.GetDBFileConnectionsCount(); }, 30484, ConnectSessionLockRetries},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sleeper.Pauses.clear();
        ExpectError(c.call, c.code, Text("Cannot unlock sessions file", c.code));
        EXPECT_EQ(sleeper.Pauses.size(), size_t(c.retries));
        EXPECT_FALSE(holder.IsRegionLocked(0, kSlots)) << "no session byte was taken";
    }
    ASSERT_TRUE(holder.UnlockFile());
    EXPECT_TRUE(sessions.SingleUserConnect());
    EXPECT_EQ(sessions.GetDBFileConnectionsCount(), kSlots);
    sessions.SingleUserDisconnect();
    EXPECT_EQ(sessions.GetDBFileConnectionsCount(), 0);
}

}  // namespace

// A single-user connection takes every session byte, on every page of a
// sessions file that spans several, or none of them: a byte that another
// process holds on the last page leaves the first pages free too.
TEST(SessionsFileSingleUser, TakesEverySlotOnEveryPageOrNone) {
    TempFolder dir;
    const std::u16string wpath = dir.WidePath("db.voz");
    constexpr int32_t slots = 9000;  // three 4 KB pages
    int32_t sessionsPage = 0;
    {
        TVOZDiskPageManager c;
        c.CreateAndOpenDatabase(wpath, {}, 4096, 8);
        sessionsPage = TVOZActiveSessionsFile(&c).CreateFile(slots);
        c.ApplyChanges(SYSTEM_SESSION_ID);
    }
    auto open = [&] {
        auto pm = std::make_unique<TVOZDiskPageManager>();
        bool readOnly = false, repair = false, multi = true;
        pm->OpenDatabase(wpath, {}, readOnly, repair, false, multi);
        return pm;
    };
    auto here = open(), elsewhere = open();
    TVOZActiveSessionsFile sessions(here.get());
    sessions.OpenFile(sessionsPage);
    TVOZInternalDBDirectAccessFile other(elsewhere.get(), ptActiveSessionList);
    other.OpenFile(sessionsPage);

    ASSERT_TRUE(other.LockByte(slots - 1));
    EXPECT_FALSE(sessions.SingleUserConnect());
    EXPECT_FALSE(other.IsRegionLocked(0, slots - 1)) << "the refused connection holds no byte";
    ASSERT_TRUE(other.UnlockByte(slots - 1));

    ASSERT_TRUE(sessions.SingleUserConnect());
    EXPECT_EQ(sessions.GetDBFileConnectionsCount(), slots);
    for (int32_t slot : {0, 4000, 4100, slots - 1}) EXPECT_FALSE(other.LockByte(slot)) << slot;
    sessions.SingleUserDisconnect();
    EXPECT_EQ(sessions.GetDBFileConnectionsCount(), 0);
    for (int32_t slot : {0, 4100, slots - 1}) {
        EXPECT_TRUE(other.LockByte(slot)) << slot;
        EXPECT_TRUE(other.UnlockByte(slot));
    }
}
