/*
 * Keeps one process-wide map from handle to cached BLOB value behind a single mutex, and reads and
 * writes the 4-byte handle in a memory-form record's BLOB field. Add issues numbers from a counter
 * that starts at 1 and only grows, so handle 0 is never issued. Find lends a pointer that stays
 * owned by the map, Take moves ownership out, and Drop frees through Take so the destructor runs
 * outside the lock. The state is a function-local static, built on first use.
 */
#include "engine/storage/core/VOZBlobCache.h"

#include <mutex>
#include <unordered_map>

#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBase.h"

namespace voz {

namespace {

// Offset of the cache handle within a BLOB field of a memory-form record:
// after the 6 bytes of the stored reference.
constexpr int32_t BlobCacheHandleOffset = 6;

struct TBlobCacheState {
    std::mutex Lock;
    std::unordered_map<TVOZBlobCacheHandle, std::unique_ptr<TVOZCachedBlob>> Values;
    // 64 bits wide so the counter can step past UINT32_MAX and mark every 32-bit handle as used.
    uint64_t Next = 1;  // past UINT32_MAX every number has been used
};

TBlobCacheState& State() {
    static TBlobCacheState state;
    return state;
}

}  // namespace

TVOZBlobCacheHandle TVOZBlobCache::Add(std::unique_ptr<TVOZCachedBlob> Value) {
    TBlobCacheState& s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    // Checked before a handle is issued: Next = 4294967295 still yields a handle, and the
    // following call sees 4294967296 and throws, so no number comes around again.
    if (s.Next > UINT32_MAX) throw EVOZException(err::E10443);
    const auto handle = static_cast<TVOZBlobCacheHandle>(s.Next);
    s.Values.emplace(handle, std::move(Value));
    ++s.Next;
    return handle;
}

TVOZCachedBlob* TVOZBlobCache::Find(TVOZBlobCacheHandle Handle) {
    TBlobCacheState& s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    const auto it = s.Values.find(Handle);
    return it == s.Values.end() ? nullptr : it->second.get();
}

std::unique_ptr<TVOZCachedBlob> TVOZBlobCache::Take(TVOZBlobCacheHandle Handle) {
    TBlobCacheState& s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    const auto it = s.Values.find(Handle);
    if (it == s.Values.end()) return nullptr;
    std::unique_ptr<TVOZCachedBlob> value = std::move(it->second);
    s.Values.erase(it);
    return value;
}

void TVOZBlobCache::Drop(TVOZBlobCacheHandle Handle) {
    // Freed outside the lock: a cached value's destructor may itself reach
    // the cache.
    std::unique_ptr<TVOZCachedBlob> value = Take(Handle);
}

int64_t TVOZBlobCache::Count() {
    TBlobCacheState& s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    return static_cast<int64_t>(s.Values.size());
}

// Lets a test place the counter near UINT32_MAX and reach the exhaustion error without issuing
// billions of handles first.
uint64_t TVOZBlobCache::SetNextHandleForTest(uint64_t Next) {
    TBlobCacheState& s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    const uint64_t previous = s.Next;
    s.Next = Next;
    return previous;
}

TVOZBlobCacheHandle GetBlobCacheHandle(const TVOZFieldDef& FieldDef, const uint8_t* MemRecordBuffer) {
    const uint8_t* p = MemRecordBuffer + FieldDef.MemoryOffset() + BlobCacheHandleOffset;
    // Little-endian. The top byte is widened to uint32_t before the shift because p[3] would
    // otherwise be promoted to int. Example: bytes 01 00 00 80 give 0x80000001.
    return static_cast<TVOZBlobCacheHandle>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

void SetBlobCacheHandle(const TVOZFieldDef& FieldDef, uint8_t* MemRecordBuffer, TVOZBlobCacheHandle Handle) {
    uint8_t* p = MemRecordBuffer + FieldDef.MemoryOffset() + BlobCacheHandleOffset;
    // Lowest byte first: handle 0x12345678 is stored as 78 56 34 12, the order GetBlobCacheHandle
    // reads back.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(Handle >> (8 * i));
}

}  // namespace voz
