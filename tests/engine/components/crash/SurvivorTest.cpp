// A multi-user process that outlives a writer killed inside its commit.
// Process A has the file open in multi-user mode, table C open and its
// pages cached; process B inserts one row into C and is killed with
// SIGKILL at its k-th write step, for every k of its commit in turn. A
// then posts 20 rows into C. Whatever B left half-written in the file, A
// must never read it: a single-user reopen afterwards asks for no repair
// and holds the rows before B's insert, every row A was told is stored,
// none of B's unless B's final header was written before it died (then its
// commit is whole in the file, only not acknowledged), every index equal to
// the table scan, and a record count equal to the scan's.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "tests/engine/components/crash/CommitKillFixture.h"
#include "tests/support/OtherProcess.h"

namespace voz_commit_kill {
namespace {

constexpr uint32_t kSurvivorPriorCommits = 12;
constexpr int32_t kVictimRow = 900000;
constexpr int32_t kFirstSurvivorRow = 700000;
constexpr int kSurvivorPosts = 20;

class ShmDir {
public:
    ShmDir() {
        std::error_code ec;
        const bool shm = std::filesystem::is_directory("/dev/shm", ec);
        std::string templ =
            ((shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) / "voz-survivor-XXXXXX")
                .string();
        if (!mkdtemp(templ.data())) std::abort();
        FPath = templ;
    }
    ~ShmDir() {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    ShmDir(const ShmDir&) = delete;
    ShmDir& operator=(const ShmDir&) = delete;
    std::string Path(const std::string& Name) const { return FPath + "/" + Name; }

private:
    std::string FPath;
};

// 3 when the process ended normally with 3, -signal when it was killed.
int SurvivorEndOf(pid_t Pid) {
    int status = 0;
    if (waitpid(Pid, &status, 0) != Pid) return -1000;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? -WTERMSIG(status) : -1001;
}

void PostSurvivorRow(TVOZTable& T, int32_t Id) {
    const CommitRow row = RowOf(Id, 7);
    T.Append();
    T.FieldByName("ID").SetAsInteger(Id);
    T.FieldByName("CODE").SetAsString(row.Code);
    T.FieldByName("GRP").SetAsInteger(row.Grp);
    T.FieldByName("VAL").SetAsString(row.Val);
    T.FieldByName("DATA").SetAsString(row.Data);
    T.Post();
}

// Process A: opens the file multi-user and walks table C (its pages are
// cached then), says so with one byte, waits for the go byte, then posts
// its rows one by one, each acknowledged id written to Acks. A post that
// raises is reported as kCommitRefused and ends the posting. Exits with 3.
struct Survivor {
    pid_t Pid = -1;
    int Acks = -1;
    int Go = -1;
    bool Ready = false;
};

Survivor StartHoldingSurvivor(const std::string& Path, const std::string& Password) {
    int acks[2], go[2], ready[2];
    if (pipe(acks) != 0 || pipe(go) != 0 || pipe(ready) != 0) std::abort();
    const pid_t pid = voztest::ForkOtherProcess();
    if (pid != 0) {
        close(acks[1]);
        close(go[0]);
        close(ready[1]);
        Survivor s{pid, acks[0], go[1]};
        char c = 0;
        s.Ready = read(ready[0], &c, 1) == 1 && c == 1;
        close(ready[0]);
        return s;
    }
    close(acks[0]);
    close(go[1]);
    close(ready[0]);
    char c = 0;
    try {
        auto db = CommitDatabase(Path, Password, "Survivor", true);
        db->Open();
        auto t = CommitTable(db->DatabaseName(), kTable);
        t->Open();
        for (t->First(); !t->Eof(); t->Next()) t->FieldByName("DATA").AsString();
        c = 1;
        (void)!write(ready[1], &c, 1);
        if (read(go[0], &c, 1) != 1) _exit(6);
        for (int i = 0; i < kSurvivorPosts; ++i) {
            const int32_t id = kFirstSurvivorRow + i;
            PostSurvivorRow(*t, id);
            if (write(acks[1], &id, 4) != 4) _exit(5);
        }
        t->Close();
        db->Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "survivor: %s\n", e.what());
        const uint32_t refused = kCommitRefused;
        (void)!write(acks[1], &refused, 4);
        if (c == 0) (void)!write(ready[1], &c, 1);
    }
    _exit(3);
}

// Process B: posts row kVictimRow into C in multi-user mode and kills
// itself at its write step KillAt (from 0), having written the step's kind
// (one byte) to Said. Exits with 3 once the post returned, 4 when it raised.
pid_t StartKilledInserter(const std::string& Path, const std::string& Password, int KillAt, int Said) {
    const pid_t pid = voztest::ForkOtherProcess();
    if (pid != 0) return pid;
    int code = 3;
    try {
        auto db = CommitDatabase(Path, Password, "Victim", true);
        db->Open();
        CommitWriter writer(*db);
        auto t = CommitTable(db->DatabaseName(), kTable);
        t->Open();
        int steps = 0;
        writer.Pages().OnWriteStep = [&](TVOZWriteStep Step) {
            if (steps++ != KillAt) return;
            const uint8_t kind = static_cast<uint8_t>(Step);
            (void)!write(Said, &kind, 1);
            raise(SIGKILL);
        };
        PostSurvivorRow(*t, kVictimRow);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "victim: %s\n", e.what());
        code = 4;
    }
    _exit(code);
}

class SurvivorOfAKilledWriter : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        Password = GetParam();
        Base = Dir.Path("base.vdb");
        Work = Dir.Path("work.vdb");
        CreateCommitFile(Base, Password);
        CommitHistory(Base, Password, "SurvivorBase", kSurvivorPriorCommits, Model);
    }

    ShmDir Dir;
    std::string Password, Base, Work;
    CommitModel Model;
};

TEST_P(SurvivorOfAKilledWriter, BuildsOnlyOnCommittedPagesAtEveryWriteStepOfTheDeadWriter) {
    int steps = -1, repairs = 0, broken = 0;
    for (int cut = 0; steps < 0 && cut < 200 && !HasFatalFailure(); ++cut) {
        SCOPED_TRACE("victim killed at write step " + std::to_string(cut));
        RemoveCommitFile(Work);
        std::filesystem::copy_file(Base, Work);
        Survivor a = StartHoldingSurvivor(Work, Password);
        ASSERT_TRUE(a.Ready);
        int said[2];
        ASSERT_EQ(pipe(said), 0);
        const int victimEnd = SurvivorEndOf(StartKilledInserter(Work, Password, cut, said[1]));
        close(said[1]);
        uint8_t kind = 0xFF;
        const bool killed = read(said[0], &kind, 1) == 1;
        close(said[0]);
        ASSERT_TRUE(victimEnd == 3 || (victimEnd == -SIGKILL && killed)) << victimEnd;
        if (victimEnd == 3) steps = cut;
        // Killed once its final header was written, the victim's commit is
        // whole in the file and stays: it only was not acknowledged. Before
        // that, nothing of it may stay.
        const bool finalHeaderWritten = victimEnd == 3 || kind == uint8_t(TVOZWriteStep::FlushHeader) ||
                                        kind == uint8_t(TVOZWriteStep::JournalInvalidate) ||
                                        kind == uint8_t(TVOZWriteStep::FlushMetadata);
        const char go = 1;
        ASSERT_EQ(write(a.Go, &go, 1), 1);
        close(a.Go);
        EXPECT_EQ(SurvivorEndOf(a.Pid), 3);
        std::vector<int32_t> acknowledged;
        bool refused = false;
        for (uint32_t v = 0; read(a.Acks, &v, 4) == 4;) {
            if (v == kCommitRefused) refused = true;
            else acknowledged.push_back(static_cast<int32_t>(v));
        }
        close(a.Acks);
        EXPECT_FALSE(refused) << "a post of the survivor was refused";
        EXPECT_EQ(acknowledged.size(), size_t(kSurvivorPosts));

        TableRows expected = Model.After(kSurvivorPriorCommits);
        for (int32_t id : acknowledged) expected[id] = RowOf(id, 7);
        if (finalHeaderWritten) expected[kVictimRow] = RowOf(kVictimRow, 7);
        const CommitReadBack back = ReadCommitFile(Work, Password);
        EXPECT_TRUE(back.Opened);
        EXPECT_FALSE(back.RepairNeeded) << "the reopen asks for repair";
        for (const std::string& p : back.Problems) ADD_FAILURE() << p;
        EXPECT_EQ(back.Rows.count(kVictimRow), finalHeaderWritten ? 1u : 0u) << "the dead writer's row";
        for (const auto& [id, row] : expected) {
            const auto found = back.Rows.find(id);
            EXPECT_TRUE(found != back.Rows.end() && found->second == row) << "row " << id;
        }
        EXPECT_EQ(back.Rows.size(), expected.size());
        int64_t counted = -1;
        try {
            auto db = CommitDatabase(Work, Password, "SurvivorCount");
            db->Open();
            auto t = CommitTable(db->DatabaseName(), kTable);
            t->Open();
            counted = t->RecordCount();
            t->Close();
            db->Close();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(counted, static_cast<int64_t>(back.Rows.size())) << "the table's record count";
        if (back.RepairNeeded) ++repairs;
        if (!back.Problems.empty() || back.Rows != expected || counted != int64_t(back.Rows.size())) ++broken;
    }
    EXPECT_GE(steps, 4) << "the victim's insert should take several write steps";
    EXPECT_EQ(repairs + broken, 0) << repairs << " reopens asked for repair, " << broken << " were wrong, of "
                                   << steps + 1 << " kills";
    RecordProperty("write steps", steps);
}

INSTANTIATE_TEST_SUITE_P(EncryptedAndPlain, SurvivorOfAKilledWriter, ::testing::Values("secret", ""),
                         [](const ::testing::TestParamInfo<const char*>& I) {
                             return std::string(*I.param ? "Encrypted" : "Plain");
                         });

}  // namespace
}  // namespace voz_commit_kill
