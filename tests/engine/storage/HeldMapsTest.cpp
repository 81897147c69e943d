// The free-space maps of an open that holds the file alone (exclusive, or
// the single-user connection for writing): its allocations and releases
// change the maps and the header's counters in memory only, and reach the
// file at the next take of the header lock (a commit's first) or at the
// end of the hold, in the order single operations keep (map pages, a sync
// when the file grew, the header). A process killed at any write step of
// that order, and a failed write, lose no committed page and leave no
// page marked that no commit uses once the file is opened again.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "MapsInUse.h"
#include "TempDir.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZDiskEngine.h"
#include "platform/rtl/Endian.h"
#include "tests/engine/storage/FilledPages.h"
#include "tests/support/EngineErrors.h"

namespace voz_held_maps_test {
namespace {

using namespace voz;
using namespace voz_filled_pages;
using voz_test::NativeErrorOf;
using voztest::MapsInUse;
using voztest::ReadBytes;
using voztest::TempFolder;

constexpr uint16_t kHeldPageSize = 1024;
// Enough new pages to grow the small file several times.
constexpr int kNewPages = 120;

// How the working open shares the file.
enum class THold { Shared, SoleWriter, Exclusive };

const char* HoldName(THold H) {
    return H == THold::Shared ? "shared" : H == THold::SoleWriter ? "sole writer" : "exclusive";
}

class HeldMapsTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.Path("db.voz");
        wpath = dir.WidePath("db.voz");
        TVOZDiskPageManager m;
        m.CreateAndOpenDatabase(wpath, {}, kHeldPageSize, 8);
        a = AddFilled(m, SYSTEM_SESSION_ID, 0xA0);
        m.ApplyChanges(SYSTEM_SESSION_ID);
        m.CloseDatabase();
        baseUsed = MapsInUse(*Open());
    }

    std::unique_ptr<TVOZDiskPageManager> Open(THold Hold = THold::Shared) {
        auto m = std::make_unique<TVOZDiskPageManager>();
        bool readOnly = false, repair = false, multi = false;
        m->OpenDatabase(wpath, {}, readOnly, repair, Hold == THold::Exclusive, multi);
        EXPECT_FALSE(repair) << "the open asks for repair";
        m->SetSoleWriter(Hold == THold::SoleWriter);
        return m;
    }

    int32_t TotalOnDisk() { return rtl::LoadI32(ReadBytes(path, 30, 4).data()); }

    // The work: kNewPages new pages filled with 0xD0 and page a changed,
    // committed by session 1.
    std::vector<int32_t> Work(TVOZDiskPageManager& m) {
        std::vector<int32_t> added;
        for (int i = 0; i < kNewPages; ++i) added.push_back(AddFilled(m, 1, 0xD0));
        TVOZPageHandle p = m.GetPage(1, a, ptTableRecord, true);
        std::memset(p->PageData(), 0xA1, m.PageDataSize());
        p->SetIsDirty(true);
        p.Reset();
        m.ApplyChanges(1);
        return added;
    }

    TempFolder dir;
    std::string path;
    std::u16string wpath;
    int32_t a = -1;
    std::vector<int32_t> baseUsed;
};

// What reaches the database file while the pages are given out, and at the
// commit: shared, every allocation writes its maps and the header, and
// every growth is synced at once; held, nothing is written or synced before
// the commit (the file only grows), which writes each changed map page once
// and syncs the growth once. The file is the same after either.
TEST_F(HeldMapsTest, HeldAloneAllocationsWriteNothingUntilTheCommitThenEachMapPageOnceAndOneSyncForAllGrowth) {
    struct Seen {
        int writes = 0, syncs = 0, growthFlushes = 0;
    };
    struct Case {
        THold Hold;
        bool Held;
    };
    std::vector<std::vector<int32_t>> usedAfter;
    for (const Case& c : {Case{THold::Shared, false}, Case{THold::SoleWriter, true}, Case{THold::Exclusive, true}}) {
        SCOPED_TRACE(HoldName(c.Hold));
        std::filesystem::remove(path + "-journal");
        const std::vector<uint8_t> base = ReadBytes(path, 0, 1 << 24);
        const int32_t totalBefore = TotalOnDisk();
        Seen before, commit;
        Seen* seen = &before;
        auto m = Open(c.Hold);
        m->SetFileObserver([&](const std::u16string& Name, const TVOZFileChange& Change) {
            if (Name != wpath) return;
            if (Change.Kind == TVOZFileChange::Write) ++seen->writes;
            if (Change.Kind == TVOZFileChange::Sync) ++seen->syncs;
        });
        m->OnWriteStep = [&](TVOZWriteStep s) {
            if (s == TVOZWriteStep::FlushGrowth) ++seen->growthFlushes;
        };
        std::vector<int32_t> added;
        for (int i = 0; i < kNewPages; ++i) added.push_back(AddFilled(*m, 1, 0xD0));
        ASSERT_GT(m->DBHeader()->TotalPageCount, totalBefore + kNewPages / 2);
        if (c.Held) {
            EXPECT_EQ(before.writes, 0);
            EXPECT_EQ(before.syncs, 0);
            EXPECT_EQ(TotalOnDisk(), totalBefore) << "the header on disk counts held pages";
        } else {
            EXPECT_GT(before.writes, kNewPages);
            EXPECT_GT(before.growthFlushes, 1);
        }
        seen = &commit;
        m->ApplyChanges(1);
        EXPECT_EQ(TotalOnDisk(), m->DBHeader()->TotalPageCount);
        if (c.Held) {
            EXPECT_EQ(commit.growthFlushes, 1);
            // The growth's sync, then the journal's, the pages' and the
            // final header's (the journal's own file is not counted).
            EXPECT_EQ(commit.syncs, 3);
        }
        m.reset();
        {
            auto check = Open();
            for (int32_t no : added) EXPECT_EQ(ReadFill(*check, no), 0xD0) << no;
            usedAfter.push_back(MapsInUse(*check));
        }
        std::filesystem::remove(path + "-journal");
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(base.data()), std::streamsize(base.size()));
    }
    EXPECT_EQ(usedAfter[1], usedAfter[0]);
    EXPECT_EQ(usedAfter[2], usedAfter[0]);
}

// What is held reaches the file whenever the header lock is next taken, or
// the hold ends, or the file is closed; a roll-back of the held pages, and
// the last close (which gives back the pages no commit wrote), leave the
// maps as they were.
TEST_F(HeldMapsTest, HeldChangesReachTheFileAtTheNextHeaderLockAtTheEndOfTheHoldAndAtTheClose) {
    enum class TEnd { HeaderRead, HoldEnds, Close, RollBackThenClose };
    for (TEnd end : {TEnd::HeaderRead, TEnd::HoldEnds, TEnd::Close, TEnd::RollBackThenClose}) {
        SCOPED_TRACE(int(end));
        const int32_t totalBefore = TotalOnDisk();
        auto m = Open(THold::SoleWriter);
        std::vector<int32_t> added;
        for (int i = 0; i < kNewPages; ++i) added.push_back(AddFilled(*m, 1, 0xD0));
        const int32_t held = m->DBHeader()->TotalPageCount;
        ASSERT_EQ(TotalOnDisk(), totalBefore);
        switch (end) {
            case TEnd::HeaderRead: EXPECT_EQ(m->GetPageCount(), held); break;
            case TEnd::HoldEnds: m->SetSoleWriter(false); break;
            case TEnd::Close: m->CloseDatabase(); break;
            case TEnd::RollBackThenClose:
                m->CancelChanges(1);
                m->CloseDatabase();
                break;
        }
        if (end == TEnd::RollBackThenClose) {
            EXPECT_LT(TotalOnDisk(), held) << "the free tail the roll-back left is cut";
        } else {
            EXPECT_EQ(TotalOnDisk(), held);
        }
        if (end == TEnd::HeaderRead || end == TEnd::HoldEnds) {
            // Another open (read-only beside this one) finds the pages
            // taken.
            auto other = Open();
            for (int32_t no : added) EXPECT_TRUE(other->FreeSpaceManager()->GetPageUsageFromPFS(no)) << no;
            other.reset();
            m->CancelChanges(1);
        }
        m.reset();
        EXPECT_EQ(MapsInUse(*Open()), baseUsed);
    }
}

// A write of what is held that fails (a full disk at the growth's sync or
// at a map page) fails the commit before its journal; the session keeps
// every change, and the same commit asked again stores them all.
TEST_F(HeldMapsTest, AFailedWriteOfWhatIsHeldFailsTheCommitWhichThenSucceedsWhole) {
    for (TVOZWriteStep failing : {TVOZWriteStep::Page, TVOZWriteStep::FlushGrowth}) {
        SCOPED_TRACE(int(failing));
        auto m = Open(THold::SoleWriter);
        std::vector<int32_t> added;
        for (int i = 0; i < kNewPages; ++i) added.push_back(AddFilled(*m, 1, uint8_t(0x40 + int(failing))));
        bool failed = false;
        m->OnWriteStep = [&](TVOZWriteStep s) {
            if (s == failing && !failed) {
                failed = true;
                throw EVOZException(1, "disk full");
            }
        };
        EXPECT_EQ(NativeErrorOf([&] { m->ApplyChanges(1); }), 1);
        ASSERT_TRUE(failed);
        EXPECT_EQ(NativeErrorOf([&] { m->ApplyChanges(1); }), 0);
        m.reset();
        auto check = Open();
        for (int32_t no : added) EXPECT_EQ(ReadFill(*check, no), 0x40 + int(failing)) << no;
        const std::vector<int32_t> used = MapsInUse(*check);
        for (int32_t no : added) EXPECT_TRUE(std::binary_search(used.begin(), used.end(), no)) << no;
    }
}

// A writer holding the file alone, killed (SIGKILL) at each write step of
// its commit in turn, the held maps' steps first: the reopen needs no
// repair and holds the commit whole or not at all, with the maps of a file
// that never crashed at that commit.
TEST_F(HeldMapsTest, AWriterKilledAtEveryWriteStepOfAHeldCommitLeavesTheMapsOfACommitMadeWhole) {
    const std::vector<uint8_t> base = ReadBytes(path, 0, 1 << 24);
    const auto putBase = [&] {
        std::filesystem::remove(path + "-journal");
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(base.data()), std::streamsize(base.size()));
    };
    std::vector<int32_t> added, usedAfter;
    {
        auto m = Open(THold::SoleWriter);
        added = Work(*m);
        m.reset();
        usedAfter = MapsInUse(*Open());
    }
    ASSERT_NE(usedAfter, baseUsed);
    int cuts = 0, olds = 0, news = 0, growthCuts = 0;
    bool finished = false;
    for (int cut = 0; !finished && cut < 2000 && !HasFailure(); ++cut) {
        SCOPED_TRACE("killed at write step " + std::to_string(cut));
        putBase();
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = voztest::ForkOtherProcess();
        if (pid == 0) {
            close(fds[0]);
            int steps = 0;
            try {
                auto m = Open(THold::SoleWriter);
                m->OnWriteStep = [&](TVOZWriteStep s) {
                    if (steps++ == cut) {
                        const uint8_t kind = uint8_t(s);
                        (void)!write(fds[1], &kind, 1);
                        raise(SIGKILL);
                    }
                };
                Work(*m);
            } catch (...) {
                _exit(4);
            }
            _exit(3);
        }
        close(fds[1]);
        int status = 0;
        waitpid(pid, &status, 0);
        uint8_t kind = 0xFF;
        const bool killed = read(fds[0], &kind, 1) == 1;
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 3));
        finished = !killed;
        ++cuts;
        if (killed && kind == uint8_t(TVOZWriteStep::FlushGrowth)) ++growthCuts;
        auto m = Open();
        const int fill = ReadFill(*m, a);
        ASSERT_TRUE(fill == 0xA0 || fill == 0xA1) << fill;
        if (fill == 0xA1) {
            ++news;
            for (int32_t no : added) EXPECT_EQ(ReadFill(*m, no), 0xD0) << no;
        } else {
            ++olds;
        }
        EXPECT_EQ(MapsInUse(*m), fill == 0xA1 ? usedAfter : baseUsed) << "the maps are not those of the commit";
        // It grows and commits again, and stays sound.
        std::vector<int32_t> again;
        EXPECT_EQ(NativeErrorOf([&] {
                      for (int i = 0; i < 20; ++i) again.push_back(AddFilled(*m, 2, uint8_t(0x20 + i)));
                      m->ApplyChanges(2);
                  }),
                  0);
        m.reset();
        m = Open();
        for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(ReadFill(*m, again[i]), int(0x20 + i));
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(growthCuts, 1);
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
    RecordProperty("cuts", cuts);
}

}  // namespace
}  // namespace voz_held_maps_test
