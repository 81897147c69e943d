// A re-entrant lock that a wait can let go of.
//
// A retry loop that pauses while holding a lock would hold up every other
// thread that needs it for the whole pause, and a thread taking two such
// locks in the other order would deadlock against it. So a pause lets go of
// the lock at every level its thread holds, and takes it back as deep
// afterwards, on every way out.
//
// Every read of a table takes this lock and lets it go, mostly with no other
// thread about: the first level is one atomic exchange to take and one to
// let go, and only a thread that finds the lock held sleeps (on the lock's
// word, woken by the release that sees it waited for).
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <thread>

namespace voz {

class TVOZWaitableLock {
public:
    // A level taken again by the thread that holds the lock is counted,
    // not asked of the mutex: a read under a hold of its caller takes it
    // again for every record.
    void lock() {
        const std::thread::id self = std::this_thread::get_id();
        if (FOwner.load(std::memory_order_relaxed) == self) {
            ++FDepth;
            return;
        }
        Acquire();
        Own(self);
    }
    bool try_lock() {
        const std::thread::id self = std::this_thread::get_id();
        if (FOwner.load(std::memory_order_relaxed) == self) {
            ++FDepth;
            return true;
        }
        if (!TryAcquire()) return false;
        Own(self);
        return true;
    }
    void unlock() {
        assert(FDepth > 0 && HeldByThisThread());
        if (--FDepth > 0) return;
        FOwner.store(std::thread::id(), std::memory_order_relaxed);
        Release();
    }
    // Only the holder ever finds its own id here (it clears it before it
    // lets the mutex go), so no ordering is asked of the owner's loads and
    // stores: the mutex orders the rest.
    bool HeldByThisThread() const { return FOwner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

    // Lets go of every level this thread holds and tells how many that
    // were (0 when it holds none); RelockAll takes them all again.
    int32_t UnlockAll() {
        if (!HeldByThisThread()) return 0;
        const int32_t depth = FDepth;
        for (int32_t i = 0; i < depth; ++i) unlock();
        return depth;
    }
    void RelockAll(int32_t Depth) {
        for (int32_t i = 0; i < Depth; ++i) lock();
    }

    // Runs Wait with this thread's hold let go at every level, taken back
    // as deep on every way out; a lock this thread does not hold is left as
    // it is.
    template <class Wait>
    void ReleasedFor(Wait&& wait) {
        struct Retake {
            TVOZWaitableLock& Lock;
            int32_t Depth;
            ~Retake() { Lock.RelockAll(Depth); }
        } retake{*this, UnlockAll()};
        wait();
    }

private:
    void Own(std::thread::id Self) {
        assert(FDepth == 0);
        FOwner.store(Self, std::memory_order_relaxed);
        FDepth = 1;
    }

    // The word under the levels: free, held, or held with a thread that
    // may be asleep on it. A thread that has to wait marks it so before
    // every sleep, and takes it marked (it cannot know whether others still
    // wait), so the release after it wakes the next; a release that finds
    // it only held wakes nobody.
    enum : int32_t { kFree = 0, kHeld = 1, kHeldWaitedFor = 2 };
    bool TryAcquire() {
        int32_t seen = kFree;
        return FWord.compare_exchange_strong(seen, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void Acquire() {
        int32_t seen = kFree;
        if (FWord.compare_exchange_strong(seen, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) return;
        if (seen != kHeldWaitedFor) seen = FWord.exchange(kHeldWaitedFor, std::memory_order_acquire);
        while (seen != kFree) {
            FWord.wait(kHeldWaitedFor, std::memory_order_relaxed);
            seen = FWord.exchange(kHeldWaitedFor, std::memory_order_acquire);
        }
    }
    void Release() {
        if (FWord.exchange(kFree, std::memory_order_release) == kHeldWaitedFor) FWord.notify_one();
    }

    std::atomic<int32_t> FWord{kFree};
    std::atomic<std::thread::id> FOwner{};
    int32_t FDepth = 0;  // levels held by FOwner
};

}  // namespace voz
