// Whether a routine runs on the processor's own instructions (carry-less
// multiplication, the cipher's rounds) or on its portable tables: decided
// at the first use from what the processor has, and switchable by a test
// that checks both ways give the same bytes.
#pragma once

#include <atomic>

namespace voz {

class TVOZInstructionChoice {
public:
    // Has says whether the processor has the instructions; asked once.
    explicit constexpr TVOZInstructionChoice(bool (*Has)()) : FHas(Has) {}
    TVOZInstructionChoice(const TVOZInstructionChoice&) = delete;
    TVOZInstructionChoice& operator=(const TVOZInstructionChoice&) = delete;

    // Uses the instructions from now on if On and the processor has them;
    // whether it does.
    bool Use(bool On) {
        const bool used = On && FHas();
        FState.store(used ? 1 : 0, std::memory_order_relaxed);
        return used;
    }

    bool Used() {
        int state = FState.load(std::memory_order_relaxed);
        if (state < 0) {
            state = FHas() ? 1 : 0;
            int unknown = -1;
            // A test's switch made meanwhile wins.
            if (!FState.compare_exchange_strong(unknown, state, std::memory_order_relaxed)) state = unknown;
        }
        return state == 1;
    }

private:
    bool (*FHas)();
    // -1 until first asked, then 1 while the instructions are used, 0 while not.
    std::atomic<int> FState{-1};
};

}  // namespace voz
