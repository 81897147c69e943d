// The bound search over whole-number keys against the standard library's
// bounds, on pages of every spread the guess could go wrong on: dense,
// gapped, skewed, long runs of equal keys, NULLs first, the extremes of
// the range.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "engine/storage/btree/VOZWholeNumberBound.h"

using namespace voz;

namespace {

// kNull is the smallest int64, below every 32-bit key, so sorting puts NULL entries first and
// std::lower_bound on kNull lands on the first of them.
constexpr int64_t kNull = std::numeric_limits<int64_t>::min();

// Entries of Size bytes holding the orders (kNull as the null byte) with
// filler bytes behind each key part, as a reference would be.
std::vector<uint8_t> Entries(const std::vector<int64_t>& Orders, int64_t Size) {
    // Each entry starts as all 0xA5 filler; only byte 0 (the null flag) and bytes 1 to 4 (the key)
    // are written. Size 5 leaves no filler, 9 leaves four bytes and 12 leaves seven.
    std::vector<uint8_t> bytes(Orders.size() * Size, 0xA5);
    for (size_t i = 0; i < Orders.size(); ++i) {
        uint8_t* at = bytes.data() + i * Size;
        at[0] = Orders[i] == kNull ? BTreeKeyIsNull : 0;
        // Only the low 32 bits of the order are stored, so any order inside the int32 range
        // round-trips. A NULL entry stores 0 behind its flag.
        rtl::StoreU32(at + 1, static_cast<uint32_t>(Orders[i] == kNull ? 0 : Orders[i]));
    }
    return bytes;
}

enum class Spread { Dense, Gapped, Skewed, Runs, NullsFirst, Extremes };

std::vector<int64_t> Orders(Spread S, int32_t Count, std::mt19937& Rng) {
    std::vector<int64_t> out;
    int64_t v = std::uniform_int_distribution<int64_t>(-1000, 1000000)(Rng);
    for (int32_t i = 0; i < Count; ++i) {
        switch (S) {
            case Spread::Dense: v += 1; break;
            case Spread::Gapped: v += std::uniform_int_distribution<int>(1, 40)(Rng); break;
            // Each step adds 1 except the last three, which add a million. With Count 10, i = 0..6
            // add 1 and i = 7..9 add 1000000.
            case Spread::Skewed: v += i < Count - 3 ? 1 : 1000000; break;
            // About one step in ten adds 3 and the rest add 0, which makes long runs of equal
            // keys.
            case Spread::Runs: v += std::uniform_int_distribution<int>(0, 9)(Rng) == 0 ? 3 : 0; break;
            // The first Count/4 entries are NULL. The next entry restarts at 0 because v is still
            // kNull, and later entries add 2. For Count 1 to 3, Count/4 is 0, so there is no NULL.
            case Spread::NullsFirst: v = i < Count / 4 ? kNull : v == kNull ? 0 : v + 2; break;
            case Spread::Extremes:
                // The first entry is the int32 minimum and the last is the int32 maximum; i*7-500
                // fills the middle. With Count 1 only the minimum is made.
                v = i == 0 ? std::numeric_limits<int32_t>::min()
                           : i == Count - 1 ? std::numeric_limits<int32_t>::max() : int64_t(i) * 7 - 500;
                break;
        }
        out.push_back(v);
    }
    // The bound search and the standard bounds both need ascending order.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(WholeNumberBound, AnswersAsTheStandardBoundsOnEverySpread) {
    std::mt19937 rng(1405);
    for (Spread s : {Spread::Dense, Spread::Gapped, Spread::Skewed, Spread::Runs, Spread::NullsFirst,
                     Spread::Extremes}) {
        for (int64_t size : {5, 9, 12}) {
            for (int round = 0; round < 60; ++round) {
                const int32_t count = std::uniform_int_distribution<int32_t>(1, 400)(rng);
                const std::vector<int64_t> orders = Orders(s, count, rng);
                const std::vector<uint8_t> bytes = Entries(orders, size);
                // The search may begin at entry 0, 1 or 2, but never past the last entry; with
                // count 1 it always begins at 0.
                const int32_t start = std::uniform_int_distribution<int32_t>(0, std::min(count - 1, 2))(rng);
                // Keys on every entry, beside them, outside both ends, NULL.
                std::vector<int64_t> keys = {kNull, orders.back() + 1};
                // When the first order is kNull, subtracting 1 would go below the int64 minimum,
                // so that key is left out.
                if (orders.front() != kNull) keys.push_back(orders.front() - 1);
                for (int k = 0; k < 24; ++k) {
                    const int64_t at = orders[std::uniform_int_distribution<size_t>(0, orders.size() - 1)(rng)];
                    keys.push_back(at);
                    // Keys within 2 of a stored order probe both sides of runs and gaps.
                    if (at != kNull) keys.push_back(at + std::uniform_int_distribution<int>(-2, 2)(rng));
                }
                for (int64_t key : keys) {
                    // Keys outside the int32 range cannot match a 32-bit stored key, so they are
                    // skipped. kNull passes, to test a NULL search key.
                    if (key != kNull && (key < std::numeric_limits<int32_t>::min() ||
                                         key > std::numeric_limits<int32_t>::max()))
                        continue;
                    for (bool last : {false, true}) {
                        const auto from = orders.begin() + start;
                        // last picks the position just past the equal keys; otherwise it is the
                        // first position not below the key. Both ignore entries before start, and
                        // the result is counted from the page's first entry.
                        const auto want = last ? std::upper_bound(from, orders.end(), key)
                                               : std::lower_bound(from, orders.end(), key);
                        ASSERT_EQ(WholeNumberBound(bytes.data(), size, start, count, key, last),
                                  want - orders.begin())
                            << "spread " << int(s) << " size " << size << " count " << count << " start " << start
                            << " key " << key << " last " << last;
                    }
                }
            }
        }
    }}

}  // namespace
