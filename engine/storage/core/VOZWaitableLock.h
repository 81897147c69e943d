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
    void lock() {
        FMutex.lock();
        if (FDepth++ == 0) FOwner.store(std::this_thread::get_id());
    }
    bool try_lock() {
        if (!FMutex.try_lock()) return false;
        if (FDepth++ == 0) FOwner.store(std::this_thread::get_id());
        return true;
    }
    void unlock() {
        assert(FDepth > 0 && HeldByThisThread());
        if (--FDepth == 0) FOwner.store(std::thread::id());
        FMutex.unlock();
    }
    bool HeldByThisThread() const { return FOwner.load() == std::this_thread::get_id(); }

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
    std::recursive_mutex FMutex;
    std::atomic<std::thread::id> FOwner{};
    int32_t FDepth = 0;  // levels held by FOwner
};

}  // namespace voz
