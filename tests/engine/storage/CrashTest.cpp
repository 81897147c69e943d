// Writers killed with SIGKILL at random moments while they commit. Each
// writer stamps every page of its commit with (writer, counter) and reports
// the counter through a pipe once the commit returned. After each kill the
// database must open without asking for repair (a killed commit is rolled
// back from its journal), holding whole commits only: the last
// acknowledged one or the one after it, never a mixture.
//
// The randomness is seeded; the moments of the kills still depend on the
// machine, so the test asserts the property, not how often each outcome
// happens.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TempDir.h"
#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZDiskEngine.h"
#include "platform/rtl/Endian.h"

using namespace voz;
using voztest::TempFolder;

namespace {

constexpr uint16_t kCrashPageSize = 1024;
constexpr int kPages = 8;
constexpr int kKills = 200;
constexpr uint32_t kRepairer = 9;
constexpr uint32_t kRefused = 0xFFFFFFFF;

struct Stamp {
    uint32_t Writer = 0;
    uint32_t Counter = 0;
    bool operator==(const Stamp&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Stamp& s) { return os << s.Writer << "/" << s.Counter; }

// The whole data area repeats the stamp, so a page written in part shows.
void StampPage(TVOZPage* Page, Stamp S, uint16_t DataSize) {
    for (int i = 0; i + 8 <= DataSize; i += 8) {
        rtl::StoreU32(Page->PageData() + i, S.Writer);
        rtl::StoreU32(Page->PageData() + i + 4, S.Counter);
    }
}

// The page's stamp; Writer 0xFFFFFFFE when the page does not hold one stamp.
Stamp StampOf(TVOZDiskPageManager& m, int32_t PageNo) {
    TVOZPageHandle p = m.GetPage(SYSTEM_SESSION_ID, PageNo, ptTableRecord, true);
    const Stamp s{rtl::LoadU32(p->PageData()), rtl::LoadU32(p->PageData() + 4)};
    for (int i = 0; i + 8 <= m.PageDataSize(); i += 8)
        if (rtl::LoadU32(p->PageData() + i) != s.Writer || rtl::LoadU32(p->PageData() + i + 4) != s.Counter)
            return {0xFFFFFFFE, 0};
    return s;
}

// What a writer process says through its pipe.
struct Reports {
    uint32_t Last = 0;  // last acknowledged counter, 0 for none
    int Count = 0;
    bool Refused = false;
};

// Reads what is in the pipe now (Wait: until something came, up to the
// time limit, or the writer closed it).
void Drain(int Fd, Reports& R, int WaitMs = 0) {
    pollfd pfd{Fd, POLLIN, 0};
    for (;;) {
        if (poll(&pfd, 1, WaitMs) <= 0) return;
        uint32_t values[64];
        const ssize_t n = read(Fd, values, sizeof values);
        if (n <= 0) return;
        for (ssize_t i = 0; i < n / 4; ++i) {
            if (values[i] == kRefused) {
                R.Refused = true;
            } else {
                R.Last = values[i];
                ++R.Count;
            }
        }
        WaitMs = 0;
    }
}

class CrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        wpath = dir.WidePath("db.voz");
        TVOZDiskPageManager m;
        m.CreateAndOpenDatabase(wpath, {}, kCrashPageSize, 8);
        for (int i = 0; i < kPages; ++i) {
            TVOZPageHandle p = m.AddPage(SYSTEM_SESSION_ID, ptTableRecord);
            StampPage(p.Page(), {}, m.PageDataSize());
            pages.push_back(p->PageNo());
        }
        m.ApplyChanges(SYSTEM_SESSION_ID);
    }

    std::unique_ptr<TVOZDiskPageManager> Open(bool MultiUser, bool& RepairNeeded) {
        auto m = std::make_unique<TVOZDiskPageManager>();
        bool readOnly = false, multi = MultiUser;
        m->OpenDatabase(wpath, {}, readOnly, RepairNeeded, false, multi);
        return m;
    }

    // Forks a writer that commits its pages again and again, counting from
    // Start + 1, with short random pauses inside its commits so that kills
    // land in every step. A refused commit is reported, and ends it.
    pid_t StartWriter(uint32_t Writer, int PageCount, uint32_t Start, bool MultiUser, uint32_t Seed, int& ReadFd) {
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        const pid_t pid = voztest::ForkOtherProcess();
        if (pid == 0) {
            close(fds[0]);
            std::mt19937 random(Seed);
            try {
                bool repair = false;
                auto m = Open(MultiUser, repair);
                m->OnWriteStep = [&](TVOZWriteStep) {
                    if (random() % 4 == 0) usleep(random() % 300);
                };
                for (uint32_t k = Start + 1;; ++k) {
                    for (int i = 0; i < PageCount; ++i) {
                        TVOZPageHandle p = m->GetPage(0, pages[i], ptTableRecord, true);
                        StampPage(p.Page(), {Writer, k}, m->PageDataSize());
                        p->SetIsDirty(true);
                    }
                    m->ApplyChanges(0);
                    if (write(fds[1], &k, 4) != 4) _exit(2);
                }
            } catch (...) {
                const uint32_t refused = kRefused;
                (void)!write(fds[1], &refused, 4);
            }
            _exit(3);
        }
        close(fds[1]);
        ReadFd = fds[0];
        return pid;
    }

    static void Kill(pid_t Pid) {
        kill(Pid, SIGKILL);
        int status = 0;
        waitpid(Pid, &status, 0);
    }

    // A repair's own commit: every page gets the repairer's stamp.
    void Repair(uint32_t Counter) {
        bool repair = false;
        auto m = Open(false, repair);
        ASSERT_TRUE(repair);
        m->SetRepairMode(true);
        for (int32_t no : pages) {
            TVOZPageHandle p = m->GetPage(SYSTEM_SESSION_ID, no, ptTableRecord, true);
            StampPage(p.Page(), {kRepairer, Counter}, m->PageDataSize());
            p->SetIsDirty(true);
        }
        m->ApplyChanges(SYSTEM_SESSION_ID);
        m->MarkRepaired();
    }

    TempFolder dir;
    std::u16string wpath;
    std::vector<int32_t> pages;
};

TEST_F(CrashTest, OneWriterKilledAtRandom) {
    std::mt19937 random(20261212);
    uint32_t current = 0;  // the counter the file holds
    int repairs = 0, whole = 0;
    for (int kill = 0; kill < kKills && !HasFailure(); ++kill) {
        SCOPED_TRACE(kill);
        int fd = -1;
        const pid_t pid = StartWriter(1, kPages, current, false, random(), fd);
        usleep(random() % 6000);
        Kill(pid);
        Reports r;
        Drain(fd, r);
        close(fd);
        ASSERT_FALSE(r.Refused);
        const uint32_t acknowledged = r.Count > 0 ? r.Last : current;

        bool repairNeeded = false;
        auto m = Open(false, repairNeeded);
        EXPECT_FALSE(repairNeeded);
        if (repairNeeded) {
            ++repairs;
            m.reset();
            current = acknowledged + 1;
            Repair(current);
            continue;
        }
        ++whole;
        const Stamp first = StampOf(*m, pages[0]);
        for (int32_t no : pages) EXPECT_EQ(StampOf(*m, no), first) << "page " << no;
        EXPECT_TRUE(first.Counter == acknowledged || first.Counter == acknowledged + 1)
            << first << " after " << acknowledged;
        current = first.Counter;
    }
    RecordProperty("repairs", repairs);
    RecordProperty("whole", whole);
}

// Two writers in multi-user mode: A stamps all pages, B only the first half,
// so a commit of A cut short in the second half can never be covered by B.
// One of them is killed; the survivor goes on until it has committed a few
// more times or is refused, then it is killed too.
TEST_F(CrashTest, TwoWritersOneKilledTheSurvivorGoesOn) {
    std::mt19937 random(1212);
    uint32_t counterA = 0, counterB = 0, repairCounter = 0;
    int repairs = 0, whole = 0, refusals = 0;
    for (int round = 0; round < kKills && !HasFailure(); ++round) {
        SCOPED_TRACE(round);
        int fdA = -1, fdB = -1;
        const pid_t a = StartWriter(1, kPages, counterA, true, random(), fdA);
        const pid_t b = StartWriter(2, kPages / 2, counterB, true, random(), fdB);
        usleep(random() % 6000);
        const bool killA = random() % 2 == 0;
        Kill(killA ? a : b);
        Reports ra, rb;
        Drain(fdA, ra);
        Drain(fdB, rb);
        Reports& survivor = killA ? rb : ra;
        const int before = survivor.Count;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!survivor.Refused && survivor.Count < before + 3 && std::chrono::steady_clock::now() < limit)
            Drain(killA ? fdB : fdA, survivor, 50);
        Kill(killA ? b : a);
        Drain(fdA, ra);
        Drain(fdB, rb);
        close(fdA);
        close(fdB);
        if (survivor.Refused) ++refusals;
        if (ra.Count > 0) counterA = ra.Last;
        if (rb.Count > 0) counterB = rb.Last;

        bool repairNeeded = false;
        auto m = Open(true, repairNeeded);
        EXPECT_FALSE(repairNeeded);
        if (repairNeeded) {
            ++repairs;
            m.reset();
            // The writers start again above anything the file may hold.
            ++counterA;
            ++counterB;
            Repair(++repairCounter);
            continue;
        }
        ++whole;
        const Stamp low = StampOf(*m, pages[0]);
        const Stamp high = StampOf(*m, pages[kPages - 1]);
        for (int i = 0; i < kPages; ++i) EXPECT_EQ(StampOf(*m, pages[i]), i < kPages / 2 ? low : high) << i;
        // The second half is A's alone (or the set-up's or a repair's).
        if (high.Writer == 1) {
            EXPECT_TRUE(high.Counter == counterA || high.Counter == counterA + 1) << high << " A at " << counterA;
            counterA = high.Counter;
        }
        // A's stamp in the first half is the same commit as in the second.
        if (low.Writer == 1) {
            EXPECT_EQ(low, high);
        }
        if (low.Writer == 2) {
            EXPECT_TRUE(low.Counter == counterB || low.Counter == counterB + 1) << low << " B at " << counterB;
            counterB = low.Counter;
        }
    }
    RecordProperty("repairs", repairs);
    RecordProperty("whole", whole);
    RecordProperty("refusals", refusals);
}

}  // namespace
