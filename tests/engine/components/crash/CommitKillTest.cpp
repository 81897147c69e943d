// A process killed with SIGKILL inside a commit made through the database
// and table components, at every one of the commit's write steps in turn
// (the writer stops itself there: a kill timed from outside seldom lands
// inside a commit). A reopen, with no repair, must find exactly the last
// acknowledged commit or the killed one whole: no acknowledged row lost, no
// part of a commit, every index equal to the table scan, every BLOB value
// intact. In multi-user mode a second process goes on committing past the
// other's death, with no repair, and loses nothing it was told is stored.
//
// The files live in memory where the machine has a memory file system: a
// run makes a hundred commits, and the sync calls are the same system calls
// on any file system.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>

#include "tests/engine/components/crash/CommitKillFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/OtherProcess.h"

namespace voz_commit_kill {
namespace {

// Commits before the killed one: enough rows that the killed commit writes
// a dozen pages and more (records, BLOBs, three indexes).
constexpr uint32_t kPriorCommits = 30;

// What a writer said through its pipe.
struct Acks {
    uint32_t Last = 0;
    int Count = 0;
    bool Refused = false;
};

// Reads what the pipe holds now; with WaitMs, waits that long for the
// first bytes.
void ReadAcks(int Fd, Acks& A, int WaitMs = 0) {
    pollfd pfd{Fd, POLLIN, 0};
    while (poll(&pfd, 1, WaitMs) > 0) {
        uint32_t values[64];
        const ssize_t n = read(Fd, values, sizeof values);
        if (n <= 0) return;
        for (ssize_t i = 0; i < n / 4; ++i) {
            if (values[i] == kCommitRefused) {
                A.Refused = true;
            } else {
                A.Last = values[i];
                ++A.Count;
            }
        }
        WaitMs = 0;
    }
}

struct Process {
    pid_t Pid = -1;
    int Fd = -1;
};

// A writer process: opens the file and makes commit Commit; at its write
// step KillAt (counted from 0, from the transaction's start) it kills
// itself. Exits with 3 once the commit returned, 4 when it raised.
Process StartVictim(const std::string& Path, const std::string& Password, bool MultiUser, uint32_t Commit,
                    int KillAt, std::optional<TVOZWriteStep> Only = std::nullopt) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const pid_t pid = voztest::ForkOtherProcess();
    if (pid != 0) {
        close(fds[1]);
        return {pid, fds[0]};
    }
    close(fds[0]);
    int code = 3;
    try {
        CommitModel model;
        auto db = CommitDatabase(Path, Password, "CommitKillVictim", MultiUser);
        db->Open();
        CommitWriter writer(*db);
        int steps = 0;
        writer.Pages().OnWriteStep = [&](TVOZWriteStep Step) {
            if (Only && Step != *Only) return;
            if (steps++ == KillAt) raise(SIGKILL);
        };
        writer.Commit(Commit, model.After(Commit - 1));
        if (write(fds[1], &Commit, 4) != 4) code = 5;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "victim: %s\n", e.what());
        const uint32_t refused = kCommitRefused;
        (void)!write(fds[1], &refused, 4);
        code = 4;
    }
    _exit(code);
}

// The other process of the multi-user runs: commits row after row of
// table S (one a commit) until its Stop pipe closes, or a commit raises.
Process StartSurvivor(const std::string& Path, const std::string& Password, int& Stop) {
    int fds[2], stop[2];
    if (pipe(fds) != 0 || pipe(stop) != 0) std::abort();
    const pid_t pid = voztest::ForkOtherProcess();
    if (pid != 0) {
        close(fds[1]);
        close(stop[0]);
        Stop = stop[1];
        return {pid, fds[0]};
    }
    close(fds[0]);
    close(stop[1]);
    int code = 3;
    try {
        auto db = CommitDatabase(Path, Password, "CommitKillSurvivor", true);
        db->Open();
        auto t = CommitTable(db->DatabaseName(), "S");
        t->Open();
        pollfd pfd{stop[0], POLLIN, 0};
        for (uint32_t id = 1; id < 100000 && poll(&pfd, 1, 0) == 0; ++id) {
            db->StartTransaction();
            t->Append();
            t->FieldByName("ID").SetAsInteger(static_cast<int32_t>(id));
            t->FieldByName("DATA").SetAsString(BlobOf(static_cast<int32_t>(id), 0));
            t->Post();
            db->Commit();
            if (write(fds[1], &id, 4) != 4) code = 5;
            usleep(1000);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "survivor: %s\n", e.what());
        const uint32_t refused = kCommitRefused;
        (void)!write(fds[1], &refused, 4);
        code = 4;
    }
    _exit(code);
}

// 3 when the process ended its commit, -SIGKILL when it was killed.
int Ended(pid_t Pid) {
    int status = 0;
    if (waitpid(Pid, &status, 0) != Pid) return -1000;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? -WTERMSIG(status) : -1001;
}

// How the reopens went, for the failure message.
struct Tally {
    int Cuts = 0, LastAcknowledged = 0, KilledWhole = 0, AskedForRepair = 0, Broken = 0;
    std::string Text() const {
        std::ostringstream s;
        s << Cuts << " cuts: " << LastAcknowledged << " reopens held the last acknowledged commit, " << KilledWhole
          << " the killed commit whole, " << AskedForRepair << " asked for repair, " << Broken
          << " lost or mixed rows or had an index unlike the scan";
        return s.str();
    }
};

class CommitKilled : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        Password = GetParam();
        Base = Dir.Path("base.vdb");
        Work = Dir.Path("work.vdb");
        CreateCommitFile(Base, Password);
        CreateSurvivorTable(Base, Password);
        CommitHistory(Base, Password, "CommitKillBase", kPriorCommits, Model);
        BaseUsed = UsedPages(Base, Password);
    }

    void FreshWorkFile() {
        RemoveCommitFile(Work);
        std::filesystem::copy_file(Base, Work);
    }

    // The reopen after the victim's end: table C must hold commit
    // kPriorCommits or the next one whole (the next one when it was
    // acknowledged). Returns the commit it holds.
    uint32_t CheckReopen(const Acks& Victim, Tally& T) {
        const CommitReadBack back = ReadCommitFile(Work, Password);
        const uint32_t held = CheckRows(back, Victim, T);
        if (!SameMaps) return held;
        // The maps mark the pages of the commit the file holds, no more.
        if (held == kPriorCommits) {
            EXPECT_EQ(UsedPages(Work, Password), BaseUsed) << "pages left marked used";
        }
        if (held == kPriorCommits + 1 && !NextUsed.empty()) {
            EXPECT_EQ(UsedPages(Work, Password), NextUsed) << "pages left marked used";
        }
        return held;
    }

    uint32_t CheckRows(const CommitReadBack& back, const Acks& Victim, Tally& T) {
        EXPECT_TRUE(back.Opened);
        EXPECT_FALSE(back.RepairNeeded) << "the reopen asks for repair";
        for (const std::string& p : back.Problems) ADD_FAILURE() << p;
        const uint32_t acknowledged = Victim.Count > 0 ? Victim.Last : kPriorCommits;
        const CommitVerdict v = JudgeRows(back.Rows, acknowledged, Model);
        EXPECT_TRUE(v.Difference.empty()) << v.Difference;
        if (back.RepairNeeded) ++T.AskedForRepair;
        if (!v.Difference.empty() || !back.Problems.empty()) ++T.Broken;
        else if (v.Commit == acknowledged) ++T.LastAcknowledged;
        else ++T.KilledWhole;
        return v.Commit;
    }

    // How many pages a file that reached the same rows without a crash
    // holds in use: commit Held of table C, and rows 1 .. Rows of table S
    // committed one at a time after it.
    size_t UsedWithoutCrash(uint32_t Held, uint32_t Rows) {
        const std::string ref = Dir.Path("ref.vdb");
        RemoveCommitFile(ref);
        std::filesystem::copy_file(Base, ref);
        if (Held == kPriorCommits + 1) {
            const Process whole = StartVictim(ref, Password, true, Held, -1);
            EXPECT_EQ(Ended(whole.Pid), 3);
            close(whole.Fd);
        }
        {
            auto db = CommitDatabase(ref, Password, "CommitKillReference", true);
            db->Open();
            auto t = CommitTable(db->DatabaseName(), "S");
            t->Open();
            for (uint32_t id = 1; id <= Rows; ++id) {
                db->StartTransaction();
                t->Append();
                t->FieldByName("ID").SetAsInteger(static_cast<int32_t>(id));
                t->FieldByName("DATA").SetAsString(BlobOf(static_cast<int32_t>(id), 0));
                t->Post();
                db->Commit();
            }
            t->Close();
            db->Close();
        }
        return UsedPages(ref, Password).size();
    }

    voztest::TempFolder Dir{voztest::TempFolder::Medium::Memory};
    std::string Password;
    std::string Base;
    std::string Work;
    CommitModel Model;
    // The pages in use after commit kPriorCommits, and after the next one
    // in a run that was not killed (empty until a test makes that run).
    std::vector<int32_t> BaseUsed, NextUsed;
    // Whether the file holds nothing but table C's commits (no survivor).
    bool SameMaps = true;
};

TEST_P(CommitKilled, AtEveryWriteStepAReopenHoldsTheLastAcknowledgedCommitOrTheKilledOneWhole) {
    {
        FreshWorkFile();
        const Process whole = StartVictim(Work, Password, false, kPriorCommits + 1, -1);
        ASSERT_EQ(Ended(whole.Pid), 3);
        close(whole.Fd);
        NextUsed = UsedPages(Work, Password);
    }
    Tally tally;
    int steps = -1;
    for (int cut = 0; steps < 0 && cut < 1000; ++cut) {
        SCOPED_TRACE("cut at write step " + std::to_string(cut));
        FreshWorkFile();
        const Process victim = StartVictim(Work, Password, false, kPriorCommits + 1, cut);
        const int end = Ended(victim.Pid);
        Acks acks;
        ReadAcks(victim.Fd, acks);
        close(victim.Fd);
        ASSERT_TRUE(end == 3 || end == -SIGKILL) << end;
        if (end == 3) steps = cut;
        ++tally.Cuts;
        EXPECT_EQ(acks.Count, end == 3 ? 1 : 0);
        CheckReopen(acks, tally);
    }
    EXPECT_GE(steps, 12) << "the killed commit should write a dozen pages and more";
    EXPECT_EQ(tally.AskedForRepair + tally.Broken, 0) << tally.Text();
    RecordProperty("outcome", tally.Text());
}

TEST_P(CommitKilled, InMultiUserModeTheSurvivorGoesOnCommittingWithoutRepairAndLosesNothing) {
    SameMaps = false;
    Tally tally;
    int steps = -1;
    for (int cut = 0; steps < 0 && cut < 1000; ++cut) {
        SCOPED_TRACE("cut at write step " + std::to_string(cut));
        FreshWorkFile();
        int stop = -1;
        const Process survivor = StartSurvivor(Work, Password, stop);
        Acks survived;
        const auto until = [&](int Count) {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!survived.Refused && survived.Count < Count && std::chrono::steady_clock::now() < limit)
                ReadAcks(survivor.Fd, survived, 50);
        };
        until(1);
        const Process victim = StartVictim(Work, Password, true, kPriorCommits + 1, cut);
        const int end = Ended(victim.Pid);
        Acks acks;
        ReadAcks(victim.Fd, acks);
        close(victim.Fd);
        // Commits of the survivor's that began after the victim's death.
        ReadAcks(survivor.Fd, survived);
        until(survived.Count + 3);
        close(stop);
        const int survivorEnd = Ended(survivor.Pid);
        ReadAcks(survivor.Fd, survived);
        close(survivor.Fd);

        ASSERT_TRUE(end == 3 || end == -SIGKILL) << end;
        if (end == 3) steps = cut;
        ++tally.Cuts;
        EXPECT_FALSE(survived.Refused) << "the survivor's commit was refused";
        EXPECT_EQ(survivorEnd, 3);
        const uint32_t held = CheckReopen(acks, tally);
        // Every row the survivor was told is stored, and no other.
        auto db = CommitDatabase(Work, Password, "CommitKillSurvivorRows");
        db->Open();
        auto t = CommitTable(db->DatabaseName(), "S", "PK_S");
        t->Open();
        uint32_t expected = 1;
        for (t->First(); !t->Eof(); t->Next(), ++expected) {
            const int32_t id = t->FieldByName("ID").AsInteger();
            ASSERT_EQ(id, static_cast<int32_t>(expected));
            EXPECT_EQ(t->FieldByName("DATA").AsString(), BlobOf(id, 0)) << id;
        }
        t->Close();
        db->Close();
        EXPECT_EQ(expected - 1, survived.Last);
        // No page of the dead writer's is left marked used.
        if (held == kPriorCommits || held == kPriorCommits + 1) {
            EXPECT_EQ(UsedPages(Work, Password).size(), UsedWithoutCrash(held, survived.Last))
                << "pages left marked used";
        }
    }
    EXPECT_GE(steps, 12);
    EXPECT_EQ(tally.AskedForRepair + tally.Broken, 0) << tally.Text();
}

// A commit killed once its final header is durable, before its journal
// is invalidated: the file holds the commit, and the journal is stale. A
// rebuild in place then puts a new file under the same name; the stale
// journal must never be rolled back into it.
TEST_P(CommitKilled, AStaleJournalIsNeverRolledBackIntoTheFileARebuildPutInPlace) {
    FreshWorkFile();
    const Process victim =
        StartVictim(Work, Password, false, kPriorCommits + 1, 0, TVOZWriteStep::JournalInvalidate);
    ASSERT_EQ(Ended(victim.Pid), -SIGKILL);
    close(victim.Fd);
    {
        auto db = CommitDatabase(Work, Password, "CommitKillCompact");
        ASSERT_TRUE(db->CompactDatabase());
    }
    const CommitReadBack back = ReadCommitFile(Work, Password);
    EXPECT_FALSE(back.RepairNeeded);
    for (const std::string& p : back.Problems) ADD_FAILURE() << p;
    EXPECT_TRUE(back.Rows == Model.After(kPriorCommits + 1));
}

INSTANTIATE_TEST_SUITE_P(EncryptedAndPlain, CommitKilled, ::testing::Values("secret", ""),
                         [](const ::testing::TestParamInfo<const char*>& I) {
                             return std::string(*I.param ? "Encrypted" : "Plain");
                         });

}  // namespace
}  // namespace voz_commit_kill
