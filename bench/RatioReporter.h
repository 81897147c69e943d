// The components benchmark's report: Google Benchmark's console lines as
// they come, then per workload the medians and spreads of its rounds on our
// two sides and SQLite's, and the ratios ours / SQLite.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"

namespace voz::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Workloads in the order printed; Sides: encrypted, plain, SQLite, each
    // run named "workload/side". Colours only on a terminal: the output is
    // often kept in a file.
    RatioReporter(std::vector<std::string> Workloads, std::array<const char*, 3> Sides)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_None),
          FWorkloads(std::move(Workloads)),
          FSides(Sides) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                FReal[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
                FCpu[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
            }
        ConsoleReporter::ReportRuns(runs);
    }
    // Real time is what a user waits (the disk included); on a machine that
    // others share, CPU time is the steadier measure.
    void PrintRatios() const {
        for (const auto* times : {&FReal, &FCpu}) {
            std::printf("\nMedian %s time in ms [min-max] of the rounds; ratios ours / SQLite\n",
                        times == &FReal ? "real" : "CPU");
            std::printf("%-12s %22s %22s %22s %9s %9s\n", "workload", "encrypted", "plain", "SQLite", "enc/SQL",
                        "plain/SQL");
            for (const std::string& name : FWorkloads) {
                Spread s[3];
                bool complete = true;
                for (int side = 0; side < 3 && complete; ++side) {
                    const auto it = times->find(name + "/" + FSides[static_cast<size_t>(side)]);
                    if (it == times->end())
                        complete = false;
                    else
                        s[side] = SpreadOf(it->second);
                }
                if (!complete) continue;
                std::printf("%-12s", name.c_str());
                for (const Spread& x : s) std::printf(" %8.1f [%5.0f-%5.0f]", x.median, x.min, x.max);
                std::printf(" %9.2f %9.2f\n", s[0].median / s[2].median, s[1].median / s[2].median);
            }
        }
    }

private:
    std::vector<std::string> FWorkloads;
    std::array<const char*, 3> FSides;
    std::map<std::string, std::vector<double>> FReal, FCpu;
};

// The process's page faults so far. Each run shows its own (its untimed
// set-up included) as the counter "faults": memory the heap gave back to
// the system faults again page by page when it is next written, at tens of
// microseconds a page in a virtual machine, and a run that pays for that
// is slower for it alone.
inline long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

}  // namespace voz::bench
