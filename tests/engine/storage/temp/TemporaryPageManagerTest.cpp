// The temporary engine's page storage: memory pages up to a tenth of the
// free memory, then pages of an unnamed spill file that nothing can reach
// and nothing leaves behind; cancelled changes never reach the storage,
// and a manager that changes its memory pages in place stores alike.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "../TempDir.h"
#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZTemporaryEngine.h"
#include "platform/rtl/SysMemory.h"
#include "platform/rtl/TempFiles.h"

namespace {

using namespace voz;

constexpr int32_t Session = 1;
// A tenth of this is three 4096-byte pages (and the cache keeps one page).
constexpr int64_t ThreePagesOfMemory = 10 * 4096 * 3 + 100;

int32_t CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EVOZException& e) {
        return e.NativeError;
    }
    return 0;
}

int32_t OpenDescriptors() {
    int32_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) (void)e, ++n;
    return n;
}

int32_t EntriesIn(const std::string& folder) {
    int32_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (!it->is_directory()) ++n;
    return n;
}

class TemporaryPageManagerTest : public ::testing::Test {
protected:
    std::unique_ptr<TVOZTemporaryPageManager> Make(bool DisableTempFiles, bool ChangesInPlace = false) {
        rtl::ScopedFreeMemory memory(ThreePagesOfMemory);
        return std::make_unique<TVOZTemporaryPageManager>(DisableTempFiles, ChangesInPlace);
    }
    int32_t AddFilled(TVOZTemporaryPageManager& pm, uint8_t fill) {
        TVOZPageHandle page = pm.AddPage(Session, ptTableIndex);
        std::memset(page->PageData(), fill, page->PageDataSize());
        return page->PageNo();
    }
    // Every byte of the page as the storage gives it back.
    uint8_t ByteOf(TVOZTemporaryPageManager& pm, int32_t PageNo) {
        TVOZPageHandle page = pm.GetPage(Session, PageNo, ptAnyPage, false);
        const uint8_t b = page->PageData()[0];
        for (int32_t i = 1; i < page->PageDataSize(); ++i)
            if (page->PageData()[i] != b) ADD_FAILURE() << "page " << PageNo << " byte " << i;
        return b;
    }

    voztest::TempFolder dir;
    rtl::ScopedTemporaryBase tempBase{dir.Path("")};
};

// Each storage test runs with the pages copied and with the memory pages
// changed in place.
class TemporaryPageManagerModesTest : public TemporaryPageManagerTest, public ::testing::WithParamInterface<bool> {
protected:
    std::unique_ptr<TVOZTemporaryPageManager> Make(bool DisableTempFiles) {
        return TemporaryPageManagerTest::Make(DisableTempFiles, GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(CopiedAndInPlace, TemporaryPageManagerModesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "InPlace" : "Copied");
                         });

TEST_P(TemporaryPageManagerModesTest, PagesPastTheMemoryLimitGoToTheSpillFileAndComeBackIntact) {
    auto pm = Make(false);
    ASSERT_EQ(pm->MaxMemoryPageCount(), 3);
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(AddFilled(*pm, static_cast<uint8_t>(0x40 + i)), i);
    pm->ApplyChanges(Session);
    EXPECT_TRUE(pm->IsMemoryPage(2));
    EXPECT_FALSE(pm->IsMemoryPage(3));
    ASSERT_NE(pm->TempPageFile(), nullptr);
    // The memory pages take no room in the file.
    EXPECT_LT(pm->TempPageFile()->Size(), 3 * 4096 + 5 * 4096 * 2);
    // The cache keeps one page: every other one comes back from its storage.
    for (int32_t i = 7; i >= 0; --i) EXPECT_EQ(ByteOf(*pm, i), 0x40 + i);
    EXPECT_EQ(pm->GetPageCount(), 8);
    // In place a memory page is lent on the stored buffer; a file page, and
    // every page of a copying manager, on a buffer of its own. A change
    // made in place and committed is what the storage lends next.
    for (int32_t i = 0; i < 8; ++i) {
        TVOZPageHandle page = pm->GetPage(Session, i, ptAnyPage, false);
        EXPECT_EQ(page->OwnBuffer(), !(GetParam() && pm->IsMemoryPage(i))) << i;
        std::memset(page->PageData(), 0x60 + i, page->PageDataSize());
        page->SetIsDirty(true);
    }
    pm->ApplyChanges(Session);
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(ByteOf(*pm, i), 0x60 + i);
}

TEST_P(TemporaryPageManagerModesTest, FreedNumbersAreTakenAgainInMemoryAndInTheFile) {
    auto pm = Make(false);
    for (int32_t i = 0; i < 6; ++i) AddFilled(*pm, 1);
    pm->ApplyChanges(Session);
    pm->RemovePage(Session, 1);
    pm->RemovePage(Session, 4);
    pm->ApplyChanges(Session);
    // Past the limit every new page is a file page, also with memory freed.
    EXPECT_EQ(AddFilled(*pm, 0x21), 4);
    EXPECT_EQ(AddFilled(*pm, 0x22), 6);
    pm->ApplyChanges(Session);
    EXPECT_EQ(ByteOf(*pm, 4), 0x21);
    EXPECT_EQ(ByteOf(*pm, 6), 0x22);
    EXPECT_EQ(pm->GetPageCount(), 6);
}

TEST_F(TemporaryPageManagerTest, TheSpillFileHasNoNameAndGoesWithTheManager) {
    const int32_t descriptorsBefore = OpenDescriptors();
    {
        auto pm = Make(false);
        for (int32_t i = 0; i < 6; ++i) AddFilled(*pm, 7);
        pm->ApplyChanges(Session);
        ASSERT_NE(pm->TempPageFile(), nullptr);
        struct stat st {};
        ASSERT_EQ(fstat(pm->TempPageFile()->Handle(), &st), 0);
        EXPECT_EQ(st.st_nlink, 0u) << "the spill file is reachable by a name";
        EXPECT_EQ(EntriesIn(dir.Path("")), 0);
        EXPECT_EQ(OpenDescriptors(), descriptorsBefore + 1);
    }
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
    EXPECT_EQ(EntriesIn(dir.Path("")), 0);
}

TEST_P(TemporaryPageManagerModesTest, APageManagerInMemoryOnlyNeverMakesAFile) {
    auto pm = Make(true);
    for (int32_t i = 0; i < 10; ++i) AddFilled(*pm, static_cast<uint8_t>(i));
    pm->ApplyChanges(Session);
    EXPECT_EQ(pm->TempPageFile(), nullptr);
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(ByteOf(*pm, i), i);
}

TEST_F(TemporaryPageManagerTest, CancelledChangesNeverReachTheStorage) {
    auto pm = Make(false);
    for (int32_t i = 0; i < 5; ++i) AddFilled(*pm, 0x10);
    pm->ApplyChanges(Session);
    for (int32_t no : {1, 4}) {
        TVOZPageHandle page = pm->GetPage(Session, no, ptAnyPage, false);
        std::memset(page->PageData(), 0xEE, page->PageDataSize());
        page->SetIsDirty(true);
    }
    const int32_t added = AddFilled(*pm, 0x33);
    pm->CancelChanges(Session);
    EXPECT_EQ(ByteOf(*pm, 1), 0x10);
    EXPECT_EQ(ByteOf(*pm, 4), 0x10);
    EXPECT_EQ(pm->GetPageCount(), 5);
    EXPECT_EQ(AddFilled(*pm, 0x34), added);
}

TEST_P(TemporaryPageManagerModesTest, NumbersNotInUseAreRefused) {
    auto pm = Make(false);
    for (int32_t i = 0; i < 5; ++i) AddFilled(*pm, 1);
    pm->ApplyChanges(Session);
    pm->RemovePage(Session, 0);
    pm->RemovePage(Session, 4);
    pm->ApplyChanges(Session);
    for (int32_t no : {0, 4, 9, -3}) {
        TVOZPage page(pm.get());
        page.SetPageNo(no);
        EXPECT_EQ(CodeOf([&] { pm->InternalReadPage(&page); }), 10396) << no;
        EXPECT_EQ(CodeOf([&] { pm->InternalWritePage(&page); }), 10397) << no;
    }
}

}  // namespace
