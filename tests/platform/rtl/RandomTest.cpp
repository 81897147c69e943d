#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "platform/rtl/Random.h"

TEST(Random, SeededSourceIsInjectedAndRestored) {
    rtl::SeededRandom a(42), b(42);
    uint64_t first;
    {
        rtl::ScopedRandom guard(a);
        first = rtl::CurrentRandom().Next();
    }
    EXPECT_EQ(first, b.Next());
    EXPECT_NE(&rtl::CurrentRandom(), &a);
}

TEST(Random, GuidRegistryForm) {
    // {XXXXXXXX-XXXX-4XXX-[89AB]XXX-XXXXXXXXXXXX}, upper-case hexadecimal.
    auto form = [](const std::string& g) {
        if (g.size() != 38 || g.front() != '{' || g.back() != '}') return false;
        for (size_t i = 1; i < 37; ++i) {
            bool dash = i == 9 || i == 14 || i == 19 || i == 24;
            if (dash ? g[i] != '-' : !(std::isdigit(static_cast<unsigned char>(g[i])) || (g[i] >= 'A' && g[i] <= 'F')))
                return false;
        }
        return g[15] == '4' && std::string("89AB").find(g[20]) != std::string::npos;
    };
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string g = rtl::GUIDToString(rtl::CreateGUID());
        EXPECT_TRUE(form(g)) << g;
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 200u);
    rtl::TGUID g{0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
    EXPECT_EQ(rtl::GUIDToString(g), "{0123ABCD-4567-89EF-FEDC-BA9876543210}");
    // Every part keeps its width, leading zeros and all.
    EXPECT_EQ(rtl::GUIDToString({0x0000000F, 0x000A, 0xF000, {0x00, 0x01, 0x0E, 0xF0, 0x00, 0x00, 0x00, 0x0C}}),
              "{0000000F-000A-F000-0001-0EF00000000C}");
    EXPECT_EQ(rtl::GUIDToString({0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}),
              "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}");
}

// Each system source starts from a state of its own drawn from the system:
// two of them never run the same sequence, and no value comes twice over
// two states' length of either.
TEST(Random, SystemSourcesStartApart) {
    rtl::SystemRandom a, b;
    std::set<uint64_t> seen;
    size_t same = 0;
    for (int i = 0; i < 624; ++i) {
        const uint64_t x = a.Next(), y = b.Next();
        same += x == y;
        seen.insert(x);
        seen.insert(y);
    }
    EXPECT_EQ(same, 0u);
    EXPECT_EQ(seen.size(), 2u * 624u);
}
