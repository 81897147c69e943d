// The fixture the value-box tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/foundation/VOZMemory.h"

namespace voz_test {

// Every test leaves the engine memory as it found it: boxes free what they
// own and never what they borrow.
class VariantTest : public ::testing::Test {
protected:
    void SetUp() override { FBefore = voz::MemoryManager().TotalMemAllocated(); }
    void TearDown() override { EXPECT_EQ(voz::MemoryManager().TotalMemAllocated(), FBefore); }
    int64_t FBefore = 0;
};

}  // namespace voz_test
