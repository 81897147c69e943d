// A re-entrant lock that a wait can let go of.
//
// A retry loop that pauses while holding a lock would hold up every other
// thread that needs it for the whole pause, and a thread taking two such
// locks in the other order would deadlock against it. So a pause lets go of
// the lock at every level its thread holds, and takes it back as deep
// afterwards, on every way out.
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <mutex>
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
        FMutex.lock();
        Own(self);
    }
    bool try_lock() {
        const std::thread::id self = std::this_thread::get_id();
        if (FOwner.load(std::memory_order_relaxed) == self) {
            ++FDepth;
            return true;
        }
        if (!FMutex.try_lock()) return false;
        Own(self);
        return true;
    }
    void unlock() {
        assert(FDepth > 0 && HeldByThisThread());
        if (--FDepth > 0) return;
        FOwner.store(std::thread::id(), std::memory_order_relaxed);
        FMutex.unlock();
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

    std::mutex FMutex;
    std::atomic<std::thread::id> FOwner{};
    int32_t FDepth = 0;  // levels held by FOwner
};

}  // namespace voz
