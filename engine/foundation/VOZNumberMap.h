// A hash table from whole numbers to small values, for the operators that
// find a row's group by a whole-number key many millions of times a query
// (the grouping and the join held in memory).
//
// Open addressing with linear probing, at most half full, and a
// multiplicative hash: finding a key costs a multiplication and a probe or
// two, with no allocation per key (std::unordered_map allocates a node per
// key and follows a pointer per look-up). Keys are any int64_t; entries are
// never removed one by one (the operators drop the whole table).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace voz {

template <class TValue>
class TVOZNumberMap {
public:
    // Absent: what a key not in the table has (what operator[] gives for
    // a key met the first time, what Find answers for a missing key).
    explicit TVOZNumberMap(TValue Absent) : FAbsent(Absent) { Rehash(kFirstSize); }

    // The value of Key, Absent for a key met the first time, which the
    // caller then sets (the key then counts as present whatever its value).
    TValue& operator[](int64_t Key) {
        if (2 * (FCount + 1) > FEntries.size()) Rehash(2 * FEntries.size());
        for (size_t i = SlotOf(Key);; i = (i + 1) & FMask) {
            TEntry& e = FEntries[i];
            if (!e.Used) {
                e = {Key, FAbsent, true};
                ++FCount;
                return e.Value;
            }
            if (e.Key == Key) return e.Value;
        }
    }

    // The value of Key, or Absent when the table does not hold it.
    TValue Find(int64_t Key) const {
        for (size_t i = SlotOf(Key);; i = (i + 1) & FMask) {
            const TEntry& e = FEntries[i];
            if (!e.Used) return FAbsent;
            if (e.Key == Key) return e.Value;
        }
    }

    // Room for Count keys without a rehash on the way.
    void Reserve(size_t Count) {
        size_t size = FEntries.size();
        while (size < 2 * Count) size *= 2;
        if (size != FEntries.size()) Rehash(size);
    }

    size_t Count() const { return FCount; }

private:
    static constexpr size_t kFirstSize = 1024;

    struct TEntry {
        int64_t Key = 0;
        TValue Value{};
        bool Used = false;
    };

    // The top bits of the product: they depend on every bit of the key,
    // so keys that differ only high up (or step by a power of two) spread.
    size_t SlotOf(int64_t Key) const {
        return static_cast<size_t>((static_cast<uint64_t>(Key) * 0x9E3779B97F4A7C15ull) >> FShift) & FMask;
    }

    void Rehash(size_t Size) {
        assert(Size >= 2 && (Size & (Size - 1)) == 0);
        std::vector<TEntry> old = std::move(FEntries);
        FEntries.assign(Size, TEntry());
        FMask = Size - 1;
        FShift = 64;
        for (size_t n = Size; n > 1; n >>= 1) --FShift;
        FCount = 0;
        for (const TEntry& e : old)
            if (e.Used) (*this)[e.Key] = e.Value;
        assert(FCount * 2 <= FEntries.size());
    }

    TValue FAbsent;
    std::vector<TEntry> FEntries;
    size_t FMask = 0;
    int32_t FShift = 64;
    size_t FCount = 0;
};

}  // namespace voz
