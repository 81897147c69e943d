// The header's "repair needed" mark (a write state other than 2 that no
// journal explains): a commit cut short is rolled back from its journal,
// at once or by whoever comes next, and leaves no mark. What a roll-back
// cannot explain (here: the roll-back failed and the journal was lost) is
// the mark; only a repair may clear it. Every other commit, of any session,
// manager or process, refuses and writes nothing.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "FilledPages.h"
#include "TempDir.h"
#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZDiskEngine.h"
#include "platform/rtl/Sleep.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::NativeErrorOf;
using voztest::HeaderOnDisk;
using voztest::ReadBytes;
using voztest::RunInChild;
using voztest::TempFolder;

namespace {

using voz_filled_pages::AddFilled;
using voz_filled_pages::ChangeFilled;

constexpr int32_t kRepairNeededRefusal = 20251;
constexpr int32_t kClosedForWriting = 20015;

// A database of three record pages a, b and c, filled with A0, B0 and C0,
// each with a page between it and the next (filled with its fill + 0x0F),
// so that a commit of two of them writes them one at a time: a commit
// writes neighbouring pages in one write.
class RepairMarkTest : public ::testing::Test {
public:
    void SetUp() override {
        path = dir.Path("db.voz");
        wpath = dir.WidePath("db.voz");
        TVOZDiskPageManager m;
        m.CreateAndOpenDatabase(wpath, {}, 4096, 8);
        a = AddFilled(m, SYSTEM_SESSION_ID, 0xA0);
        afterA = AddFilled(m, SYSTEM_SESSION_ID, 0xAF);
        b = AddFilled(m, SYSTEM_SESSION_ID, 0xB0);
        afterB = AddFilled(m, SYSTEM_SESSION_ID, 0xBF);
        c = AddFilled(m, SYSTEM_SESSION_ID, 0xC0);
        m.ApplyChanges(SYSTEM_SESSION_ID);
        ASSERT_EQ(afterA, a + 1);
        ASSERT_EQ(b, afterA + 1);
    }

    // Opened shared, so that several managers and processes can hold it.
    std::unique_ptr<TVOZDiskPageManager> Open(bool multiUser = true) {
        auto m = std::make_unique<TVOZDiskPageManager>();
        bool readOnly = false, multi = multiUser;
        repairNeeded = false;
        m->OpenDatabase(wpath, {}, readOnly, repairNeeded, false, multi);
        return m;
    }

    // The fill of the page as the file holds it (-1 when mixed).
    int ReadFill(int32_t pageNo) {
        const std::vector<uint8_t> data = ReadBytes(path, 380 + int64_t(pageNo) * 4096 + 40, 4096 - 40);
        for (uint8_t x : data)
            if (x != data[0]) return -1;
        return data.empty() ? -1 : data[0];
    }

    // Session changes a and b; its commit fails on the second page write,
    // as a full disk would make it, after a was written.
    // Lasting: every step after the cut fails as well (the roll-back too).
    static void CommitCutAtSecondPage(TVOZDiskPageManager& m, int32_t session, int32_t a, int32_t b,
                                      const std::function<void()>& cut, bool Lasting = false) {
        ChangeFilled(m, session, a, 0xA1);
        ChangeFilled(m, session, b, 0xB1);
        int pages = 0;
        m.OnWriteStep = [&](TVOZWriteStep s) {
            if ((s == TVOZWriteStep::Page && ++pages == 2) || (Lasting && pages >= 2)) cut();
        };
        EXPECT_NE(NativeErrorOf([&] { m.ApplyChanges(session); }), 0);
        m.OnWriteStep = nullptr;
    }

    // The mark as damage leaves it: the commit fails from its second page
    // write on, its roll-back's writes included, and its journal is lost.
    void LeaveTheMark(TVOZDiskPageManager& m, int32_t session) {
        CommitCutAtSecondPage(
            m, session, a, b, [] { throw EVOZException(1, "disk gone"); }, true);
        std::filesystem::remove(path + "-journal");
    }

    TempFolder dir;
    std::string path;
    std::u16string wpath;
    int32_t a = -1, b = -1, c = -1;
    int32_t afterA = -1, afterB = -1;
    bool repairNeeded = false;
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard{sleeper};
};

TEST_F(RepairMarkTest, ACommitCutShortIsRolledBackAtOnceAndLeavesNoMark) {
    auto m = Open();
    CommitCutAtSecondPage(*m, 1, a, b, [] { throw EVOZException(1, "disk full"); });
    EXPECT_EQ(HeaderOnDisk(path).WriteChangesState, WriteChangesFinished);
    EXPECT_EQ(ReadFill(a), 0xA0);
    EXPECT_EQ(ReadFill(b), 0xB0);
    EXPECT_EQ(m->LockDBHeaderCount(), 0);
}

TEST_F(RepairMarkTest, ACommitWhoseRollBackFailsAndWhoseJournalIsLostLeavesHalfItsPagesAndTheMark) {
    auto m = Open();
    LeaveTheMark(*m, 1);
    EXPECT_EQ(HeaderOnDisk(path).WriteChangesState, WriteChangesStarted);
    EXPECT_EQ(ReadFill(a), 0xA1);
    EXPECT_EQ(ReadFill(b), 0xB0);
    EXPECT_EQ(m->LockDBHeaderCount(), 0);
}

// After the cut, a commit of page c by someone else: the same manager's
// other session, another manager of this process, another process. Each
// is refused and the file keeps every byte: the manager whose commit and
// roll-back failed commits nothing more (20015), the others find the mark.
TEST_F(RepairMarkTest, EveryLaterCommitIsRefusedAndWritesNothing) {
    struct Case {
        const char* who;
        std::function<int32_t(RepairMarkTest&, TVOZDiskPageManager&)> commit;
        int32_t refusal = kRepairNeededRefusal;
    };
    const Case cases[] = {
        {"another session of the same manager",
         [](RepairMarkTest& t, TVOZDiskPageManager& m) {
             ChangeFilled(m, 2, t.c, 0xC2);
             const int32_t code = NativeErrorOf([&] { m.ApplyChanges(2); });
             EXPECT_EQ(m.LockDBHeaderCount(), 0);
             m.CancelChanges(2);
             return code;
         },
         kClosedForWriting},
        {"another manager in this process",
         [](RepairMarkTest& t, TVOZDiskPageManager&) {
             auto other = t.Open();
             ChangeFilled(*other, 0, t.c, 0xC2);
             return NativeErrorOf([&] { other->ApplyChanges(0); });
         }},
        {"another process",
         [](RepairMarkTest& t, TVOZDiskPageManager&) {
             return RunInChild([&] {
                 auto other = t.Open();
                 ChangeFilled(*other, 0, t.c, 0xC2);
                 return NativeErrorOf([&] { other->ApplyChanges(0); }) == kRepairNeededRefusal ? 0 : 1;
             }) == 0
                        ? kRepairNeededRefusal
                        : -1;
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.who);
        SetUp();
        auto m = Open();
        LeaveTheMark(*m, 1);
        const std::vector<uint8_t> before = ReadBytes(path, 0, 1 << 20);
        std::string message;
        EXPECT_EQ(k.commit(*this, *m), k.refusal);
        EXPECT_EQ(ReadBytes(path, 0, 1 << 20), before);
        m.reset();
        Open();
        EXPECT_TRUE(repairNeeded);
        EXPECT_EQ(ReadFill(c), 0xC0);
    }
}

TEST_F(RepairMarkTest, TheRefusalSaysWhy) {
    auto m = Open();
    LeaveTheMark(*m, 1);
    ChangeFilled(*m, 2, c, 0xC2);
    voz_test::ExpectError([&] { m->ApplyChanges(2); }, kClosedForWriting,
                          "Cannot write changes to database file '" + path +
                              "'. A commit failed and could not be undone (disk gone - Native error: 00001); the file "
                              "must be opened again, which keeps that commit whole or undoes it - Native error: 20015");
    auto other = Open();
    ChangeFilled(*other, 2, c, 0xC2);
    voz_test::ExpectError([&] { other->ApplyChanges(2); }, kRepairNeededRefusal,
                          "Cannot write changes. The database file needs repair - Native error: 20251");
}

TEST_F(RepairMarkTest, AProcessKilledAfterAPageWasWrittenIsRolledBackByWhoeverComesNext) {
    for (bool multiUser : {true, false}) {
        SCOPED_TRACE(multiUser ? "multi-user" : "single-user");
        SetUp();
        // The child dies on its second page write, as a SIGKILL would leave
        // it: no unwinding, its locks go with the process.
        EXPECT_EQ(RunInChild([&] {
                      auto m = Open();
                      CommitCutAtSecondPage(*m, 1, a, b, [] { _exit(42); });
                      return 0;
                  }),
                  42);
        EXPECT_EQ(ReadFill(a), 0xA1);
        EXPECT_EQ(HeaderOnDisk(path).WriteChangesState, WriteChangesStarted);
        auto m = Open(multiUser);
        EXPECT_FALSE(repairNeeded);
        EXPECT_EQ(ReadFill(a), 0xA0);
        ChangeFilled(*m, 0, c, 0xC2);
        EXPECT_EQ(NativeErrorOf([&] { m->ApplyChanges(0); }), 0);
        EXPECT_EQ(m->LockDBHeaderCount(), 0);
        EXPECT_EQ(ReadFill(c), 0xC2);
        EXPECT_EQ(ReadFill(b), 0xB0);
    }
}

// Neighbouring pages go to the file in one write, after each has taken its
// step: a commit cut at a page of such a run, by an error or by the death
// of its process, has written none of the run (the page written alone
// before it has reached the file), and is undone, at once or by whoever
// comes next, without a mark.
TEST_F(RepairMarkTest, ACommitCutInARunOfNeighbouringPagesIsRolledBackWithoutAMark) {
    ASSERT_EQ(afterB, b + 1);
    ASSERT_EQ(c, afterB + 1);
    struct Case {
        const char* Name;
        bool Killed;
        int CutAt;  // the page step that fails: a is the first, b, afterB and c the run
    } const cases[] = {
        {"error in the run", false, 3},
        {"error at the run's last page", false, 4},
        {"killed in the run", true, 3},
        {"killed at the run's last page", true, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        SetUp();
        const auto commit = [&](TVOZDiskPageManager& m, const std::function<void()>& cut) {
            ChangeFilled(m, 1, a, 0xA1);
            ChangeFilled(m, 1, b, 0xB1);
            ChangeFilled(m, 1, afterB, 0xB2);
            ChangeFilled(m, 1, c, 0xC1);
            int pages = 0;
            m.OnWriteStep = [&](TVOZWriteStep s) {
                if (s == TVOZWriteStep::Page && ++pages == k.CutAt) cut();
            };
            EXPECT_NE(NativeErrorOf([&] { m.ApplyChanges(1); }), 0);
            m.OnWriteStep = nullptr;
        };
        if (k.Killed) {
            EXPECT_EQ(RunInChild([&] {
                          auto m = Open();
                          commit(*m, [] { _exit(42); });
                          return 0;
                      }),
                      42);
            // a, written alone, reached the file; nothing of the run did.
            EXPECT_EQ(ReadFill(a), 0xA1);
            EXPECT_EQ(ReadFill(b), 0xB0);
            EXPECT_EQ(ReadFill(afterB), 0xBF);
            EXPECT_EQ(ReadFill(c), 0xC0);
            EXPECT_EQ(HeaderOnDisk(path).WriteChangesState, WriteChangesStarted);
        } else {
            auto m = Open();
            commit(*m, [] { throw EVOZException(1, "disk full"); });
            EXPECT_EQ(HeaderOnDisk(path).WriteChangesState, WriteChangesFinished);
            EXPECT_EQ(m->LockDBHeaderCount(), 0);
        }
        auto m = Open();
        EXPECT_FALSE(repairNeeded);
        EXPECT_EQ(ReadFill(a), 0xA0);
        EXPECT_EQ(ReadFill(afterA), 0xAF);
        EXPECT_EQ(ReadFill(b), 0xB0);
        EXPECT_EQ(ReadFill(afterB), 0xBF);
        EXPECT_EQ(ReadFill(c), 0xC0);
        // The same run commits whole afterwards.
        ChangeFilled(*m, 2, b, 0xB3);
        ChangeFilled(*m, 2, afterB, 0xB4);
        ChangeFilled(*m, 2, c, 0xC3);
        EXPECT_EQ(NativeErrorOf([&] { m->ApplyChanges(2); }), 0);
        EXPECT_EQ(ReadFill(a), 0xA0);
        EXPECT_EQ(ReadFill(b), 0xB3);
        EXPECT_EQ(ReadFill(afterB), 0xB4);
        EXPECT_EQ(ReadFill(c), 0xC3);
    }
}

TEST_F(RepairMarkTest, AnyStateButFinishedIsTheMark) {
    for (uint8_t state : {uint8_t(0), uint8_t(1), uint8_t(3), uint8_t(0xFF)}) {
        SCOPED_TRACE(int(state));
        voztest::WriteBytes(path, 42, {state});
        const std::vector<uint8_t> before = ReadBytes(path, 0, 1 << 20);
        auto m = Open();
        EXPECT_TRUE(repairNeeded);
        ChangeFilled(*m, 0, c, 0xC2);
        EXPECT_EQ(NativeErrorOf([&] { m->ApplyChanges(0); }), kRepairNeededRefusal);
        EXPECT_EQ(ReadBytes(path, 0, 1 << 20), before);
    }
}

// The commits of a repair write into a file that carries the mark; the mark
// stays until the repair says it is done, so a repair cut short is still
// one that asks for repair.
TEST_F(RepairMarkTest, RepairCommitsWriteUnderTheMarkAndOnlyTheRepairClearsIt) {
    auto m = Open();
    LeaveTheMark(*m, 1);
    m->CancelChanges(1);
    // The open whose commit failed that way commits nothing more: the
    // repair opens the file again.
    m.reset();
    m = Open();
    EXPECT_TRUE(repairNeeded);
    const int32_t stateBefore = HeaderOnDisk(path).State;

    EXPECT_FALSE(m->RepairMode());
    m->SetRepairMode(true);
    ChangeFilled(*m, SYSTEM_SESSION_ID, b, 0xB1);
    ChangeFilled(*m, SYSTEM_SESSION_ID, c, 0xC1);
    m->ApplyChanges(SYSTEM_SESSION_ID);
    EXPECT_EQ(ReadFill(b), 0xB1);
    EXPECT_EQ(ReadFill(c), 0xC1);
    EXPECT_EQ(HeaderOnDisk(path).WriteChangesState, WriteChangesStarted);
    EXPECT_EQ(HeaderOnDisk(path).State, stateBefore + 1);

    // Meanwhile nobody else may commit.
    {
        auto other = Open();
        EXPECT_TRUE(repairNeeded);
        ChangeFilled(*other, 0, c, 0xC2);
        EXPECT_EQ(NativeErrorOf([&] { other->ApplyChanges(0); }), kRepairNeededRefusal);
    }

    m->MarkRepaired();
    EXPECT_EQ(HeaderOnDisk(path).WriteChangesState, WriteChangesFinished);
    EXPECT_EQ(m->LockDBHeaderCount(), 0);
    m->SetRepairMode(false);
    ChangeFilled(*m, 3, c, 0xC3);
    m->ApplyChanges(3);
    m.reset();
    Open();
    EXPECT_FALSE(repairNeeded);
    EXPECT_EQ(ReadFill(c), 0xC3);
}

TEST_F(RepairMarkTest, RepairModeOnASoundFileCommitsAsUsual) {
    auto m = Open();
    m->SetRepairMode(true);
    ChangeFilled(*m, SYSTEM_SESSION_ID, a, 0xA5);
    m->ApplyChanges(SYSTEM_SESSION_ID);
    EXPECT_EQ(HeaderOnDisk(path).WriteChangesState, WriteChangesFinished);
    // Marking a sound file repaired changes nothing.
    const std::vector<uint8_t> before = ReadBytes(path, 0, 1 << 20);
    m->MarkRepaired();
    EXPECT_EQ(ReadBytes(path, 0, 1 << 20), before);
}

TEST_F(RepairMarkTest, ARepairCutShortStillAsksForRepair) {
    auto m = Open();
    LeaveTheMark(*m, 1);
    m->CancelChanges(1);
    m->SetRepairMode(true);
    CommitCutAtSecondPage(*m, 2, a, b, [] { throw EVOZException(1, "disk full"); });
    m->CancelChanges(2);
    m.reset();
    Open();
    EXPECT_TRUE(repairNeeded);
}

}  // namespace
