// Bytes of a database file as a test reads and damages them, beside the
// engine rather than through it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/storage/VOZDiskEngine.h"
#include "platform/rtl/Endian.h"

namespace voztest {

// The page size the file tests create their databases with, and where the
// pages of such a file lie: page 0 follows 380 bytes of headers, and each
// page starts with a header of 40 bytes.
constexpr int64_t kFirstPage = 380;
constexpr int32_t kPageSize = 4096;
constexpr int32_t kDataSize = kPageSize - 40;

inline int64_t PageAt(int32_t PageNo) { return kFirstPage + int64_t{PageNo} * kPageSize; }

// A value's little-endian bytes, to be written over the file's.
inline std::vector<uint8_t> I32Bytes(int32_t v) {
    std::vector<uint8_t> b(4);
    rtl::StoreI32(b.data(), v);
    return b;
}
inline std::vector<uint8_t> I16Bytes(int16_t v) {
    std::vector<uint8_t> b(2);
    rtl::StoreI16(b.data(), v);
    return b;
}

// Up to count bytes at the position; fewer where the file ends. The
// buffer is as large as what the file holds: the tests ask for "all of it"
// with a count far past any file's end, thousands of times a run, and
// under the sanitizers a buffer of that count, zeroed and given back, cost
// more than everything else they do.
inline std::vector<uint8_t> ReadBytes(const std::string& path, int64_t at, int64_t count) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    const int64_t held = std::max<int64_t>(0, std::min<int64_t>(count, size - at));
    in.seekg(at);
    std::vector<uint8_t> out(static_cast<size_t>(held));
    in.read(reinterpret_cast<char*>(out.data()), held);
    out.resize(static_cast<size_t>(in.gcount()));
    return out;
}

inline void WriteBytes(const std::string& path, int64_t at, const std::vector<uint8_t>& bytes) {
    std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(at);
    io.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The database header as it stands in the file at the position (zeros
// where the file ends).
inline voz::TVOZDBHeader HeaderOnDisk(const std::string& path, int64_t at = 0) {
    std::vector<uint8_t> b = ReadBytes(path, at, voz::TVOZDBHeader::Size);
    b.resize(voz::TVOZDBHeader::Size);
    voz::TVOZDBHeader h;
    h.Load(b.data());
    return h;
}

}  // namespace voztest
