// The BLOB cache reference of a memory-form record buffer.
//
// A BLOB field takes 10 bytes in a memory-form record: the engine's own
// reference to the stored value in the first 6 and, in the last 4, a
// reference to a value the engine has cached for the record (read ahead,
// or written and not yet stored). A pointer does not fit 4 bytes, and
// record buffers are copied freely (old values, bookmarks, the components'
// buffers), so the 4 bytes hold a handle: a number drawn from a process-
// wide counter that never hands out a number twice. When the cache entry
// is dropped its handle simply finds nothing any more, so a stale copy of a
// record can never reach the value of another record.
//
// Handle 0 means "no cached value" (a zeroed buffer holds none).
#pragma once

#include <cstdint>
#include <memory>

namespace voz {

class TVOZFieldDef;

// A cached BLOB value; the engine that caches derives its own kind.
class TVOZCachedBlob {
public:
    TVOZCachedBlob() = default;
    TVOZCachedBlob(const TVOZCachedBlob&) = delete;
    TVOZCachedBlob& operator=(const TVOZCachedBlob&) = delete;
    virtual ~TVOZCachedBlob() = default;
};

using TVOZBlobCacheHandle = uint32_t;
inline constexpr TVOZBlobCacheHandle NoBlobCacheHandle = 0;

// The cached values of the process, by handle. Thread-safe.
class TVOZBlobCache {
public:
    // Takes Value over and returns its new handle; once every number has
    // been handed out, 10443 (nothing is taken over then).
    static TVOZBlobCacheHandle Add(std::unique_ptr<TVOZCachedBlob> Value);
    // The value of Handle, or nullptr when it was dropped or never issued.
    // The pointer stays valid until the handle is dropped or taken.
    static TVOZCachedBlob* Find(TVOZBlobCacheHandle Handle);
    // Gives the value back to the caller and forgets the handle; nullptr
    // for an unknown handle.
    static std::unique_ptr<TVOZCachedBlob> Take(TVOZBlobCacheHandle Handle);
    // Frees the value of Handle, if any.
    static void Drop(TVOZBlobCacheHandle Handle);
    // Number of values held (for leak checks).
    static int64_t Count();

    // Only for tests of the exhaustion rule: sets the next number to hand
    // out and returns the one it replaces.
    static uint64_t SetNextHandleForTest(uint64_t Next);
};

// The handle kept in the last 4 bytes of a BLOB field of a memory-form
// record (little-endian). FieldDef must be a BLOB field.
TVOZBlobCacheHandle GetBlobCacheHandle(const TVOZFieldDef& FieldDef, const uint8_t* MemRecordBuffer);
void SetBlobCacheHandle(const TVOZFieldDef& FieldDef, uint8_t* MemRecordBuffer, TVOZBlobCacheHandle Handle);

}  // namespace voz
