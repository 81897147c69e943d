// The bound of a key among entries whose one key part is a 32-bit whole
// number (its null byte, then the value) in ascending order: the search a
// page of the most common index makes at every look-up.
//
// Why not plain halving: a page of such an index holds a few hundred
// entries, and a look-up in a page that is not in the processor's cache
// pays a miss at nearly every halving step. The keys of such an index are
// mostly dense (row numbers, ids handed out in turn), so the first probe
// is placed where the key would lie if the values were evenly spread;
// from there the bound is galloped to in steps that double, and halving
// finishes inside what the gallop left. Whatever the spread of the values,
// the answer is the one halving gives: the probes only pick which entries
// are compared, each comparison keeps the bound inside the range it
// leaves, and a badly placed guess costs about twice the halving steps.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/storage/VOZBTree.h"
#include "platform/rtl/Endian.h"

namespace voz {

// A key part of 32 bits of kind kckWholeNumbers as one number in its
// order: NULL (the null byte 1) below every value.
inline int64_t WholeNumberOrder(const uint8_t* Part) {
    const int64_t value = rtl::LoadI32(Part + 1);
    return Part[0] == BTreeKeyIsNull ? std::numeric_limits<int64_t>::min() : value;
}

// The first entry in [Start, Count) whose order is not below Key's (Last:
// above it), Count when there is none. Entry i's key part lies at
// Entries + i * Size; Start < Count.
inline int32_t WholeNumberBound(const uint8_t* Entries, int64_t Size, int32_t Start, int32_t Count, int64_t Key,
                                bool Last) {
    const auto orderAt = [&](int32_t i) { return WholeNumberOrder(Entries + i * Size); };
    // True for the entries before the bound; false from it on.
    const auto before = [&](int32_t i) {
        const int64_t order = orderAt(i);
        return Last ? order <= Key : order < Key;
    };
    // The bound lies in [lo, hi].
    int32_t lo = Start, hi = Count;
    // Fewer entries than this are halved at once: a guess would save
    // nothing there.
    constexpr int32_t kGuessFrom = 16;
    if (Count - Start >= kGuessFrom) {
        const int64_t first = orderAt(Start), last = orderAt(Count - 1);
        // Only strictly inside the first and last value: a NULL first
        // entry has no place in the spread, and keys outside the range
        // are settled by the halving's first steps anyway.
        if (first != std::numeric_limits<int64_t>::min() && first < Key && Key < last) {
            // (Key - first) < 2^33 and the span below 2^16: no overflow.
            const int32_t guess =
                Start + static_cast<int32_t>((Key - first) * (Count - 1 - Start) / (last - first));
            if (before(guess)) {
                int32_t known = guess, step = 1, next = guess + 1;
                while (next < Count && before(next)) {
                    known = next;
                    step *= 2;
                    next = known + step;
                }
                lo = known + 1;
                hi = next < Count ? next : Count;
            } else {
                int32_t known = guess, step = 1, next = guess - 1;
                while (next >= Start && !before(next)) {
                    known = next;
                    step *= 2;
                    next = known - step;
                }
                lo = next + 1 > Start ? next + 1 : Start;
                hi = known;
            }
        }
    }
    // Halving over [lo, hi): the bound is hi when every entry there lies
    // before it.
    int32_t n = hi - lo;
    while (n > 0) {
        const int32_t half = n / 2;
        if (before(lo + half)) {
            lo += half + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    return lo;
}

}  // namespace voz
