// The amount of physical memory still available to the process, as the
// engine uses it to size its caches. Injectable: production code asks
// AvailablePhysicalMemory(), tests install a fixed figure with
// ScopedFreeMemory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace rtl {

// Bytes of physical memory available without swapping: MemAvailable of
// /proc/meminfo (MemFree when the kernel gives no MemAvailable), 0 when
// neither can be read. A reading is reused for 100 ms of the clock's tick
// count; an installed source is asked every time.
int64_t AvailablePhysicalMemory();

// Reads the MemAvailable figure (else MemFree) of a /proc/meminfo text, in
// bytes.
std::optional<int64_t> ParseMemInfoAvailable(std::string_view meminfo);

using FreeMemorySource = std::function<int64_t()>;

// Installs a source of the figure for the lifetime of the guard.
class ScopedFreeMemory {
public:
    explicit ScopedFreeMemory(FreeMemorySource source);
    explicit ScopedFreeMemory(int64_t fixedBytes);
    ~ScopedFreeMemory();
    ScopedFreeMemory(const ScopedFreeMemory&) = delete;
    ScopedFreeMemory& operator=(const ScopedFreeMemory&) = delete;

private:
    FreeMemorySource FPrevious;
};

}  // namespace rtl
