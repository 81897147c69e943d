// The cold mode of a comparison with SQLite: every run of a workload in a
// fresh process of the program, as a user's process meets the file: it
// opens the file, runs the workload once and reports what that took. The
// parent starts one child per round, workload and side, the sides of a
// workload one after the other, and hands their figures to the reporter.
// The sides run in another order every round, each order of them in turn:
// a child that needs much memory right after one that needed little gets
// it from the system afresh (on a virtual machine that gives freed memory
// back to its host, tens of microseconds a page), while one that follows a
// child of its own size takes the memory that child gave back. A fixed
// order, or one turned by a side each round, put one side after the same
// other side in every round.
//
// Children started one right after another take the memory the one before
// freed while the system still holds it. A user's program starts after the
// machine sat idle a while, when such a virtual machine has handed its free
// memory back: --idle=S waits S seconds before each child, so that every
// side meets its memory as a program started by a user does (a mapping
// that asked for large pages cost ten times more there than in children
// started back to back).
//
// Cold means a fresh process, not a file read from the disk: before each
// child the parent reads the files it will read through once (the caller's
// BeforeChild, with ReadThrough), so that what a child measures is its own
// work on a file the system holds. A virtual machine here dropped some
// pages of a file read minutes before, with most of its memory free, and
// the child that met them waited on the disk for them.
//
// The options the program takes, cold or warm:
//   --rows=N            rows of the main table (default 100,000)
//   --rounds=N          rounds, of which the medians are taken (default 5)
//   --cold              each run in a process of its own
//   --data=DIR          keep the made files in DIR for later runs; the
//                       cold children read the made files themselves, so
//                       a folder serves one cold run at a time (a file
//                       another process holds opens read-only, by other
//                       paths); warm runs read copies of their own
//   --idle=S            (cold) wait S seconds before each child
//   --run-once=W/side   (a child of the cold mode) run W on side once
// and Google Benchmark's --benchmark_filter=REGEX picks runs in both modes.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/RatioReporter.h"

namespace voz::bench {

struct ColdOptions {
    int Rounds = 5;
    int32_t Rows = 100000;
    int IdleSeconds = 0;
    bool Cold = false;
    std::string Data, RunOnce, Filter = ".";

    // Takes arg if it is one of these options; the filter is Google
    // Benchmark's too, and stays in its arguments.
    bool Parse(const char* arg) {
        const auto value = [arg](const char* name) -> const char* {
            const size_t n = std::strlen(name);
            return std::strncmp(arg, name, n) == 0 ? arg + n : nullptr;
        };
        if (const char* v = value("--rounds=")) Rounds = std::max(1, std::atoi(v));
        else if (const char* v = value("--rows=")) Rows = std::max(1, std::atoi(v));
        else if (const char* v = value("--data=")) Data = v;
        else if (const char* v = value("--idle=")) IdleSeconds = std::max(0, std::atoi(v));
        else if (const char* v = value("--run-once=")) RunOnce = v;
        else if (std::strcmp(arg, "--cold") == 0) Cold = true;
        else {
            if (const char* v = value("--benchmark_filter=")) Filter = v;
            return false;
        }
        return true;
    }
};

// What one run in a child took: real and CPU time in milliseconds, the
// page faults, syncs and read calls of the process meanwhile, and the
// most memory the child ever had present (its set-up included, which is
// alike on every side). The read calls and the memory are the same from
// run to run, whatever else the machine does: where the times of a cold
// run swing with the machine's state (a read of a file page, a page of
// fresh memory), these say what a side asked of it.
struct ColdSample {
    double Real = 0, Cpu = 0;
    long Faults = 0;
    int64_t Syncs = 0;
    long Reads = -1;  // below zero: the system does not count them
    long PeakKB = 0;

    static ColdSample Start() {
        ColdSample s;
        // Read before the clocks start: the count's own file read is no
        // part of the run.
        s.FReadsBefore = ReadCalls();
        s.Real = -Now(CLOCK_MONOTONIC);
        s.Cpu = -Now(CLOCK_PROCESS_CPUTIME_ID);
        s.Faults = -MinorFaults();
        s.Syncs = -gSyncs.load();
        return s;
    }
    void Stop() {
        Real += Now(CLOCK_MONOTONIC);
        Cpu += Now(CLOCK_PROCESS_CPUTIME_ID);
        Faults += MinorFaults();
        Syncs += gSyncs.load();
        const long reads = ReadCalls();
        Reads = reads < 0 || FReadsBefore < 0 ? -1 : reads - FReadsBefore;
        PeakKB = PeakResidentKB();
    }
    // The child's one line to its parent, on its standard output.
    void Report() const {
        std::printf("cold-sample %.6f %.6f %ld %lld %ld %ld\n", Real, Cpu, Faults, static_cast<long long>(Syncs),
                    Reads, PeakKB);
        std::fflush(stdout);
    }
    static bool Parse(const std::string& text, ColdSample& s) {
        long long syncs = 0;
        const char* at = std::strstr(text.c_str(), "cold-sample ");
        if (!at || std::sscanf(at, "cold-sample %lf %lf %ld %lld %ld %ld", &s.Real, &s.Cpu, &s.Faults, &syncs,
                               &s.Reads, &s.PeakKB) != 6)
            return false;
        s.Syncs = syncs;
        return true;
    }

private:
    long FReadsBefore = -1;

    static double Now(clockid_t clock) {
        timespec t{};
        clock_gettime(clock, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }
    // The read calls of the process so far (read and pread alike, whether
    // the file's page was in memory or not, a page or a few bytes of a
    // header: SQLite reads its file's change counter at every statement),
    // as the system counts them; below zero where it does not.
    // The process's own peak (VmHWM), not getrusage's: a forked child's
    // ru_maxrss starts at its parent's peak and keeps it across exec, so a
    // parent that made the files would lend every child its size.
    static long PeakResidentKB() {
        FILE* status = std::fopen("/proc/self/status", "r");
        if (!status) return 0;
        long kb = 0;
        char line[128];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) break;
        std::fclose(status);
        return kb;
    }
    static long ReadCalls() {
        FILE* io = std::fopen("/proc/self/io", "r");
        if (!io) return -1;
        long calls = -1;
        char line[128];
        while (std::fgets(line, sizeof line, io))
            if (std::sscanf(line, "syscr: %ld", &calls) == 1) break;
        std::fclose(io);
        return calls;
    }
};

// Reads the file at Path through once, so that the system holds its pages
// for the next reader; nothing where it cannot be opened.
inline void ReadThrough(const std::string& Path) {
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::vector<char> buffer(size_t(1) << 20);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
}

class ColdRunner {
public:
    // The reporter's titles of the measures a cold run adds to the times.
    static constexpr const char* kReadCalls = "read calls";
    static constexpr const char* kPeakMemory = "peak memory in MB";

    ColdRunner(std::span<const char* const> Workloads, std::span<const char* const> Sides, const ColdOptions& Options)
        : FWorkloads(Workloads), FSides(Sides), FOptions(Options) {}

    // The workload and side of a name "workload/side".
    std::pair<int, int> Find(const std::string& name) const {
        for (size_t w = 0; w < FWorkloads.size(); ++w)
            for (size_t s = 0; s < FSides.size(); ++s)
                if (name == std::string(FWorkloads[w]) + "/" + FSides[s]) return {int(w), int(s)};
        throw std::invalid_argument("no run named " + name);
    }

    // Every round, workload and side the filter picks, each in a child
    // that finds the made files in data; a child that fails or gives a
    // wrong answer is added to failures. BeforeChild (workload, side) runs
    // in the parent before each child, before the idle wait.
    void Run(const std::string& data, RatioReporter& reporter,
             const std::function<void(int, int, const ColdSample&)>& onSample, std::vector<std::string>& failures,
             const std::function<void(int, int)>& BeforeChild = {}) const {
        const std::regex filter(FOptions.Filter);
        std::vector<size_t> order(FSides.size());
        for (size_t s = 0; s < order.size(); ++s) order[s] = s;
        for (int round = 0; round < FOptions.Rounds; ++round, std::next_permutation(order.begin(), order.end()))
            for (size_t w = 0; w < FWorkloads.size(); ++w)
                for (const size_t s : order) {
                    const std::string name = std::string(FWorkloads[w]) + "/" + FSides[s];
                    if (!std::regex_search(name, filter)) continue;
                    ColdSample sample;
                    if (BeforeChild) BeforeChild(int(w), int(s));
                    if (FOptions.IdleSeconds > 0) ::sleep(unsigned(FOptions.IdleSeconds));
                    if (!RunChild(name, data, sample)) {
                        std::fprintf(stderr, "FAILED %s\n", name.c_str());
                        failures.push_back(name + ": the run failed");
                        continue;
                    }
                    std::printf("%-24s %10.1f ms %10.1f ms CPU %9ld faults %9ld reads %7.1f MB\n", name.c_str(),
                                sample.Real, sample.Cpu, sample.Faults, sample.Reads, double(sample.PeakKB) / 1024);
                    std::fflush(stdout);
                    reporter.Add(name, sample.Real, sample.Cpu, double(sample.Faults));
                    if (sample.Reads >= 0) reporter.AddMeasure(kReadCalls, name, double(sample.Reads));
                    reporter.AddMeasure(kPeakMemory, name, double(sample.PeakKB) / 1024, 1);
                    onSample(int(w), int(s), sample);
                }
    }

private:
    // Runs this program (as the kernel knows it, whatever the path it was
    // started by) with --run-once, its output read through a pipe.
    bool RunChild(const std::string& name, const std::string& data, ColdSample& sample) const {
        const std::vector<std::string> args = {"bench-cold-child", "--run-once=" + name,
                                               "--rows=" + std::to_string(FOptions.Rows), "--data=" + data};
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child < 0) throw std::runtime_error("fork");
        if (child == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execv("/proc/self/exe", argv.data());
            _exit(127);
        }
        close(out[1]);
        std::string text;
        char buffer[512];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
            if (n > 0) text.append(buffer, size_t(n));
            else if (errno != EINTR) break;
        }
        close(out[0]);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 && ColdSample::Parse(text, sample);
    }

    std::span<const char* const> FWorkloads, FSides;
    ColdOptions FOptions;
};

}  // namespace voz::bench
