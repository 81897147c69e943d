#include <gtest/gtest.h>

#include "platform/rtl/SysMemory.h"

TEST(SysMemory, ReadsMemAvailableElseMemFree) {
    const char* full =
        "MemTotal:       24576000 kB\n"
        "MemFree:          512000 kB\n"
        "MemAvailable:   20000000 kB\n";
    EXPECT_EQ(rtl::ParseMemInfoAvailable(full), int64_t(20000000) * 1024);
    EXPECT_EQ(rtl::ParseMemInfoAvailable("MemTotal: 100 kB\nMemFree: 42 kB\n"), 42 * 1024);
    EXPECT_EQ(rtl::ParseMemInfoAvailable("MemAvailableX: 7 kB\nMemFree: 3 kB"), 3 * 1024);
    EXPECT_EQ(rtl::ParseMemInfoAvailable("nothing here"), std::nullopt);
    EXPECT_EQ(rtl::ParseMemInfoAvailable("MemFree: kB\n"), std::nullopt);
}

TEST(SysMemory, TheFigureIsInjectable) {
    EXPECT_GT(rtl::AvailablePhysicalMemory(), 0);  // this machine's own
    {
        rtl::ScopedFreeMemory fixed(123456);
        EXPECT_EQ(rtl::AvailablePhysicalMemory(), 123456);
        {
            rtl::ScopedFreeMemory inner([] { return int64_t(7); });
            EXPECT_EQ(rtl::AvailablePhysicalMemory(), 7);
        }
        EXPECT_EQ(rtl::AvailablePhysicalMemory(), 123456);
    }
    EXPECT_GT(rtl::AvailablePhysicalMemory(), 123456);
}
