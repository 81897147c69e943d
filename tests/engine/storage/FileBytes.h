// Bytes of a database file as a test reads and damages them, beside the
// engine rather than through it.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/storage/VOZDiskEngine.h"

namespace voztest {

// Up to count bytes at the position; fewer where the file ends.
inline std::vector<uint8_t> ReadBytes(const std::string& path, int64_t at, int64_t count) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(at);
    std::vector<uint8_t> out(static_cast<size_t>(count));
    in.read(reinterpret_cast<char*>(out.data()), count);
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
