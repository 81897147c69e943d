/*
 * Routes every pause to the installed sleeper or, when none is installed, to a process-wide
 * SystemSleeper.
 */
#include "platform/rtl/Sleep.h"

#include <cerrno>
#include <ctime>

namespace rtl {

namespace {
Sleeper*& Installed() {
    static Sleeper* sleeper = nullptr;
    return sleeper;
}
}  // namespace

void SystemSleeper::Sleep(uint32_t ms) {
    timespec left{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
    // nanosleep stores the unslept time in left, so an interrupting signal resumes only the
    // remainder; any other error ends the pause.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

Sleeper& CurrentSleeper() {
    static SystemSleeper system;
    Sleeper* s = Installed();
    return s ? *s : system;
}

ScopedSleeper::ScopedSleeper(Sleeper& sleeper) : FPrevious(Installed()) { Installed() = &sleeper; }
ScopedSleeper::~ScopedSleeper() { Installed() = FPrevious; }

}  // namespace rtl
