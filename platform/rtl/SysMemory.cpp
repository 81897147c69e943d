#include "platform/rtl/SysMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <climits>
#include <mutex>
#include <string>

#include "platform/rtl/Clock.h"

namespace rtl {

namespace {

std::mutex& SourceLock() {
    static std::mutex m;
    return m;
}

FreeMemorySource& Source() {
    static FreeMemorySource s;
    return s;
}

std::optional<int64_t> FieldKiB(std::string_view text, std::string_view name) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':')
            continue;
        size_t i = name.size() + 1;
        while (i < line.size() && line[i] == ' ') ++i;
        int64_t v = 0;
        size_t digits = 0;
        for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits) {
            if (v > (INT64_MAX / 1024 - 9) / 10) return std::nullopt;
            v = v * 10 + (line[i] - '0');
        }
        if (digits == 0) return std::nullopt;
        return v;
    }
    return std::nullopt;
}

int64_t ReadProcMemInfo() {
    const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ParseMemInfoAvailable(text).value_or(0);
}

// The kernel writes the whole of /proc/meminfo afresh for every reading
// (tens of microseconds), and every page manager sizes its cache from the
// figure: a table open makes three of them, and a script of small
// statements opens a table per statement. One reading serves the calls of
// the next ReadingLifeMs on the (injectable) tick count; the figure only
// sizes caches, so a fraction of a second's age does no harm.
constexpr uint64_t ReadingLifeMs = 100;

struct MemInfoReading {
    bool Valid = false;
    uint64_t Tick = 0;
    int64_t Bytes = 0;
};

int64_t RecentProcMemInfo() {
    static std::mutex lock;
    static MemInfoReading last;
    const uint64_t now = CurrentClock().TickCount();
    std::lock_guard<std::mutex> g(lock);
    if (!last.Valid || now < last.Tick || now - last.Tick >= ReadingLifeMs) {
        last.Bytes = ReadProcMemInfo();
        last.Tick = now;
        last.Valid = true;
    }
    return last.Bytes;
}

}  // namespace

std::optional<int64_t> ParseMemInfoAvailable(std::string_view meminfo) {
    auto kib = FieldKiB(meminfo, "MemAvailable");
    if (!kib) kib = FieldKiB(meminfo, "MemFree");
    if (!kib) return std::nullopt;
    return *kib * 1024;
}

int64_t AvailablePhysicalMemory() {
    FreeMemorySource s;
    {
        std::lock_guard<std::mutex> g(SourceLock());
        s = Source();
    }
    return s ? s() : RecentProcMemInfo();
}

bool KeepFreedHeapMemory(size_t largestHeapBlock, size_t keptFreeBytes) {
#if defined(__GLIBC__)
    // Fixed figures also stop the heap's own rule, which raises both limits
    // only as far as the largest mapped block freed so far: a query result's
    // record cache, grown by doubling, and a join's arrays of a few MB each
    // came back as fresh pages at every run.
    const auto fits = [](size_t v) { return v <= static_cast<size_t>(INT_MAX); };
    if (!fits(largestHeapBlock) || !fits(keptFreeBytes)) return false;
    return mallopt(M_MMAP_THRESHOLD, static_cast<int>(largestHeapBlock)) == 1 &&
           mallopt(M_TRIM_THRESHOLD, static_cast<int>(keptFreeBytes)) == 1;
#else
    (void)largestHeapBlock;
    (void)keptFreeBytes;
    return false;
#endif
}

HeapGrowthPrefault::HeapGrowthPrefault() : FEnd(::sbrk(0)) {}

void HeapGrowthPrefault::Done() const {
#if defined(MADV_POPULATE_WRITE)
    void* end = ::sbrk(0);
    if (FEnd == reinterpret_cast<void*>(-1) || end == reinterpret_cast<void*>(-1) || end <= FEnd) return;
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(FEnd) + page - 1) & ~(page - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(end) & ~(page - 1);
    // A kernel without the call refuses it; the pages then fault one at a
    // time on first use, which is slower but the same memory.
    if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
}

ScopedFreeMemory::ScopedFreeMemory(FreeMemorySource source) {
    std::lock_guard<std::mutex> g(SourceLock());
    FPrevious = std::move(Source());
    Source() = std::move(source);
}

ScopedFreeMemory::ScopedFreeMemory(int64_t fixedBytes)
    : ScopedFreeMemory(FreeMemorySource([fixedBytes] { return fixedBytes; })) {}

ScopedFreeMemory::~ScopedFreeMemory() {
    std::lock_guard<std::mutex> g(SourceLock());
    Source() = std::move(FPrevious);
}

}  // namespace rtl
