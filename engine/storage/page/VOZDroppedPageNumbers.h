// The numbers of the pages a cache let go from probation lately.
//
// Why: a page read once waits on probation (VOZPageProbation.h) and leaves
// the cache when newer pages push it out. A page read again after that is
// one a workload comes back to (the next round of a pass, the next look-up
// of a hot range): it goes straight to the cache's main part. Only the
// numbers are kept, a few bytes each, so that a cache can remember as many
// pages as it holds without holding them.
//
// What it promises: Contains answers true only for a number added since
// the last Clear, and for the numbers added last it answers true as long
// as fewer than about Capacity numbers were added after them (the table is
// cut into buckets of BucketWays numbers and a full bucket lets its oldest
// go, so a crowded bucket forgets sooner). The answer only picks the part
// of the cache a page enters; no page's contents hang on it, so a number
// whose page was given back to the storage and handed out again needs no
// stamp of its own. The table is taken at the first Add, from the engine's
// memory manager (see VOZPageProbation.h): a cache that never lets a page
// go from probation takes no memory for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/VOZMemory.h"

namespace voz {

class TVOZDroppedPageNumbers {
public:
    static constexpr size_t BucketWays = 4;

    // Remembers about Capacity numbers (at least a bucket) from the next
    // Add on; forgets every number.
    void Clear(size_t Capacity);
    // A number below 0 (no page's) is not kept.
    void Add(int32_t PageNo);
    bool Contains(int32_t PageNo) const;

    // Numbers the table has room for; 0 before the first Add.
    size_t Room() const { return FBucketCount * BucketWays; }

private:
    // The bucket of PageNo's number: a hash, so that the pages of a table,
    // close together in number, spread over every bucket.
    size_t BucketOf(int32_t PageNo) const;

    uint32_t* Bucket(size_t At) const { return reinterpret_cast<uint32_t*>(FNumbers.get()) + At * BucketWays; }

    // A number is stored plus one, so that a zero place is empty.
    TVOZMemBlock FNumbers;
    size_t FBucketCount = 0;
    size_t FCapacity = 0;
};

}  // namespace voz
