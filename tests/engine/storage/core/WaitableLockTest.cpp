// The database lock that a retry pause lets go of at every level.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "CoreFakes.h"
#include "engine/storage/core/VOZWaitableLock.h"
#include "platform/rtl/Sleep.h"

using namespace voz;
using namespace voz_test;

namespace {

// Whether another thread can take the database's lock right now.
bool OtherThreadGets(TVOZDatabaseData& db) {
    bool got = false;
    std::thread([&] {
        if (db.TryLock()) {
            got = true;
            db.Unlock();
        }
    }).join();
    return got;
}

class PauseProbe : public rtl::Sleeper {
public:
    explicit PauseProbe(TVOZDatabaseData& Db) : db(Db) {}
    void Sleep(uint32_t) override {
        ++pauses;
        freeDuringPause = OtherThreadGets(db);
        if (fail) throw std::runtime_error("interrupted");
    }
    TVOZDatabaseData& db;
    int pauses = 0;
    bool freeDuringPause = false;
    bool fail = false;
};

TEST(WaitableLock, APauseLetsGoOfEveryLevelAndTakesThemBackOnEveryWayOut) {
    CallLog log;
    FakeDatabaseData db(log);
    PauseProbe probe(db);
    rtl::ScopedSleeper guard(probe);
    for (bool fail : {false, true}) {
        probe.fail = fail;
        TVOZDatabaseDataLock outer(db);
        db.Lock();  // a second level, as a table operation under a cursor's holds it
        if (fail)
            EXPECT_THROW(db.PauseUnlocked(20), std::runtime_error);
        else
            db.PauseUnlocked(20);
        EXPECT_TRUE(probe.freeDuringPause);
        EXPECT_FALSE(OtherThreadGets(db));
        db.Unlock();
        EXPECT_FALSE(OtherThreadGets(db)) << "the outer level is back too";
    }
    EXPECT_EQ(probe.pauses, 2);
}

// Levels a thread takes again, by Lock and by TryLock, hold the lock until
// the last of them is let go; another thread's TryLock meanwhile fails and
// takes nothing.
TEST(WaitableLock, EveryLevelHoldsTheLockUntilTheLastIsLetGo) {
    CallLog log;
    FakeDatabaseData db(log);
    EXPECT_TRUE(OtherThreadGets(db));
    db.Lock();
    ASSERT_TRUE(db.TryLock());
    db.Lock();
    for (int level = 3; level > 0; --level) {
        SCOPED_TRACE(level);
        EXPECT_FALSE(OtherThreadGets(db));
        db.Unlock();
    }
    EXPECT_TRUE(OtherThreadGets(db));
    // And again from the start: the other thread's failed tries left no level.
    ASSERT_TRUE(db.TryLock());
    EXPECT_FALSE(OtherThreadGets(db));
    db.Unlock();
    EXPECT_TRUE(OtherThreadGets(db));
}

TEST(WaitableLock, APauseOfAThreadThatHoldsNothingLeavesAnotherThreadsHoldAlone) {
    CallLog log;
    FakeDatabaseData db(log);
    PauseProbe probe(db);
    rtl::ScopedSleeper guard(probe);
    db.PauseUnlocked(5);
    EXPECT_TRUE(probe.freeDuringPause);
    std::thread holder([&] {
        TVOZDatabaseDataLock lock(db);
        db.PauseUnlocked(5);  // its own hold goes for its own pause
        EXPECT_TRUE(probe.freeDuringPause);
        TVOZDatabaseDataReleasedForWait released(db);
    });
    holder.join();
    EXPECT_TRUE(OtherThreadGets(db));
}

// Threads that find the lock held sleep until it is let go and then take
// it in turn: every increment made under it counts, whether the holder
// takes one level or two, and none is lost to a thread that slept through
// a release.
TEST(WaitableLock, ThreadsThatFindItHeldWaitAndTakeItInTurn) {
    TVOZWaitableLock lock;
    int64_t counted = 0;  // written only under the lock
    constexpr int kThreads = 4, kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                lock.lock();
                if ((r + t) % 3 == 0) lock.lock();  // a level taken again
                ++counted;
                if ((r + t) % 3 == 0) lock.unlock();
                lock.unlock();
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counted, int64_t{kThreads} * kRounds);
    EXPECT_TRUE(lock.try_lock()) << "the last release left it free";
    lock.unlock();
}

// A thread asleep on the lock is woken by the release of the holder's last
// level, not before.
TEST(WaitableLock, ASleeperIsWokenByTheReleaseOfTheLastLevel) {
    TVOZWaitableLock lock;
    lock.lock();
    lock.lock();
    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        lock.lock();
        taken = true;
        lock.unlock();
    });
    // Not a measure of time: the waiter mostly sleeps on the lock by then,
    // and the test holds as well where it has not come so far.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken);
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken) << "one level is still held";
    lock.unlock();
    waiter.join();
    EXPECT_TRUE(taken);
}

}  // namespace
