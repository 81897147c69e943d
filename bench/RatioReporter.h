// The report of every comparison with SQLite: Google Benchmark's console
// lines as they come, then per workload the median and spread of its
// repetitions on each side, and the ratios of each of our sides to the
// last side (SQLite's).
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"

namespace voz::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Workloads in the order printed; Sides: the column titles and run
    // names of the sides, SQLite's last, each run named "workload/side".
    // Colours only on a terminal: the output is often kept in a file.
    struct Side {
        std::string Title;
        std::string RunName;
    };
    RatioReporter(std::vector<std::string> Workloads, std::vector<Side> Sides)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_None),
          FWorkloads(std::move(Workloads)),
          FSides(std::move(Sides)) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                const auto faults = run.counters.find("faults");
                Add(run.run_name.function_name, run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(),
                    faults == run.counters.end() ? -1 : double(faults->second));
            }
        ConsoleReporter::ReportRuns(runs);
    }
    // One run measured elsewhere (e.g. in a process of its own): times in
    // the runs' unit, faults below zero when not counted.
    void Add(const std::string& run, double real, double cpu, double faults) {
        FReal[run].push_back(real);
        FCpu[run].push_back(cpu);
        if (faults >= 0) FFaults[run].push_back(faults);
    }
    // One figure of a measure of its own, printed under Title after the
    // times and faults, the measures in the order first added; the spread's
    // ends with Decimals decimals (those of the times and faults have none).
    void AddMeasure(const std::string& Title, const std::string& run, double value, int Decimals = 0) {
        auto it = std::find_if(FMeasures.begin(), FMeasures.end(), [&](const Measure& m) { return m.Title == Title; });
        if (it == FMeasures.end()) it = FMeasures.insert(FMeasures.end(), {Title, Decimals, {}});
        it->Values[run].push_back(value);
    }
    // Real time is what a user waits (the disk included); on a machine that
    // others share, CPU time is the steadier measure.
    void PrintRatios() const {
        if (FSides.size() < 2) return;
        PrintMeasure("real time in ms", FReal);
        PrintMeasure("CPU time in ms", FCpu);
        PrintMeasure("page faults", FFaults);
        for (const Measure& m : FMeasures) PrintMeasure(m.Title, m.Values, m.Decimals);
    }

private:
    using Runs = std::map<std::string, std::vector<double>>;

    struct Measure {
        std::string Title;
        int Decimals = 0;
        Runs Values;
    };

    void PrintMeasure(const std::string& Title, const Runs& Values, int Decimals = 0) const {
        if (Values.empty()) return;
        const Side& reference = FSides.back();
        std::printf("\nMedian %s [min-max] of the repetitions; ratios ours / %s\n", Title.c_str(),
                    reference.Title.c_str());
        std::printf("%-16s", "workload");
        for (const Side& side : FSides) std::printf(" %22s", side.Title.c_str());
        for (size_t i = 0; i + 1 < FSides.size(); ++i)
            std::printf(" %12s", (FSides[i].Title + "/" + reference.Title.substr(0, 3)).c_str());
        std::printf("\n");
        for (const std::string& name : FWorkloads) {
            std::vector<Spread> spreads;
            for (const Side& side : FSides) {
                const auto it = Values.find(name + "/" + side.RunName);
                if (it == Values.end()) break;
                spreads.push_back(SpreadOf(it->second));
            }
            if (spreads.size() != FSides.size()) continue;
            std::printf("%-16s", name.c_str());
            for (const Spread& x : spreads)
                std::printf(" %8.1f [%5.*f-%5.*f]", x.median, Decimals, x.min, Decimals, x.max);
            // No ratio to a reference of nothing (a run without faults).
            for (size_t i = 0; i + 1 < spreads.size(); ++i)
                if (spreads.back().median > 0)
                    std::printf(" %12.2f", spreads[i].median / spreads.back().median);
                else
                    std::printf(" %12s", "-");
            std::printf("\n");
        }
    }

    std::vector<std::string> FWorkloads;
    std::vector<Side> FSides;
    Runs FReal, FCpu, FFaults;
    std::vector<Measure> FMeasures;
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
