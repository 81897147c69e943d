// The memory engine's page storage: numbers handed out lowest free first,
// pages that work on the stored buffers, the checks of reads and writes,
// and the stream form (round trip, short streams, contradicting figures).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZMemoryEngine.h"
#include "platform/rtl/Endian.h"

namespace {

using namespace voz;

// Every call passes this one session, so each ApplyChanges or CancelChanges acts on all the pages
// the test has added or removed so far.
constexpr int32_t Session = 1;

// Adds a table-index page, fills its whole data area with the given byte so later reads can tell
// pages apart, and returns its number; the handle is released on return.
int32_t AddFilled(TVOZMemoryPageManager& pm, uint8_t fill) {
    TVOZPageHandle page = pm.AddPage(Session, ptTableIndex);
    std::memset(page->PageData(), fill, page->PageDataSize());
    return page->PageNo();
}

// Runs f and returns the NativeError of any EVOZException it throws, or 0 if it returns normally;
// other exceptions pass through to the test.
int32_t CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EVOZException& e) {
        return e.NativeError;
    }
    return 0;
}

TEST(MemoryPageManager, StartsWithWholePagesOfFourKilobytesAndNoPage) {
    TVOZMemoryPageManager pm;
    EXPECT_EQ(pm.PageSize(), 4096);
    EXPECT_EQ(pm.PageDataSize(), 4096);
    EXPECT_EQ(pm.PageHeaderSize(), 0);
    EXPECT_EQ(pm.GetPageCount(), 0);
    EXPECT_EQ(pm.AllocatedPageCount(), 0);
}

TEST(MemoryPageManager, HandsOutTheLowestFreeNumberFirstAndClearsItsBuffer) {
    TVOZMemoryPageManager pm;
    for (uint8_t i = 0; i < 5; ++i) EXPECT_EQ(AddFilled(pm, static_cast<uint8_t>(0xA0 + i)), i);
    pm.ApplyChanges(Session);
    // Numbers are reserved in steps of 50, so five pages already take the whole first step.
    EXPECT_EQ(pm.AllocatedPageCount(), 50);
    pm.RemovePage(Session, 1);
    pm.RemovePage(Session, 3);
    pm.ApplyChanges(Session);
    // Five pages less the two removed leaves 3.
    EXPECT_EQ(pm.GetPageCount(), 3);
    EXPECT_FALSE(pm.IsPageAllocated(1));

    // The removed numbers come back, lowest first, before any higher one;
    // what the old page held does not.
    TVOZPageHandle again = pm.AddPage(Session, ptTableIndex);
    EXPECT_EQ(again->PageNo(), 1);
    // Page 1 was filled with 0xA1 before its removal; a reused number must start from a zeroed
    // buffer.
    for (int32_t i = 0; i < 4096; ++i) ASSERT_EQ(again->PageData()[i], 0) << i;
    // Releases the handle before the next adds.
    again.Reset();
    // Number 3 is the last freed one, and the next after it is 5, since 0 to 4 are all taken
    // again.
    EXPECT_EQ(AddFilled(pm, 0x11), 3);
    EXPECT_EQ(AddFilled(pm, 0x12), 5);
    pm.ApplyChanges(Session);
    // Three kept plus three added gives 6, with 5 as the highest number.
    EXPECT_EQ(pm.GetPageCount(), 6);
    EXPECT_EQ(pm.GetLastAllocatedPageNo(), 5);
}

TEST(MemoryPageManager, TheMapGrowsByItsStepWhenTheNumbersRunOut) {
    TVOZMemoryPageManager pm;
    // The 51st page overruns the first step of 50, so the map grows by one more step to 100.
    for (int32_t i = 0; i < 51; ++i) AddFilled(pm, 1);
    pm.ApplyChanges(Session);
    EXPECT_EQ(pm.AllocatedPageCount(), 100);
    EXPECT_EQ(pm.GetPageCount(), 51);
}

TEST(MemoryPageManager, APageWorksOnTheStoredBuffer) {
    TVOZMemoryPageManager pm;
    const int32_t no = AddFilled(pm, 0x5A);
    // Stored at once: nothing to copy at the commit.
    EXPECT_EQ(pm.StoredBuffer(no)[100], 0x5A);
    pm.ApplyChanges(Session);
    TVOZPageHandle page = pm.GetPage(Session, no, ptAnyPage, false);
    // The page shares the manager's buffer by pointer rather than holding a copy.
    EXPECT_EQ(page->PageBuffer(), pm.StoredBuffer(no));
    EXPECT_FALSE(page->OwnBuffer());
}

TEST(MemoryPageManager, APageWithABufferOfItsOwnIsCopiedIntoTheStorage) {
    TVOZMemoryPageManager pm;
    const int32_t no = AddFilled(pm, 0x01);
    pm.ApplyChanges(Session);
    // Unlike GetPage, this page gets a buffer of its own, so the write must copy all 4096 bytes
    // into storage.
    TVOZPage page(&pm);
    page.SetPageNo(no);
    page.AllocPageBuffer();
    std::memset(page.PageBuffer(), 0x77, 4096);
    pm.InternalWritePage(&page);
    EXPECT_EQ(pm.StoredBuffer(no)[4095], 0x77);
}

TEST(MemoryPageManager, ReadsAndWritesOfNumbersNotInUseAreRefused) {
    TVOZMemoryPageManager pm;
    AddFilled(pm, 1);
    pm.ApplyChanges(Session);
    pm.RemovePage(Session, 0);
    pm.ApplyChanges(Session);
    struct Case {
        int32_t PageNo;
    };
    // 0 was removed, 7 and 1000 lie past the last number, and -1 is negative; each is refused with
    // 10392 on read and 10393 on write.
    for (const Case c : {Case{0}, Case{7}, Case{-1}, Case{1000}}) {
        TVOZPage page(&pm);
        page.SetPageNo(c.PageNo);
        EXPECT_EQ(CodeOf([&] { pm.InternalReadPage(&page); }), 10392) << c.PageNo;
        EXPECT_EQ(CodeOf([&] { pm.InternalWritePage(&page); }), 10393) << c.PageNo;
    }
    EXPECT_EQ(CodeOf([&] { (void)pm.GetPage(Session, 0, ptAnyPage, false); }), 10392);
}

TEST(MemoryPageManager, ACancelledAddGivesTheNumberBack) {
    TVOZMemoryPageManager pm;
    AddFilled(pm, 1);
    // Cancelling before any apply undoes the add, so number 0 is free again.
    pm.CancelChanges(Session);
    EXPECT_EQ(pm.GetPageCount(), 0);
    EXPECT_EQ(AddFilled(pm, 2), 0);
}

// Saves into a memory stream and copies its bytes out.
std::vector<uint8_t> Saved(TVOZMemoryPageManager& pm) {
    TVOZMemoryStream s;
    pm.SaveToStream(&s);
    return std::vector<uint8_t>(s.Buffer(), s.Buffer() + s.Size());
}

void LoadBytes(TVOZMemoryPageManager& pm, const std::vector<uint8_t>& bytes) {
    TVOZMemoryStream s;
    // An empty vector leaves the stream empty; either way the position goes back to 0 so the load
    // reads from the start.
    if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
    pm.LoadFromStream(&s);
}

TEST(MemoryPageManagerStream, RoundTripsPagesMapAndFigures) {
    TVOZMemoryPageManager pm;
    for (uint8_t i = 0; i < 4; ++i) AddFilled(pm, static_cast<uint8_t>(0x30 + i));
    pm.ApplyChanges(Session);
    pm.RemovePage(Session, 2);
    pm.ApplyChanges(Session);
    const std::vector<uint8_t> bytes = Saved(pm);
    // Figures, the map (two counts and its bytes), then 50 pages.
    ASSERT_EQ(bytes.size(), size_t(4 + 4 + 4 + 2 + 2 + 4 + 8 + 7 + 50 * 4096));
    EXPECT_EQ(rtl::LoadI32(bytes.data()), 50);
    EXPECT_EQ(rtl::LoadI32(bytes.data() + 4), 3);
    EXPECT_EQ(rtl::LoadI32(bytes.data() + 8), 50);
    EXPECT_EQ(rtl::LoadU16(bytes.data() + 12), 4096);
    EXPECT_EQ(rtl::LoadU16(bytes.data() + 14), 0);
    EXPECT_EQ(rtl::LoadI32(bytes.data() + 16), 3);

    TVOZMemoryPageManager copy;
    LoadBytes(copy, bytes);
    EXPECT_EQ(copy.GetPageCount(), 3);
    EXPECT_FALSE(copy.IsPageAllocated(2));
    for (int32_t no : {0, 1, 3}) {
        TVOZPageHandle page = copy.GetPage(Session, no, ptAnyPage, false);
        // Page i was filled with 0x30 + i, so any byte shows that each page kept its number.
        EXPECT_EQ(page->PageData()[17], 0x30 + no) << no;
    }
    // The freed number 2 comes back first, so the loaded map still marks it free.
    EXPECT_EQ(AddFilled(copy, 9), 2);
}

TEST(MemoryPageManagerStream, AnEmptyManagerRoundTrips) {
    TVOZMemoryPageManager pm;
    const std::vector<uint8_t> bytes = Saved(pm);
    TVOZMemoryPageManager copy;
    LoadBytes(copy, bytes);
    EXPECT_EQ(copy.GetPageCount(), 0);
    EXPECT_EQ(AddFilled(copy, 1), 0);
}

TEST(MemoryPageManagerStream, ShortAndContradictingStreamsRaiseTheReadErrorOfTheirFigure) {
    TVOZMemoryPageManager source;
    AddFilled(source, 0x42);
    source.ApplyChanges(Session);
    const std::vector<uint8_t> good = Saved(source);
    // Returns the good stream with one 4-byte figure overwritten at the given offset.
    auto with = [&](size_t offset, int32_t value) {
        std::vector<uint8_t> b = good;
        rtl::StoreI32(b.data() + offset, value);
        return b;
    };
    // Returns only the first size bytes of the good stream.
    auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + size); };
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        int32_t Code;
    };
    // Each cut ends inside a figure (offsets 4, 8, 12, 14 and 16 begin them), and the codes rise
    // from 10369 in the order the figures are read; the contradictions reuse the code of the
    // figure they break, such as a last number of 50 in a map of only 50 numbers, 0 to 49.
    const std::vector<Case> cases = {
        {"nothing", {}, 10369},
        {"cut in the last page number", cut(6), 10370},
        {"cut in the step", cut(10), 10371},
        {"cut in the page size", cut(13), 10372},
        {"cut in the header size", cut(15), 10373},
        {"cut in the page count", cut(18), 10374},
        {"cut in the pages", cut(good.size() - 1), 10375},
        {"negative allocated count", with(0, -1), 10369},
        {"last number past the map", with(4, 50), 10370},
        {"step of 0", with(8, 0), 10371},
        {"more pages than numbers", with(16, 51), 10374},
        {"page count the map does not bear", with(16, 2), 10374},
        {"allocated count the map does not cover", with(0, 1 << 30), 10369},
    };
    // A loaded target that already holds one page shows whether a failed load leaves anything
    // changed.
    for (const Case& c : cases) {
        TVOZMemoryPageManager pm;
        AddFilled(pm, 0x99);
        pm.ApplyChanges(Session);
        EXPECT_EQ(CodeOf([&] { LoadBytes(pm, c.Bytes); }), c.Code) << c.Name;
        // The manager is as it was.
        EXPECT_EQ(pm.GetPageCount(), 1) << c.Name;
        TVOZPageHandle page = pm.GetPage(Session, 0, ptAnyPage, false);
        EXPECT_EQ(page->PageData()[0], 0x99) << c.Name;
    }
}

}  // namespace
