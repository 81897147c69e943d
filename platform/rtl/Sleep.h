// Pauses, injectable: lock retries and reopen attempts wait through
// rtl::Sleep, so that tests can count the pauses instead of sitting them out.
#pragma once

#include <cstdint>
#include <vector>

namespace rtl {

class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void Sleep(uint32_t ms) = 0;
};

// Really pauses the calling thread.
class SystemSleeper final : public Sleeper {
public:
    void Sleep(uint32_t ms) override;
};

// Returns at once and remembers every pause asked for.
class RecordingSleeper final : public Sleeper {
public:
    void Sleep(uint32_t ms) override {
        Pauses.push_back(ms);
        TotalMs += ms;
    }
    std::vector<uint32_t> Pauses;
    uint64_t TotalMs = 0;
};

Sleeper& CurrentSleeper();
inline void Sleep(uint32_t ms) { CurrentSleeper().Sleep(ms); }

// Installs a sleeper for the lifetime of the guard, restoring the previous one.
class ScopedSleeper {
public:
    explicit ScopedSleeper(Sleeper& sleeper);
    ~ScopedSleeper();
    ScopedSleeper(const ScopedSleeper&) = delete;
    ScopedSleeper& operator=(const ScopedSleeper&) = delete;

private:
    Sleeper* FPrevious;
};

}  // namespace rtl
