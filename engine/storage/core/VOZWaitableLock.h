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
    void unlock() {
        assert(FDepth > 0 && HeldByThisThread());
        if (--FDepth == 0) FOwner.store(std::thread::id());
        FMutex.unlock();
    }
    bool HeldByThisThread() const { return FOwner.load() == std::this_thread::get_id(); }

    // Runs Wait with this thread's hold let go at every level; a lock this
    // thread does not hold is left as it is.
    template <class Wait>
    void ReleasedFor(Wait&& wait) {
        if (!HeldByThisThread()) {
            wait();
            return;
        }
        const int32_t depth = FDepth;
        for (int32_t i = 0; i < depth; ++i) unlock();
        struct Retake {
            TVOZWaitableLock& Lock;
            int32_t Depth;
            ~Retake() {
                for (int32_t i = 0; i < Depth; ++i) Lock.lock();
            }
        } retake{*this, depth};
        wait();
    }

private:
    std::recursive_mutex FMutex;
    std::atomic<std::thread::id> FOwner{};
    int32_t FDepth = 0;  // levels held by FOwner
};

}  // namespace voz
