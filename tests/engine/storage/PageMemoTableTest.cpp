// The memos of pages a reader met before: a table that stays small for a
// few pages and grows for many, and never hands a memo out under another
// page's number.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/storage/page/VOZPageMemoTable.h"

using namespace voz;

namespace voz_page_memo_test {
namespace {

TVOZRememberedPage MemoOf(int32_t PageNo) {
    TVOZRememberedPage memo;
    // Only the table's own view of a memo matters here: a page object is
    // never looked at.
    memo.Page = reinterpret_cast<TVOZPage*>(uintptr_t{0x1000} + static_cast<uintptr_t>(PageNo) * 16);
    memo.PageNo = PageNo;
    return memo;
}

TEST(PageMemoTable, StaysSmallForAFewPagesAndGrowsForMany) {
    TVOZPageMemoTable table(1024);
    EXPECT_EQ(table.Find(5), nullptr) << "no memo put yet";
    for (int round = 0; round < 100; ++round)
        for (int32_t n = 1; n <= 10; ++n) table.Put(n, MemoOf(n));
    EXPECT_EQ(table.SlotCount(), 64u) << "ten pages met again and again";
    for (int32_t n = 1; n <= 10; ++n) {
        ASSERT_NE(table.Find(n), nullptr);
        EXPECT_EQ(table.Find(n)->PageNo, n);
    }

    // Pages here and there over thousands: the table grows to its most,
    // keeping the memos it held, and no further.
    for (int round = 0; round < 3; ++round)
        for (int32_t n = 1; n <= 5000; n += 3) table.Put(n, MemoOf(n));
    EXPECT_EQ(table.SlotCount(), 1024u);
    int32_t found = 0;
    for (int32_t n = 1; n <= 5000; n += 3) {
        const TVOZRememberedPage* memo = table.Find(n);
        ASSERT_NE(memo, nullptr);
        // A slot may hold another page's memo, named as that page's.
        if (memo->PageNo == n) {
            EXPECT_EQ(memo->Page, MemoOf(n).Page);
            ++found;
        }
    }
    EXPECT_GE(found, 1000 - 1);
}

}  // namespace
}  // namespace voz_page_memo_test
