// The long run of random kills (run-commit-kills.sh): a writer process
// commits through the database and table components, commit after commit,
// and is killed with SIGKILL after a random time, again and again on the
// same file. After each kill the file is opened with no repair and must
// hold exactly the last commit the writer was told is stored, or the one
// the kill cut short, whole; every index equal to the table scan; every
// BLOB value intact (the checks of the suite's crash tests,
// tests/engine/components/crash/CommitKillFixture.h). The writer pauses
// now and then inside its write steps, so that kills land in every step of
// a commit and not only between commits.
//
// After each reopen, the journal the previous kill left (a journal of an
// older state of the same database) is put back beside the file and the
// file opened again: it must never be applied (the rows stay as they are,
// no repair); the figures count the journals put back, applied and
// reported as not applied.
//
// Prints the figures; exits 1 when any reopen asked for repair or held
// anything else, or a journal put back was applied.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/components/session/VOZComponentsRuntime.h"
#include "engine/storage/disk/VOZRollbackJournal.h"
#include "tests/engine/components/crash/CommitKillFixture.h"
#include "tests/support/OtherProcess.h"

using namespace voz_commit_kill;

namespace {

// Commits Start + 1, Start + 2, ... until killed; each acknowledged
// number goes to Fd.
[[noreturn]] void Writer(const std::string& Path, const std::string& Password, uint32_t Start, uint32_t Seed,
                         int Fd) {
    std::mt19937 random(Seed);
    try {
        CommitModel model;
        model.After(Start);
        auto db = CommitDatabase(Path, Password, "Writer");
        db->Open();
        CommitWriter writer(*db);
        writer.Pages().OnWriteStep = [&](TVOZWriteStep) {
            if (random() % 4 == 0) usleep(random() % 400);
        };
        for (uint32_t k = Start + 1;; ++k) {
            writer.Commit(k, model.After(k - 1));
            if (write(Fd, &k, 4) != 4) _exit(5);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "writer: %s\n", e.what());
        const uint32_t refused = kCommitRefused;
        (void)!write(Fd, &refused, 4);
    }
    _exit(4);
}

std::vector<char> FileBytes(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: e2e_commit_kills <folder> <kills> <password, \"\" for a plain file> [seed]\n");
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/kills.vdb";
    const int kills = std::atoi(argv[2]);
    const std::string password = argv[3];
    const uint32_t seed = argc > 4 ? static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)) : 20261213u;
    voz::ComponentsRuntime runtime;
    std::mt19937 random(seed);
    const std::string journal = path + "-journal";
    int journalsNotApplied = 0, foreignPutBack = 0, foreignApplied = 0;
    voz::SetJournalReporter([&](const std::string& Line) {
        if (Line.find("not applied") != std::string::npos) ++journalsNotApplied;
    });
    std::vector<char> previousJournal;

    RemoveCommitFile(path);
    CreateCommitFile(path, password);
    uint32_t current = 0;  // the commit the file holds
    CommitModel model;
    int lastAcknowledged = 0, killedWhole = 0, askedForRepair = 0, broken = 0, refused = 0;
    uint32_t commits = 0;
    for (int kill = 0; kill < kills; ++kill) {
        int fds[2];
        if (pipe(fds) != 0) return 2;
        const uint32_t childSeed = random();
        const pid_t pid = voztest::ForkOtherProcess();
        if (pid == 0) {
            close(fds[0]);
            Writer(path, password, current, childSeed, fds[1]);
        }
        close(fds[1]);
        uint32_t acknowledged = current;
        bool wasRefused = false;
        uint32_t value = 0;
        // The first two commits time one; the kill comes within the next
        // three.
        std::chrono::steady_clock::time_point at[2];
        for (auto& t : at) {
            pollfd pfd{fds[0], POLLIN, 0};
            if (!wasRefused && poll(&pfd, 1, 20000) > 0 && read(fds[0], &value, 4) == 4) {
                if (value == kCommitRefused) wasRefused = true;
                else acknowledged = value;
            }
            t = std::chrono::steady_clock::now();
        }
        const auto commitUs = std::chrono::duration_cast<std::chrono::microseconds>(at[1] - at[0]).count();
        usleep(static_cast<useconds_t>(random() % static_cast<uint64_t>(3 * commitUs + 1)));
        ::kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        while (read(fds[0], &value, 4) == 4) {
            if (value == kCommitRefused) wasRefused = true;
            else acknowledged = value;
        }
        close(fds[0]);
        if (wasRefused) ++refused;
        commits += acknowledged - current;
        // The journal as the kill left it, before the reopen deals with it.
        const std::vector<char> killedJournal = FileBytes(journal);

        const CommitReadBack back = ReadCommitFile(path, password);
        const CommitVerdict verdict = JudgeRows(back.Rows, acknowledged, model);
        std::string problem;
        if (!back.Opened) problem = "does not open";
        else if (back.RepairNeeded) problem = "asks for repair";
        if (!back.Problems.empty()) problem += (problem.empty() ? "" : "; ") + back.Problems.front();
        if (!verdict.Difference.empty()) problem += (problem.empty() ? "" : "; ") + verdict.Difference;
        if (back.RepairNeeded) ++askedForRepair;
        if (!back.Problems.empty() || !verdict.Difference.empty()) ++broken;
        if (!problem.empty()) {
            std::printf("kill %d after commit %u acknowledged: %s\n", kill, acknowledged, problem.c_str());
            // The run goes on from a new file.
            RemoveCommitFile(path);
            CreateCommitFile(path, password);
            current = 0;
            continue;
        }
        if (verdict.Commit == acknowledged) ++lastAcknowledged;
        else ++killedWhole;
        current = verdict.Commit;
        // An older state's journal put back beside the file: foreign.
        if (previousJournal.size() > 512 && std::memcmp(previousJournal.data(), voz::VOZJournalMagic, 8) == 0) {
            std::ofstream(journal, std::ios::binary | std::ios::trunc)
                .write(previousJournal.data(), std::streamsize(previousJournal.size()));
            ++foreignPutBack;
            const CommitReadBack again = ReadCommitFile(path, password);
            if (!again.Opened || again.RepairNeeded || !again.Problems.empty() || !(again.Rows == back.Rows)) {
                ++foreignApplied;
                std::printf("kill %d: a journal of an older state put back was applied\n", kill);
            }
        }
        previousJournal = killedJournal;
    }
    std::printf("%s: %d kills, %u commits acknowledged; reopens with no repair: %d held the last acknowledged "
                "commit, %d the killed commit whole; %d asked for repair, %d lost or mixed rows or had an index "
                "unlike the scan; %d commits refused; %d journals of an older state put back, %d of them applied; "
                "%d journals reported as not applied\n",
                password.empty() ? "plain" : "encrypted", kills, commits, lastAcknowledged, killedWhole,
                askedForRepair, broken, refused, foreignPutBack, foreignApplied, journalsNotApplied);
    return askedForRepair + broken + refused + foreignApplied == 0 ? 0 : 1;
}
