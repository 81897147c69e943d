#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <unordered_map>

#include "engine/foundation/VOZNumberMap.h"

using namespace voz;

namespace {

constexpr uint32_t kAbsent = UINT32_MAX;

struct TKeyPattern {
    const char* Name;
    std::function<int64_t(uint32_t)> Key;
};

// Keys that a weak hash or a careless probe end gets wrong: runs of
// neighbours, steps of a power of two (equal low bits), negatives, the
// extremes, and a random spread with repeats.
const TKeyPattern kPatterns[] = {
    {"dense from 1", [](uint32_t i) { return int64_t{i} + 1; }},
    {"negative and positive", [](uint32_t i) { return (i % 2 ? -1 : 1) * int64_t{i / 2}; }},
    {"step 2^32", [](uint32_t i) { return int64_t{i} << 32; }},
    {"step 2^20 from the lowest",
     [](uint32_t i) { return std::numeric_limits<int64_t>::min() + (int64_t{i} << 20); }},
    {"down from the highest", [](uint32_t i) { return std::numeric_limits<int64_t>::max() - i; }},
    {"random with repeats",
     [](uint32_t i) { return static_cast<int64_t>(std::mt19937_64(i % 3000)()); }},
};

}  // namespace

// Every key's value survives the table's growth, missing keys read as
// absent, and a key met again is not counted twice: checked against
// std::unordered_map over keys enough for several doublings.
TEST(VOZNumberMapTest, AgreesWithStdUnorderedMap) {
    for (const TKeyPattern& pattern : kPatterns) {
        SCOPED_TRACE(pattern.Name);
        TVOZNumberMap<uint32_t> map(kAbsent);
        std::unordered_map<int64_t, uint32_t> reference;
        for (uint32_t i = 0; i < 6000; ++i) {
            const int64_t key = pattern.Key(i);
            uint32_t& slot = map[key];
            const auto [it, inserted] = reference.try_emplace(key, i);
            ASSERT_EQ(slot == kAbsent, inserted) << "key " << key;
            if (inserted) slot = i;
        }
        EXPECT_EQ(map.Count(), reference.size());
        for (const auto& [key, value] : reference) ASSERT_EQ(map.Find(key), value) << "key " << key;
        // Keys next to the ones held, and far from them.
        for (uint32_t i = 0; i < 6000; ++i) {
            for (const int64_t probe : {pattern.Key(i) + 1, pattern.Key(i) ^ 0x5555'0000'0000'0000}) {
                const auto it = reference.find(probe);
                ASSERT_EQ(map.Find(probe), it == reference.end() ? kAbsent : it->second) << "key " << probe;
            }
        }
    }
}

// A key whose value is set to the absent value still counts as held: the
// grouping marks a new group that way before it numbers it.
TEST(VOZNumberMapTest, ReserveKeepsWhatIsHeldAndAKeyLeftAbsentStaysCounted) {
    TVOZNumberMap<size_t> map(SIZE_MAX);
    map[-5] = 7;
    (void)map[0];
    map.Reserve(100000);
    EXPECT_EQ(map.Count(), 2u);
    EXPECT_EQ(map.Find(-5), 7u);
    EXPECT_EQ(map.Find(0), SIZE_MAX);
    EXPECT_EQ(map[0], SIZE_MAX);
    EXPECT_EQ(map.Count(), 2u);
}
