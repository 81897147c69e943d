#include "platform/rtl/SysMemory.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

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
    std::ifstream in("/proc/meminfo");
    if (!in) return 0;
    std::stringstream ss;
    ss << in.rdbuf();
    return ParseMemInfoAvailable(ss.str()).value_or(0);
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
    return s ? s() : ReadProcMemInfo();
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
