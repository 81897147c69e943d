// The amount of physical memory still available to the process, as the
// engine uses it to size its caches. Injectable: production code asks
// AvailablePhysicalMemory(), tests install a fixed figure with
// ScopedFreeMemory.
#pragma once

#include <cstddef>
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

// Asks the C heap to keep the memory the process frees for its next blocks
// instead of handing it back to the system at once: blocks below
// largestHeapBlock bytes come from the heap (larger ones are mapped on their
// own and unmapped when freed), and up to keptFreeBytes of free memory at
// the heap's end stay with the process. Memory handed back and asked for
// again costs a page fault per page at its first writing, which a virtual
// machine makes tens of microseconds each. False where the heap takes no
// such settings (a sanitizer's allocator); nothing is changed then.
bool KeepFreedHeapMemory(size_t largestHeapBlock, size_t keptFreeBytes);

// Watches the end of the C heap's main area over an allocation: Done makes
// the pages the heap took from the system meanwhile present and writable in
// one call, where the system can, instead of one fault per page at their
// first writing (a fault of a fresh page costs tens of microseconds in a
// virtual machine; a first query fills its page cache and result in pages
// the process never had). Pages already present are left as they are.
class HeapGrowthPrefault {
public:
    HeapGrowthPrefault();
    void Done() const;

private:
    void* FEnd;
};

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
