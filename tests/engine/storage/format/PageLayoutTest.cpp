// The byte layouts of record pages and BLOB pages: records per page, and
// where the pieces of a large BLOB value go.
#include <gtest/gtest.h>

#include "engine/storage/VOZDiskEngine.h"

namespace {

using namespace voz;

constexpr int32_t kDataSize = 4096 - 40;

TEST(RecordPageLayout, RecordsPerPage) {
    struct Case {
        int32_t DataSize, S, N;
    };
    const Case cases[] = {
        {4056, 5, 791},     // (4055) / 5.125 = 791.2
        {4056, 4054, 1},    // the largest record that still fits once
        {4056, 4055, 0},    // 4055 / 4055.125 is below 1
        {4056, 1, 3604},    // a bitmap byte per 8 one-byte slots
        {472, 6, 76},       // the smallest page size
        {4056, 0, 0},
    };
    for (const Case& c : cases) {
        const int32_t n = recordpage::MaxRecordsOnPage(c.DataSize, c.S);
        EXPECT_EQ(n, c.N) << c.DataSize << "/" << c.S;
        if (n > 0) {
            EXPECT_TRUE(recordpage::Fits(c.DataSize, n, c.S));
            EXPECT_LE(recordpage::UsedBytes(n, c.S), c.DataSize - 1 + 1);
        }
    }
    EXPECT_EQ(recordpage::RecordDataOffset(791), 99);
    EXPECT_FALSE(recordpage::Fits(4056, 792, 5));
}


TEST(BlobPageLayout, LargeValuePlans) {
    struct Case {
        int64_t S;
        int32_t DataPages, ListStart, ListPages;
        bool ListOnNewPage;
    };
    const int32_t D = kDataSize;
    const Case cases[] = {
        {D - 24, 2, 8, 0, false},              // the smallest large value
        {3 * D - 32, 3, 0, 1, true},           // last data page full: the list gets its own page
        {3 * D - 32 - 3, 3, D - 3, 1, false},  // three bytes free: no entry fits, a list page follows
        {3 * D - 32 - 12, 3, D - 12, 0, false},
        {1 << 20, 259, (1 << 20) + 32 - 258 * D, 0, false},
    };
    for (const Case& c : cases) {
        TVOZLargeBlobLayout l;
        ASSERT_TRUE(PlanLargeBlob(c.S, D, l));
        EXPECT_EQ(l.DataPageCount, (c.S + 32 + D - 1) / D) << c.S;
        EXPECT_EQ(l.DataPageCount, c.DataPages) << c.S;
        EXPECT_EQ(l.ListStartOffset, c.ListStart) << c.S;
        EXPECT_EQ(l.ListPageCount, c.ListPages) << c.S;
        EXPECT_EQ(l.ListOnNewPage, c.ListOnNewPage) << c.S;
    }
    EXPECT_TRUE(IsSmallBlobSize(D - 25, D));   // S + 24 = PageDataSize - 1
    EXPECT_FALSE(IsSmallBlobSize(D - 24, D));  // S + 24 = PageDataSize
}


}  // namespace
