// The disk page manager's header work beside the commit: cutting the free
// tail of the file, the header check of a form designer's short opens, and
// the object numbers of a read-only database.
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "FilledPages.h"
#include "tests/support/ScopedValue.h"
#include "TempDir.h"
#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/VOZDiskEngine.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Sleep.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::NativeErrorOf;
using voztest::HeaderOnDisk;
using voztest::ReadBytes;
using voztest::TempFolder;
using voztest::WriteBytes;

namespace {

using voz_filled_pages::AddFilled;

using voztest::kPageSize;
using voztest::PageAt;

int64_t FileSize(const std::string& path) { return static_cast<int64_t>(ReadBytes(path, 0, 1 << 24).size()); }

class PageManagerHeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.Path("db.voz");
        wpath = dir.WidePath("db.voz");
        TVOZDiskPageManager m;
        m.CreateAndOpenDatabase(wpath, {}, kPageSize, 8);
        for (int i = 0; i < 3; ++i) pages.push_back(AddFilled(m, SYSTEM_SESSION_ID, static_cast<uint8_t>(0x30 + i)));
        m.ApplyChanges(SYSTEM_SESSION_ID);
    }

    std::unique_ptr<TVOZDiskPageManager> Open(bool readOnly = false, bool multiUser = true) {
        auto m = std::make_unique<TVOZDiskPageManager>();
        bool ro = readOnly, multi = multiUser;
        repairNeeded = false;
        m->OpenDatabase(wpath, {}, ro, repairNeeded, false, multi);
        return m;
    }

    int ReadFill(int32_t pageNo) {
        const std::vector<uint8_t> data = ReadBytes(path, PageAt(pageNo) + 40, kPageSize - 40);
        for (uint8_t x : data)
            if (x != data[0]) return -1;
        return data.empty() ? -1 : data[0];
    }

    TempFolder dir;
    std::string path;
    std::u16string wpath;
    std::vector<int32_t> pages;
    bool repairNeeded = false;
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard{sleeper};
};

// ---------------------------------------------------------------------------
// TruncateDatabase

TEST_F(PageManagerHeaderTest, TruncateDatabaseCutsTheFreeTailToTheLastUsedPage) {
    auto m = Open();
    // The file grew by a step: pages 0 to 5, of which 2 to 4 are used.
    ASSERT_EQ(HeaderOnDisk(path).TotalPageCount, 6);
    ASSERT_EQ(HeaderOnDisk(path).LastUsedPageNo, 4);
    const int32_t stateBefore = HeaderOnDisk(path).State;
    m->TruncateDatabase();
    EXPECT_EQ(HeaderOnDisk(path).TotalPageCount, 5);
    EXPECT_EQ(HeaderOnDisk(path).LastUsedPageNo, 4);
    EXPECT_EQ(HeaderOnDisk(path).State, stateBefore);
    EXPECT_EQ(HeaderOnDisk(path).WriteChangesState, WriteChangesFinished);
    EXPECT_EQ(FileSize(path), PageAt(5));
    EXPECT_EQ(m->LockDBHeaderCount(), 0);

    // Nothing more to cut: the file stays as it is.
    const std::vector<uint8_t> before = ReadBytes(path, 0, 1 << 20);
    m->TruncateDatabase();
    EXPECT_EQ(ReadBytes(path, 0, 1 << 20), before);

    // The cut file reads back and grows again.
    m.reset();
    m = Open();
    EXPECT_FALSE(repairNeeded);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadFill(pages[i]), 0x30 + i);
    const int32_t more = AddFilled(*m, 1, 0x40);
    m->ApplyChanges(1);
    EXPECT_EQ(more, 5);
    EXPECT_EQ(ReadFill(more), 0x40);
}

// The manager's header in memory is what it read at its last look; another
// process may have grown the file and committed since. The cut goes by the
// header in the file, taken under the header lock.
TEST_F(PageManagerHeaderTest, TruncateDatabaseGoesByTheFileNotByAStaleHeader) {
    auto stale = Open();
    {
        auto other = Open();
        for (int i = 0; i < 5; ++i) pages.push_back(AddFilled(*other, 1, static_cast<uint8_t>(0x50 + i)));
        other->ApplyChanges(1);
    }
    const TVOZDBHeader grown = HeaderOnDisk(path);
    ASSERT_GT(grown.LastUsedPageNo, 5);
    stale->TruncateDatabase();
    const TVOZDBHeader after = HeaderOnDisk(path);
    EXPECT_EQ(after.TotalPageCount, grown.LastUsedPageNo + 1);
    EXPECT_EQ(after.LastUsedPageNo, grown.LastUsedPageNo);
    EXPECT_EQ(after.State, grown.State);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ReadFill(pages[3 + i]), 0x50 + i);
    stale.reset();
    Open();
    EXPECT_FALSE(repairNeeded);
}

TEST_F(PageManagerHeaderTest, TruncateDatabaseKeepsTheRepairMark) {
    auto m = Open();
    {
        auto cut = Open();
        TVOZPageHandle p = cut->GetPage(1, pages[0], ptTableRecord, true);
        p->SetIsDirty(true);
        p.Reset();
        p = cut->GetPage(1, pages[1], ptTableRecord, true);
        p->SetIsDirty(true);
        p.Reset();
        // The disk fails from the second page on, the roll-back's writes
        // included, and the journal is lost: damage no roll-back explains.
        int n = 0;
        cut->OnWriteStep = [&](TVOZWriteStep s) {
            if ((s == TVOZWriteStep::Page && ++n == 2) || n >= 2) throw EVOZException(1, "disk full");
        };
        EXPECT_NE(NativeErrorOf([&] { cut->ApplyChanges(1); }), 0);
        cut->OnWriteStep = nullptr;
        std::filesystem::remove(path + "-journal");
        cut->CancelChanges(1);
    }
    ASSERT_EQ(HeaderOnDisk(path).WriteChangesState, WriteChangesStarted);
    m->TruncateDatabase();
    EXPECT_EQ(HeaderOnDisk(path).WriteChangesState, WriteChangesStarted);
    m.reset();
    Open();
    EXPECT_TRUE(repairNeeded);
}

TEST_F(PageManagerHeaderTest, TruncateDatabaseWaitsForTheHeaderLock) {
    auto m = Open();
    auto holder = Open();
    ASSERT_TRUE(holder->LockDBHeader());
    const std::vector<uint8_t> before = ReadBytes(path, 0, 1 << 20);
    EXPECT_EQ(NativeErrorOf([&] { m->TruncateDatabase(); }), 20271);
    EXPECT_EQ(sleeper.Pauses.size(), size_t(DBHeaderLockRetries));
    EXPECT_EQ(ReadBytes(path, 0, 1 << 20), before);
    EXPECT_TRUE(holder->UnlockDBHeader());
}

// ---------------------------------------------------------------------------
// Form designer: the file is open only while it is used, and a header save
// that finds another program in the middle of a commit is refused.

class DesignModeHeaderTest : public PageManagerHeaderTest {
protected:
    void SetUp() override {
        PageManagerHeaderTest::SetUp();
        FDesigner.emplace(IsDesignMode, true);
    }
    void TearDown() override { FDesigner.reset(); }

private:
    std::optional<voztest::ScopedValue<bool>> FDesigner;
};

TEST_F(DesignModeHeaderTest, HeaderSaveRefusesAFileAnotherProgramIsWriting) {
    auto m = Open(false, false);
    EXPECT_FALSE(m->DatabaseFile()->IsOpened()) << "closed again right after the open";
    m->LoadDBHeader();
    EXPECT_FALSE(m->DatabaseFile()->IsOpened());
    const int32_t state = m->DBHeader()->State;

    struct Case {
        int32_t stateOnDisk;
        uint8_t writeStateOnDisk;
        bool check;
        int32_t code;
    } const cases[] = {
        {state + 5, WriteChangesStarted, true, 20196},  // another program is in the middle of a commit
        {state + 5, WriteChangesStarted, false, 0},     // the caller asked for no check
        {state + 5, WriteChangesFinished, true, 0},     // another program committed and finished
        {state, WriteChangesStarted, true, 0},          // the program's own commit under way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stateOnDisk - state);
        std::vector<uint8_t> bytes(4);
        rtl::StoreI32(bytes.data(), c.stateOnDisk);
        WriteBytes(path, 38, bytes);
        WriteBytes(path, 42, {c.writeStateOnDisk});
        std::string message;
        EXPECT_EQ(NativeErrorOf([&] { m->SaveDBHeader(c.check); }, &message), c.code);
        if (c.code != 0) {
            EXPECT_EQ(message, "Cannot write changes. Database file was modified by external application - Native "
                               "error: 20196");
            EXPECT_EQ(HeaderOnDisk(path).State, c.stateOnDisk) << "nothing written";
        } else {
            EXPECT_EQ(HeaderOnDisk(path).State, state) << "the header in memory was written";
        }
        EXPECT_FALSE(m->DatabaseFile()->IsOpened());
        EXPECT_EQ(m->DatabaseFile()->DesignOpenCount, 0);
    }
}

TEST_F(DesignModeHeaderTest, OutsideTheDesignerNoHeaderIsReadBeforeASave) {
    IsDesignMode = false;
    auto m = Open(false, false);
    m->LoadDBHeader();
    const int32_t state = m->DBHeader()->State;
    std::vector<uint8_t> bytes(4);
    rtl::StoreI32(bytes.data(), state + 5);
    WriteBytes(path, 38, bytes);
    WriteBytes(path, 42, {WriteChangesStarted});
    EXPECT_EQ(NativeErrorOf([&] { m->SaveDBHeader(true); }), 0);
    EXPECT_EQ(HeaderOnDisk(path).State, state);
}

TEST_F(DesignModeHeaderTest, CommitOpensAndClosesTheFileAroundItsWork) {
    auto m = Open(false, false);
    TVOZPageHandle p = m->GetPage(1, pages[0], ptTableRecord, true);
    std::memset(p->PageData(), 0x66, m->PageDataSize());
    p->SetIsDirty(true);
    p.Reset();
    EXPECT_FALSE(m->DatabaseFile()->IsOpened());
    m->ApplyChanges(1);
    EXPECT_FALSE(m->DatabaseFile()->IsOpened());
    EXPECT_EQ(m->DatabaseFile()->DesignOpenCount, 0);
    EXPECT_EQ(ReadFill(pages[0]), 0x66);
    EXPECT_EQ(HeaderOnDisk(path).WriteChangesState, WriteChangesFinished);
}

// ---------------------------------------------------------------------------
// Object numbers

// A source that always gives the same value, as an unlucky draw would.
class SameValue final : public rtl::RandomSource {
public:
    uint64_t Next() override { return 1234; }
};

TEST_F(PageManagerHeaderTest, ReadOnlyObjectNumbersNeverRepeatAndOnlyRise) {
    {
        auto m = Open(false, false);
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(m->GetNextObjectID(5, 100), i);
    }
    const std::vector<uint8_t> before = ReadBytes(path, 0, 1 << 20);
    for (bool unlucky : {false, true}) {
        SCOPED_TRACE(unlucky);
        SameValue same;
        rtl::SeededRandom seeded(11);
        rtl::ScopedRandom guard(unlucky ? static_cast<rtl::RandomSource&>(same) : seeded);
        auto m = Open(true);
        int32_t last = 3;
        std::set<int32_t> seen;
        for (int i = 0; i < 200; ++i) {
            const int32_t id = m->GetNextObjectID(5, 100);
            EXPECT_GT(id, last);
            EXPECT_TRUE(seen.insert(id).second);
            last = id;
        }
        // The first one lies within the documented range above the stored value.
        EXPECT_LE(*seen.begin(), 3 + 10000);
        // A second manager of this process on the same file does not hand
        // out a number the first one gave.
        auto second = Open(true);
        for (int i = 0; i < 50; ++i) EXPECT_TRUE(seen.insert(second->GetNextObjectID(5, 100)).second);
    }
    EXPECT_EQ(ReadBytes(path, 0, 1 << 20), before);
}

}  // namespace
