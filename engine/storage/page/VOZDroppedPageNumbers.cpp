#include "engine/storage/page/VOZDroppedPageNumbers.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace voz {

void TVOZDroppedPageNumbers::Clear(size_t Capacity) {
    FNumbers.reset();
    FBucketCount = 0;
    FCapacity = Capacity;
}

size_t TVOZDroppedPageNumbers::BucketOf(int32_t PageNo) const {
    const uint64_t h = uint64_t(static_cast<uint32_t>(PageNo)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & (FBucketCount - 1);
}

void TVOZDroppedPageNumbers::Add(int32_t PageNo) {
    // No page has a number below 0, and stored plus one it would read as
    // an empty place.
    if (PageNo < 0) return;
    if (!FNumbers) {
        const size_t buckets = std::bit_ceil(std::max<size_t>((FCapacity + BucketWays - 1) / BucketWays, 1));
        // Zero-filled: every place empty.
        FNumbers.reset(static_cast<uint8_t*>(
            MemoryManager().AllocMem(static_cast<int64_t>(buckets * BucketWays * sizeof(uint32_t)))));
        FBucketCount = buckets;
    }
    uint32_t* bucket = Bucket(BucketOf(PageNo));
    const uint32_t stored = static_cast<uint32_t>(PageNo) + 1;
    // Newest first: the number goes to the front, the ones before it move
    // one place back, and the oldest falls out of a full bucket (or the
    // number's own older place, when it is in the bucket already).
    size_t at = BucketWays - 1;
    for (size_t i = 0; i < BucketWays; ++i)
        if (bucket[i] == stored) {
            at = i;
            break;
        }
    std::memmove(bucket + 1, bucket, at * sizeof(uint32_t));
    bucket[0] = stored;
}

bool TVOZDroppedPageNumbers::Contains(int32_t PageNo) const {
    if (!FNumbers || PageNo < 0) return false;
    const uint32_t* bucket = Bucket(BucketOf(PageNo));
    const uint32_t stored = static_cast<uint32_t>(PageNo) + 1;
    for (size_t i = 0; i < BucketWays; ++i)
        if (bucket[i] == stored) return true;
    return false;
}

}  // namespace voz
