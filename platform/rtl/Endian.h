// Little-endian loads and stores on byte buffers. Every stored format is
// read and written through these, never by casting a buffer to a struct.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

// The memcpy loads and stores below never swap bytes, so they yield little-endian order only
// because this check refuses to build on a big-endian host.
static_assert(std::endian::native == std::endian::little, "stored formats assume a little-endian host");

namespace rtl {

// Copies sizeof(T) bytes from p into a new value; memcpy needs no alignment of p, so reads at odd
// offsets inside a buffer work.
template <class T>
inline T LoadLE(const void* p) {
    // Keeps the byte copy meaningful for T: a type with owning members fails to compile rather
    // than being copied bytewise.
    static_assert(std::is_trivially_copyable_v<T>);
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Writes the value's memory bytes to p, which needs sizeof(T) writable bytes and no alignment.
template <class T>
inline void StoreLE(void* p, T v) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(p, &v, sizeof v);
}

inline uint16_t LoadU16(const void* p) { return LoadLE<uint16_t>(p); }
inline uint32_t LoadU32(const void* p) { return LoadLE<uint32_t>(p); }
inline uint64_t LoadU64(const void* p) { return LoadLE<uint64_t>(p); }
inline int16_t LoadI16(const void* p) { return LoadLE<int16_t>(p); }
inline int32_t LoadI32(const void* p) { return LoadLE<int32_t>(p); }
inline int64_t LoadI64(const void* p) { return LoadLE<int64_t>(p); }
inline double LoadF64(const void* p) { return LoadLE<double>(p); }

inline void StoreU16(void* p, uint16_t v) { StoreLE(p, v); }
inline void StoreU32(void* p, uint32_t v) { StoreLE(p, v); }
inline void StoreU64(void* p, uint64_t v) { StoreLE(p, v); }
inline void StoreI16(void* p, int16_t v) { StoreLE(p, v); }
inline void StoreI32(void* p, int32_t v) { StoreLE(p, v); }
inline void StoreI64(void* p, int64_t v) { StoreLE(p, v); }
inline void StoreF64(void* p, double v) { StoreLE(p, v); }

// The 10-byte extended type.
static_assert(std::numeric_limits<long double>::digits == 64, "long double must be the x87 extended type");

}  // namespace rtl
