#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "PowerCutDisk.h"
#include "TempDir.h"
#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZDiskEngine.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Sleep.h"
#include "platform/rtl/UTF.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::NativeErrorOf;
using voztest::ReadBytes;
using voztest::TempFolder;
using voztest::WriteBytes;

namespace {

using voztest::kPageSize;
using voztest::PageAt;

class FreeSpaceMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.Path("db.voz");
        wpath = dir.WidePath("db.voz");
        m = std::make_unique<TVOZDiskPageManager>();
        m->CreateAndOpenDatabase(wpath, {}, kPageSize, 8);
    }

    void Reopen() {
        m = std::make_unique<TVOZDiskPageManager>();
        m->SetMarksAhead(marksAhead);
        bool ro = false, repair = false, multi = false;
        m->OpenDatabase(wpath, {}, ro, repair, false, multi);
        ASSERT_FALSE(repair);
    }

    int32_t Allocate() {
        TVOZPageHandle p = m->AddPage(SYSTEM_SESSION_ID, ptTableRecord);
        const int32_t no = p->PageNo();
        p.Reset();
        m->ApplyChanges(SYSTEM_SESSION_ID);
        return no;
    }

    void Release(int32_t PageNo) {
        m->RemovePage(SYSTEM_SESSION_ID, PageNo);
        m->ApplyChanges(SYSTEM_SESSION_ID);
    }

    TVOZDatabaseFreeSpaceManager& fsm() { return *m->FreeSpaceManager(); }
    int32_t TotalOnDisk() { return rtl::LoadI32(ReadBytes(path, 30, 4).data()); }
    int32_t LastUsedOnDisk() { return rtl::LoadI32(ReadBytes(path, 34, 4).data()); }

    TempFolder dir;
    std::string path;
    std::u16string wpath;
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard{sleeper};
    std::unique_ptr<TVOZDiskPageManager> m;
    bool marksAhead = false;
};

TEST_F(FreeSpaceMapTest, FirstPageOfANewDatabase) {
    EXPECT_EQ(Allocate(), 2);
    EXPECT_EQ(TotalOnDisk(), 6);
    EXPECT_EQ(LastUsedOnDisk(), 2);
    EXPECT_EQ(std::filesystem::file_size(path), uint64_t(PageAt(6)));
    const std::vector<uint8_t> pfs = ReadBytes(path, PageAt(0), 41);
    const std::vector<uint8_t> eam = ReadBytes(path, PageAt(1), 41);
    EXPECT_EQ(rtl::LoadU16(pfs.data() + 8), ptPFS);
    EXPECT_EQ(rtl::LoadU16(eam.data() + 8), ptEAM);
    EXPECT_EQ(pfs[40], 0x07);
    EXPECT_EQ(eam[40], 0x01);
}

TEST_F(FreeSpaceMapTest, GeometryOfTheMaps) {
    EXPECT_EQ(fsm().PFSPage_PagesAddressed(), 32448);
    EXPECT_EQ(fsm().EAMPage_ExtentsAddressed(), 16224);
    EXPECT_EQ(fsm().EAMPage_PagesAddressed(), 129792);
    for (auto [page, map] : std::vector<std::pair<int32_t, bool>>{
             {0, true}, {1, true}, {2, false}, {32448, true}, {32449, false}, {129792, true}, {129793, true},
             {129794, false}, {64896, true}, {-1, false}}) {
        EXPECT_EQ(fsm().IsPagePfsOrEam(page), map) << page;
    }
    EXPECT_EQ(fsm().EamPageNoForEamPagePosition(1), 129793);
    EXPECT_EQ(fsm().EamPageNoToEamPagePosition(129793), 1);
    EXPECT_EQ(fsm().EamPageNoForPageNo(200000), 129793);
    EXPECT_EQ(fsm().PfsPageNoForPageNo(40000), 32448);
    EXPECT_EQ(NativeErrorOf([&] { fsm().CheckPageNoForSystemPages(1); }), 30434);

    for (auto [total, step] : std::vector<std::pair<int32_t, int32_t>>{{0, 6}, {50, 8}, {1000, 100}}) {
        m->DBHeader()->TotalPageCount = total;
        TVOZDatabaseFreeSpaceManager f(m.get());
        EXPECT_EQ(f.AddPagesStep(), step) << total;
        EXPECT_EQ(f.DelPagesStep(), step) << total;
    }
}

// The map-page test remembers the stretch of the page last asked about;
// asked in any order, its answers are those of the rule itself.
TEST_F(FreeSpaceMapTest, MapPageAnswersDoNotDependOnTheOrderOfQuestions) {
    const int64_t pfs = fsm().PFSPage_PagesAddressed(), eam = fsm().EAMPage_PagesAddressed();
    const auto rule = [&](int64_t n) {
        if (n < 0) return false;
        if (n % pfs == 0 || n % eam == 0) return true;
        return (n - 1) % pfs == 0 && (n - 1) % eam == 0;
    };
    std::vector<int64_t> pages;
    for (int64_t base : {int64_t(0), pfs, 2 * pfs, eam, eam + pfs, 5 * eam})
        for (int64_t d : {-3, -2, -1, 0, 1, 2, 3, 100})
            if (base + d >= -1) pages.push_back(base + d);
    std::mt19937 rng(13);
    for (int round = 0; round < 4; ++round) {
        std::shuffle(pages.begin(), pages.end(), rng);
        for (int64_t n : pages) EXPECT_EQ(fsm().IsPagePfsOrEam(int32_t(n)), rule(n)) << n;
    }
}

TEST_F(FreeSpaceMapTest, AllocateAndFreeAcrossExtentsWithMapsReloaded) {
    std::vector<int32_t> pages;
    for (int i = 0; i < 40; ++i) pages.push_back(Allocate());
    // Numbers in order, none of them a map page, spanning several extents.
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i], int32_t(i) + 2);
    const int32_t total = TotalOnDisk();
    EXPECT_GE(total, 42);

    // Free a whole extent (8..15) and a page of another.
    std::set<int32_t> freed = {8, 9, 10, 11, 12, 13, 14, 15, 21};
    for (int32_t p : freed) Release(p);
    Reopen();
    for (int32_t p : pages) EXPECT_EQ(fsm().GetPageUsageFromPFS(p), !freed.count(p)) << p;
    EXPECT_TRUE(fsm().GetPageUsageFromPFS(0));
    EXPECT_TRUE(fsm().GetPageUsageFromPFS(1));
    // Released pages carry the deleted state in the file.
    EXPECT_EQ(rtl::LoadI32(ReadBytes(path, PageAt(21) + 4, 4).data()), DELETED_PAGE_STATE);
    // The extent of pages 0 to 7 is full, the next one is not.
    EXPECT_EQ(ReadBytes(path, PageAt(1) + 40, 1)[0] & 0x0F, 0x07);

    // Reuse takes the first free page again, lowest first.
    std::vector<int32_t> again;
    for (size_t i = 0; i < freed.size(); ++i) again.push_back(Allocate());
    EXPECT_EQ(again, std::vector<int32_t>(freed.begin(), freed.end()));
    EXPECT_EQ(TotalOnDisk(), total);
    EXPECT_EQ(Allocate(), 42);
    EXPECT_EQ(NativeErrorOf([&] { m->FreeSpaceManager()->FreePage(50000); }), 30430);
}

TEST_F(FreeSpaceMapTest, FreeingTheTailShrinksTheFileByWholeSteps) {
    EXPECT_EQ(Allocate(), 2);
    m->ExtendFile(100);
    m->SaveDBHeader(true);
    EXPECT_EQ(Allocate(), 3);
    EXPECT_EQ(TotalOnDisk(), 106);
    Release(3);
    // Free tail 103 pages, step max(106 div 10, 8) = 10: 100 pages go.
    EXPECT_EQ(TotalOnDisk(), 6);
    EXPECT_EQ(LastUsedOnDisk(), 2);
    EXPECT_EQ(std::filesystem::file_size(path), uint64_t(PageAt(6)));
    Reopen();
    EXPECT_EQ(Allocate(), 3);
}

TEST_F(FreeSpaceMapTest, GrowthCutShortAfterItMarkedItsPageStillGrowsNextTime) {
    // A process killed while the file grows, after the map marked the new
    // page used and before the header counted the new pages, leaves a set
    // bit for a page past the end of the file. Such a bit stands for no
    // page: the next growth hands that page out, instead of failing every
    // growth from then on.
    Allocate();
    while (LastUsedOnDisk() != TotalOnDisk() - 1) Allocate();
    const int32_t total = TotalOnDisk();
    // The growth, then the header's counters as they stood before it.
    const std::vector<uint8_t> counters = ReadBytes(path, 30, 8);
    m.reset();
    // The growth in a process that dies before its close (a close gives
    // back what its process was given and did not commit).
    ASSERT_EQ(voztest::RunInChild([&] {
                  Reopen();
                  m->AddPage(SYSTEM_SESSION_ID, ptTableRecord).Reset();
                  return 0;
              }),
              0);
    WriteBytes(path, 30, counters);
    ASSERT_EQ(TotalOnDisk(), total);
    ASSERT_EQ(LastUsedOnDisk(), total - 1);
    ASSERT_NE(ReadBytes(path, PageAt(0) + 40 + total / 8, 1)[0] & (1 << (total % 8)), 0);

    Reopen();
    EXPECT_EQ(Allocate(), total);
    EXPECT_EQ(Allocate(), total + 1);
    EXPECT_EQ(LastUsedOnDisk(), total + 1);
    Reopen();
    EXPECT_TRUE(fsm().GetPageUsageFromPFS(total));
    EXPECT_EQ(Allocate(), total + 2);
}

TEST_F(FreeSpaceMapTest, FreeingAFreePageRaises) {
    Allocate();
    Allocate();
    Release(3);
    std::string message;
    EXPECT_EQ(NativeErrorOf([&] { fsm().FreePage(3); }, &message), 30427);
    EXPECT_EQ(message, "Page: 3 already free - Native error: 30427");
    EXPECT_EQ(NativeErrorOf([&] { fsm().FreePage(0); }), 30434);
    EXPECT_EQ(m->LockDBHeaderCount(), 0);
}

TEST_F(FreeSpaceMapTest, DamagedMapsRaise) {
    Allocate();
    Allocate();
    const std::vector<uint8_t> good = ReadBytes(path, 0, 1 << 20);
    struct Damage {
        const char* name;
        int64_t at;
        std::vector<uint8_t> bytes;
        bool allocate;  // else release page 3
        int32_t code;
    };
    const std::vector<Damage> cases = {
        {"EAM page type", PageAt(1) + 8, {ptTableRecord, 0}, true, 30423},
        {"PFS page type", PageAt(0) + 8, {ptEAM, 0}, true, 30423},
        {"PFS page type at release", PageAt(0) + 8, {ptTableIndex, 0}, false, 30424},
        {"EAM page type at release", PageAt(1) + 8, {ptTableIndex, 0}, false, 30428},
        {"EAM page type without a name", PageAt(1) + 8, {99, 0}, true, 30382},
        {"page count beyond the file", 30, {0xFF, 0xFF, 0, 0}, true, 30508},
        {"negative page count", 30, {0xFF, 0xFF, 0xFF, 0xFF}, false, 30508},
        {"last page beyond count", 34, {100, 0, 0, 0}, true, 30508},
        {"page size changed", 26, {0, 2}, true, 30508},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m.reset();
        WriteBytes(path, 0, good);
        Reopen();
        WriteBytes(path, c.at, c.bytes);
        if (c.allocate)
            EXPECT_EQ(NativeErrorOf([&] { m->AddPage(SYSTEM_SESSION_ID, ptTableRecord); }), c.code);
        else
            EXPECT_EQ(NativeErrorOf([&] { fsm().FreePage(3); }), c.code);
        EXPECT_EQ(m->LockDBHeaderCount(), 0);
    }

    // A map whose every bit is set gives no page to reuse; the file grows.
    m.reset();
    WriteBytes(path, 0, good);
    Reopen();
    WriteBytes(path, PageAt(0) + 40, {0x3F});
    WriteBytes(path, PageAt(1) + 40, {0x03});
    WriteBytes(path, 34, {5, 0, 0, 0});
    const int32_t total = TotalOnDisk();
    EXPECT_EQ(Allocate(), 6);
    EXPECT_GT(TotalOnDisk(), total);

    // A release cut short between the two maps leaves its extent marked full
    // while the PFS bit is clear: the page is still found again, through the
    // first extent not marked full, whose PFS page is searched from its start.
    m.reset();
    WriteBytes(path, 0, good);
    Reopen();
    EXPECT_EQ(Allocate(), 4);
    Release(3);
    WriteBytes(path, PageAt(1) + 40, {0x03});
    EXPECT_EQ(Allocate(), 3);
    EXPECT_EQ(TotalOnDisk(), 6);
}

TEST_F(FreeSpaceMapTest, AllocationCutShortKeepsCountersAndLock) {
    // The first allocation fails after writing the PFS page but before the
    // EAM page: the header does not count the pages of the unmade map, the
    // lock is released, and the next allocation makes the maps again.
    int writes = 0;
    m->OnWriteStep = [&](TVOZWriteStep) {
        if (++writes == 2) throw EVOZException(1, "disk full");
    };
    EXPECT_EQ(NativeErrorOf([&] { m->AddPage(SYSTEM_SESSION_ID, ptTableRecord); }), 1);
    m->OnWriteStep = nullptr;
    EXPECT_EQ(m->LockDBHeaderCount(), 0);
    EXPECT_EQ(TotalOnDisk(), 0);
    EXPECT_EQ(LastUsedOnDisk(), -1);
    EXPECT_EQ(Allocate(), 2);
    EXPECT_EQ(TotalOnDisk(), 6);
    EXPECT_EQ(ReadBytes(path, PageAt(0) + 40, 1)[0], 0x07);
    EXPECT_EQ(ReadBytes(path, PageAt(1) + 8, 2), (std::vector<uint8_t>{ptEAM, 0}));

    // Cut short while releasing: the page stays listed, the counters stay.
    const int32_t b = Allocate();
    m->RemovePage(SYSTEM_SESSION_ID, b);
    writes = 0;
    m->OnWriteStep = [&](TVOZWriteStep s) {
        if (s == TVOZWriteStep::Page && ++writes == 1) throw EVOZException(1, "disk full");
    };
    EXPECT_EQ(NativeErrorOf([&] { m->ApplyChanges(SYSTEM_SESSION_ID); }), 1);
    m->OnWriteStep = nullptr;
    EXPECT_EQ(m->LockDBHeaderCount(), 0);
    EXPECT_TRUE(fsm().GetPageUsageFromPFS(b));
    // The cut commit was rolled back from its journal: the file asks for
    // no repair, and the next commit finishes the release.
    EXPECT_EQ(NativeErrorOf([&] { m->ApplyChanges(SYSTEM_SESSION_ID); }), 0);
    EXPECT_FALSE(fsm().GetPageUsageFromPFS(b));
}

// A process killed at any write of an allocation or of the commit after
// it (here: the last page the file holds, then a growth) leaves maps and
// counters that the next process allocates from and commits with. A kill
// after the map marked the file's last page and before the header counted
// it used to make every later growth fail with 30425. A run long enough
// to mark pages ahead (which it gives back after its commit) is killed at
// every write as well.
TEST_F(FreeSpaceMapTest, AllocationsKilledAtEveryWriteLeaveAFileThatStillGrows) {
    Allocate();
    while (LastUsedOnDisk() != TotalOnDisk() - 2) Allocate();
    m.reset();
    const std::vector<uint8_t> base = ReadBytes(path, 0, 1 << 24);
    const std::string journal = path + "-journal";
    for (const auto& [pages, ahead] : {std::pair{2, false}, std::pair{30, true}}) {
        SCOPED_TRACE(testing::Message() << pages << " pages, marked ahead " << ahead);
        marksAhead = ahead;
        const auto work = [&, pages = pages] {
            for (int i = 0; i < pages; ++i) m->AddPage(1, ptTableRecord).Reset();
            m->ApplyChanges(1);
        };
        int changes = 0;
        {
            Reopen();
            voztest::PowerCutDisk count;
            count.Start({path, journal});
            m->SetFileObserver(count.Observer());
            work();
            changes = count.Changes();
            m.reset();
        }
        ASSERT_GE(changes, 6);
        for (int cut = 0; cut <= changes && !HasFailure(); ++cut) {
            SCOPED_TRACE(testing::Message() << "killed at change " << cut);
            std::filesystem::remove(journal);
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(base.data()), std::streamsize(base.size()));
            voztest::PowerCutDisk disk;
            {
                Reopen();
                disk.Start({path, journal});
                disk.CutAt = cut;
                m->SetFileObserver(disk.Observer());
                NativeErrorOf(work);
                m.reset();
            }
            disk.Restore(voztest::PowerCutDisk::TKeep::Everything);
            Reopen();
            std::set<int32_t> added;
            for (int i = 0; i < 3; ++i) {
                int32_t no = -1;
                EXPECT_EQ(NativeErrorOf([&] { no = m->AddPage(2, ptTableRecord)->PageNo(); }), 0);
                EXPECT_FALSE(fsm().IsPagePfsOrEam(no)) << no;
                EXPECT_TRUE(added.insert(no).second) << no;
            }
            EXPECT_EQ(NativeErrorOf([&] { m->ApplyChanges(2); }), 0);
            Reopen();
            for (int32_t no : added) EXPECT_TRUE(fsm().GetPageUsageFromPFS(no)) << no;
            EXPECT_LT(LastUsedOnDisk(), TotalOnDisk());
            EXPECT_GE(LastUsedOnDisk(), *added.rbegin());
        }
    }
}

TEST_F(FreeSpaceMapTest, PagesAddedAndDroppedByASessionGoBackToTheMap) {
    TVOZPageHandle p = m->AddPage(3, ptTableRecord);
    const int32_t no = p->PageNo();
    p.Reset();
    EXPECT_TRUE(fsm().GetPageUsageFromPFS(no));
    m->CancelChanges(3);
    EXPECT_FALSE(fsm().GetPageUsageFromPFS(no));
    EXPECT_EQ(Allocate(), no);
}

// The pages a dead writer was given and no commit wrote go back; every
// page a commit wrote stays, whether its head came in a read of many pages,
// or, that read failing, in a read of its own; a head that cannot be read
// at all counts as written. The used pages span several reads, one of them
// holding no written page at all.
TEST_F(FreeSpaceMapTest, GivingBackUnwrittenPagesKeepsEveryWrittenOne) {
    const int32_t runPages = int32_t(TVOZDiskPageManager::StoredHeadsRunBytes / kPageSize);
    const auto failing = [](auto Fails) {
        return [Fails](const std::u16string&, const TVOZFileCall& Call) {
            return Call.Kind == TVOZFileCall::Read && Fails(Call.Count) ? EIO : 0;
        };
    };
    struct TCase {
        const char* Name;
        TVOZFileFault Fault;
        bool HeadsRead;
    };
    const TCase cases[] = {
        {"heads read together", {}, true},
        {"reads of many pages fail", failing([](int64_t n) { return n > kPageSize; }), true},
        {"no head can be read", failing([](int64_t n) { return n > kPageSize || n == 8; }), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        m.reset();
        std::filesystem::remove(path);
        m = std::make_unique<TVOZDiskPageManager>();
        m->CreateAndOpenDatabase(wpath, {}, kPageSize, 8);
        std::set<int32_t> unwritten, written;
        for (int32_t i = 0; i < 3 * runPages; ++i) {
            const bool dead = i % 5 == 1 || (i >= runPages && i < 2 * runPages + 10);
            TVOZPageHandle p = m->AddPage(dead ? 2 : 1, ptTableRecord);
            (dead ? unwritten : written).insert(p->PageNo());
        }
        m->ApplyChanges(1);
        // Written once, then deleted: no commit's page either.
        const int32_t deleted = *written.begin();
        m->InternalWritePageState(deleted, DELETED_PAGE_STATE);
        written.erase(deleted);
        unwritten.insert(deleted);
        m->SetFileFault(c.Fault);
        const int32_t given = fsm().GiveBackUnwritten();
        m->SetFileFault({});
        EXPECT_EQ(given, c.HeadsRead ? int32_t(unwritten.size()) : 0);
        for (int32_t no : written) EXPECT_TRUE(fsm().GetPageUsageFromPFS(no)) << no;
        for (int32_t no : unwritten) EXPECT_EQ(fsm().GetPageUsageFromPFS(no), !c.HeadsRead) << no;
    }
}

// Maps kept while an open held the file alone are not taken once it held
// it again: another open may have handed out pages in between, and the
// kept maps would hand them out a second time.
TEST_F(FreeSpaceMapTest, MapsKeptUnderOneSoleHoldAreReadAgainUnderTheNext) {
    const auto open = [&] {
        auto pm = std::make_unique<TVOZDiskPageManager>();
        bool ro = false, repair = false, multi = true;
        pm->OpenDatabase(wpath, {}, ro, repair, false, multi);
        return pm;
    };
    m.reset();
    m = open();
    m->SetSoleWriter(true);
    Allocate();
    Allocate();
    m->SetSoleWriter(false);
    auto other = open();
    std::set<int32_t> others;
    for (int i = 0; i < 3; ++i) others.insert(other->AddPage(1, ptTableRecord)->PageNo());
    other->ApplyChanges(1);
    m->SetSoleWriter(true);
    for (int i = 0; i < 3; ++i) {
        const int32_t no = Allocate();
        EXPECT_EQ(others.count(no), 0u) << "page " << no << " handed out twice";
    }
    m->SetSoleWriter(false);
    other.reset();
}

// Marking ahead: a long run of allocations marks the next free pages in
// one write of each map page and of the header, hands them out in the order
// single allocations would, and gives back those not handed out after the
// commit. The file then ends as single allocations leave it, but for the
// map pages' change counters (they are written less often).
TEST_F(FreeSpaceMapTest, MarkingAheadHandsOutThePagesSingleAllocationsWouldWithFewerWrites) {
    struct Run {
        std::vector<int32_t> pages;
        int mapWrites = 0;
        std::vector<uint8_t> file;
    };
    const auto run = [&](bool ahead) {
        Run r;
        m.reset();
        std::filesystem::remove(path);
        rtl::SeededRandom random(7);
        rtl::ScopedRandom randomGuard(random);
        m = std::make_unique<TVOZDiskPageManager>();
        m->SetMarksAhead(ahead);
        m->CreateAndOpenDatabase(wpath, {}, kPageSize, 8);
        m->OnWriteStep = [&](TVOZWriteStep s) {
            if (s == TVOZWriteStep::Page) ++r.mapWrites;
        };
        for (int i = 0; i < 300; ++i) r.pages.push_back(m->AddPage(1, ptTableRecord)->PageNo());
        m->OnWriteStep = nullptr;
        if (ahead) {
            EXPECT_GT(fsm().MarkedAheadCount(), 0);
        }
        m->ApplyChanges(1);
        EXPECT_EQ(fsm().MarkedAheadCount(), 0);
        m.reset();
        r.file = ReadBytes(path, 0, 1 << 24);
        // The map pages' change counters.
        for (int32_t map : {0, 1}) std::fill_n(r.file.begin() + PageAt(map) + diskpage::State, 4, 0);
        return r;
    };
    const Run single = run(false);
    const Run ahead = run(true);
    EXPECT_EQ(ahead.pages, single.pages);
    ASSERT_EQ(ahead.file.size(), single.file.size());
    const auto differ = std::mismatch(ahead.file.begin(), ahead.file.end(), single.file.begin());
    EXPECT_TRUE(differ.first == ahead.file.end()) << "first byte that differs: " << (differ.first - ahead.file.begin());
    EXPECT_LT(ahead.mapWrites * 2, single.mapWrites) << ahead.mapWrites << " against " << single.mapWrites;
}

// Pages marked ahead are used as far as any other open is concerned: a
// second process allocating meanwhile gets others, and the ones not handed
// out are free again once the run's session commits or gives its pages back.
TEST_F(FreeSpaceMapTest, PagesMarkedAheadAreNoOtherOpensAndGoBackAfterTheRun) {
    for (bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "given back");
        m.reset();
        std::filesystem::remove(path);
        {
            TVOZDiskPageManager made;
            made.CreateAndOpenDatabase(wpath, {}, kPageSize, 8);
        }
        const auto open = [&] {
            auto pm = std::make_unique<TVOZDiskPageManager>();
            pm->SetMarksAhead(true);
            bool ro = false, repair = false, multi = true;
            pm->OpenDatabase(wpath, {}, ro, repair, false, multi);
            return pm;
        };
        m = open();
        auto other = open();
        std::set<int32_t> mine, theirs;
        while (mine.size() < 20 || fsm().MarkedAheadCount() == 0) {
            mine.insert(m->AddPage(1, ptTableRecord)->PageNo());
            ASSERT_LT(mine.size(), 100u);
        }
        const size_t before = mine.size();
        for (int i = 0; i < 5; ++i) theirs.insert(other->AddPage(1, ptTableRecord)->PageNo());
        other->ApplyChanges(1);
        for (int i = 0; i < 40; ++i) mine.insert(m->AddPage(1, ptTableRecord)->PageNo());
        EXPECT_EQ(mine.size(), before + 40);
        for (int32_t no : theirs) EXPECT_EQ(mine.count(no), 0u) << no;
        if (commit)
            m->ApplyChanges(1);
        else
            m->CancelChanges(1);
        EXPECT_EQ(fsm().MarkedAheadCount(), 0);
        other.reset();
        m.reset();
        Reopen();
        for (int32_t no = 2; no < TotalOnDisk(); ++no) {
            if (fsm().IsPagePfsOrEam(no)) continue;
            const bool used = theirs.count(no) || (commit && mine.count(no));
            EXPECT_EQ(fsm().GetPageUsageFromPFS(no), used) << no;
        }
    }
}

// Small pages and one page per extent put the EAM pages between the PFS
// pages (every 1888 pages, PFS pages every 3776), so allocation crosses
// both kinds of map boundary within a few thousand pages.
class FreeSpaceMapGeometry : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.Path("small.voz");
        m = std::make_unique<TVOZDiskPageManager>();
        m->CreateAndOpenDatabase(dir.WidePath("small.voz"), {}, 512, 1);
    }

    uint16_t TypeAt(int32_t PageNo) {
        return rtl::LoadU16(ReadBytes(path, 380 + int64_t(PageNo) * 512 + 8, 2).data());
    }

    TempFolder dir;
    std::string path;
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard{sleeper};
    std::unique_ptr<TVOZDiskPageManager> m;
};

TEST_F(FreeSpaceMapGeometry, SmallPagesCrossMapBoundaries) {
    TVOZDatabaseFreeSpaceManager& fsm = *m->FreeSpaceManager();
    ASSERT_EQ(fsm.PFSPage_PagesAddressed(), 3776);
    ASSERT_EQ(fsm.EAMPage_PagesAddressed(), 1888);
    for (int32_t map : {0, 1, 1888, 3776, 3777, 5664}) EXPECT_TRUE(fsm.IsPagePfsOrEam(map)) << map;
    for (int32_t page : {2, 1887, 1889, 3775, 3778, 5663, 5665}) EXPECT_FALSE(fsm.IsPagePfsOrEam(page)) << page;

    // The file grows only when every page it holds is in use; pages are
    // never handed out twice and never map pages.
    const auto nonMapPagesBelow = [&](int32_t Total) {
        int32_t count = 0;
        for (int32_t n = 0; n < Total; ++n) count += !fsm.IsPagePfsOrEam(n);
        return count;
    };
    std::vector<int32_t> got;
    std::set<int32_t> unique;
    int growths = 0;
    for (int i = 0; i < 4000; ++i) {
        const int32_t before = m->DBHeader()->TotalPageCount;
        TVOZPageHandle p = m->AddPage(1, ptTableRecord);
        const int32_t no = p->PageNo();
        p.Reset();
        EXPECT_FALSE(fsm.IsPagePfsOrEam(no)) << no;
        EXPECT_TRUE(unique.insert(no).second) << no;
        EXPECT_LT(no, m->DBHeader()->TotalPageCount);
        if (m->DBHeader()->TotalPageCount > before) {
            ++growths;
            EXPECT_EQ(int32_t(got.size()), nonMapPagesBelow(before)) << "grew from " << before;
        }
        got.push_back(no);
    }
    EXPECT_GT(growths, 10);
    // The last EAM page is searched first: the pages just below the second
    // PFS page come after the ones that follow it.
    ASSERT_NE(std::find(got.begin(), got.end(), 3680), got.end());
    EXPECT_LT(std::find(got.begin(), got.end(), 3778) - got.begin(),
              std::find(got.begin(), got.end(), 3680) - got.begin());
    m->ApplyChanges(1);

    EXPECT_EQ(TypeAt(1888), ptEAM);
    EXPECT_EQ(TypeAt(3776), ptPFS);
    EXPECT_EQ(TypeAt(3777), ptEAM);
    EXPECT_EQ(TypeAt(3778), ptTableRecord);

    m = std::make_unique<TVOZDiskPageManager>();
    bool ro = false, repair = false, multi = false;
    m->OpenDatabase(dir.WidePath("small.voz"), {}, ro, repair, false, multi);
    for (int32_t n : got) m->RemovePage(1, n);
    m->ApplyChanges(1);
    const int32_t total = m->GetPageCount();
    EXPECT_LT(total, 1888);
    TVOZPageHandle p = m->AddPage(1, ptTableRecord);
    EXPECT_EQ(p->PageNo(), 2);
    p.Reset();
}

// A growth that adds a PFS page and is cut short before that page is written
// must not leave a header that counts the unwritten map.
TEST_F(FreeSpaceMapGeometry, GrowthCutShortBeforeItsNewMapPage) {
    bool cut = false;
    m->OnWriteStep = [&](TVOZWriteStep) {
        if (!cut && m->DBHeader()->TotalPageCount > 3776) {
            cut = true;
            throw EVOZException(1, "disk full");
        }
    };
    int32_t lastTotal = 0;
    for (int i = 0; i < 4000 && !cut; ++i) {
        lastTotal = m->DBHeader()->TotalPageCount;
        try {
            m->AddPage(1, ptTableRecord).Reset();
        } catch (const EVOZException& e) {
            EXPECT_EQ(e.NativeError, 1);
        }
    }
    ASSERT_TRUE(cut);
    m->OnWriteStep = nullptr;
    EXPECT_EQ(m->LockDBHeaderCount(), 0);
    const auto totalOnDisk = [&] { return rtl::LoadI32(ReadBytes(path, 30, 4).data()); };
    EXPECT_EQ(totalOnDisk(), lastTotal);
    EXPECT_LE(lastTotal, 3776);

    // The next growth writes the new maps, and no map page is handed out.
    std::set<int32_t> seen;
    for (int i = 0; i < 200; ++i) {
        TVOZPageHandle p = m->AddPage(1, ptTableRecord);
        EXPECT_FALSE(m->FreeSpaceManager()->IsPagePfsOrEam(p->PageNo())) << p->PageNo();
        EXPECT_TRUE(seen.insert(p->PageNo()).second);
        p.Reset();
    }
    EXPECT_GT(totalOnDisk(), 3777);
    EXPECT_EQ(TypeAt(3776), ptPFS);
    EXPECT_EQ(TypeAt(3777), ptEAM);
    m->ApplyChanges(1);
}

TEST_F(FreeSpaceMapTest, FileCutShortAtAnyMomentStillOpens) {
    // The release that shrinks the file saves the header before it cuts the
    // file; a process killed right there must leave a header whose counters
    // agree with each other, or the file can never be opened to repair it.
    std::vector<int32_t> pages;
    for (int i = 0; i < 40; ++i) pages.push_back(Allocate());
    const std::string snapshot = dir.Path("snapshot.voz");
    bool taken = false;
    m->OnWriteStep = [&](TVOZWriteStep s) {
        if (s != TVOZWriteStep::FileCut || taken) return;
        std::filesystem::copy_file(path, snapshot, std::filesystem::copy_options::overwrite_existing);
        taken = true;
    };
    for (auto it = pages.rbegin(); it != pages.rend() && !taken; ++it) Release(*it);
    m->OnWriteStep = nullptr;
    ASSERT_TRUE(taken);
    const int32_t total = rtl::LoadI32(ReadBytes(snapshot, 30, 4).data());
    const int32_t lastUsed = rtl::LoadI32(ReadBytes(snapshot, 34, 4).data());
    EXPECT_LT(lastUsed, total);
    TVOZDiskPageManager other;
    bool ro = false, repair = false, multi = false;
    EXPECT_EQ(NativeErrorOf([&] { other.OpenDatabase(rtl::UTF8ToUTF16(snapshot), {}, ro, repair, false, multi); }), 0);
}

TEST_F(FreeSpaceMapTest, CountersThatDisagreeAskForRepairInsteadOfRefusingTheFile) {
    for (int i = 0; i < 3; ++i) Allocate();
    m.reset();
    const int32_t total = TotalOnDisk();
    std::vector<uint8_t> b(4);
    rtl::StoreI32(b.data(), total + 3);
    WriteBytes(path, 34, b);
    TVOZDiskPageManager other;
    bool ro = false, repair = false, multi = false;
    other.OpenDatabase(wpath, {}, ro, repair, false, multi);
    EXPECT_TRUE(repair);
    // Nothing is allocated from counters that cannot be trusted.
    EXPECT_EQ(NativeErrorOf([&] { other.AddPage(SYSTEM_SESSION_ID, ptTableRecord); }), 30508);
    other.CloseDatabase();
    // A negative page count is damage beyond repair.
    rtl::StoreI32(b.data(), -5);
    WriteBytes(path, 30, b);
    TVOZDiskPageManager third;
    EXPECT_EQ(NativeErrorOf([&] { third.OpenDatabase(wpath, {}, ro, repair, false, multi); }), 20237);
}

}  // namespace
