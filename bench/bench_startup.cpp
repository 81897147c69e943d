// The program's start-up: the time from launching the program of this
// (Release) build to its gadget painted on the screen, on a fresh copy of
// the shipped database. Each run starts the real executable as a process,
// with KOVENAL_EXIT_WHEN_SHOWN set (platform/ui/base/ExitWhenShown.h): the
// program prints "shown Toravelin" once the gadget has been painted and
// then ends as if closed. The time is taken from just before the launch to
// that line; the program's ending and the copy of the database before each
// run are not counted. The counter cpu_ms is the processor time the
// program used up to that line (all its threads, read from /proc at the
// line, in steps of the kernel's clock tick): on a busy machine the wall
// time mostly measures the wait for a processor, this does not.
//
// OnOffscreen runs on Qt's offscreen platform (no X server needed); OnX11
// on the X server of DISPLAY, e.g. a private one:
//   tests/platform/ui/xvfb/run-under-xvfb build/bench/bench/bench_startup
// The program started is the one of this build's program folder, or of
// the folder VOZ_BENCH_PROGRAM_DIR names (bench/compare-builds.sh sets it
// so that each build's benchmark starts that build's program).
// The clock is fixed (KOVENAL_CLOCK) so that every run shows the same day;
// no product server is named, so the start makes no network call, as on a
// machine without the server's setting.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kShowLimitMs = 30000;
constexpr int kEndLimitMs = 10000;

// The program folder whose executable and shipped database are started.
fs::path ProgramFolder() {
    const char* chosen = std::getenv("VOZ_BENCH_PROGRAM_DIR");
    return chosen != nullptr && *chosen != '\0' ? fs::path(chosen) : fs::path(VOZ_PROGRAM_DIR);
}

// A private program folder: the build's program folder without the
// executable and the build's own files.
class ProgramCopy {
    voztest::TempFolder FFolder;

public:
    ProgramCopy() : Home(FFolder.Folder()) {
        for (const fs::directory_entry& entry : fs::directory_iterator(ProgramFolder())) {
            const std::string base = entry.path().filename().string();
            if (!entry.is_directory() || base == "CMakeFiles" || base == "Database" || base.ends_with("_autogen"))
                continue;
            fs::copy(entry.path(), Home / base, fs::copy_options::recursive);
        }
        fs::create_directories(Home / "config");
    }
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    // The shipped database, copied again: every run starts on it as shipped.
    void FreshDatabase() const {
        std::error_code ec;
        fs::remove_all(Home / "Database", ec);
        fs::copy(ProgramFolder() / "Database", Home / "Database", fs::copy_options::recursive);
    }

    fs::path Home;
};

// The launch's environment: this process's without the program's own
// settings and platform choice, plus the ones of the measurement.
std::vector<std::string> Environment(const ProgramCopy& copy, const char* platform) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.starts_with("KOVENAL_") || entry.starts_with("QT_QPA_PLATFORM=") ||
            entry.starts_with("XDG_CONFIG_HOME="))
            continue;
        env.push_back(entry);
    }
    env.push_back("KOVENAL_HOME=" + copy.Home.string());
    env.push_back("KOVENAL_CLOCK=2024-03-20 10:00:00");
    env.push_back("KOVENAL_EXIT_WHEN_SHOWN=Toravelin");
    // The configuration (database password, autostart entry) of the copy.
    env.push_back("XDG_CONFIG_HOME=" + (copy.Home / "config").string());
    env.push_back(std::string("QT_QPA_PLATFORM=") + platform);
    return env;
}

std::string Tail(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    return all.size() > 600 ? all.substr(all.size() - 600) : all;
}

// The processor time of a running process so far, in milliseconds.
double CpuMs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name (which is in brackets and may hold
    // blanks): state is field 3, utime 14, stime 15.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stod(field);
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Waits for the child to end, up to the limit; kills it past that.
int Reap(pid_t pid) {
    int status = 0;
    const auto end = Clock::now() + std::chrono::milliseconds(kEndLimitMs);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(2000);
    }
    return status;
}

// One launch: the seconds to the "shown" line and the processor time by
// then, or an error text.
bool LaunchOnce(const ProgramCopy& copy, const char* platform, double& seconds, double& cpuMs, std::string& error) {
    copy.FreshDatabase();
    const std::vector<std::string> env = Environment(copy, platform);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const std::string program = (ProgramFolder() / "kovenal").string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const fs::path log = copy.Home / "program.log";

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return error = "no pipe", false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const auto start = Clock::now();
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return error = program + ": " + std::strerror(spawned), false;
    }

    std::string text;
    bool shown = false;
    const auto limit = start + std::chrono::milliseconds(kShowLimitMs);
    while (!shown && Clock::now() < limit) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;  // the program ended
        text.append(buffer, static_cast<size_t>(n));
        shown = text.find("shown Toravelin\n") != std::string::npos;
    }
    const auto end = Clock::now();
    if (shown) cpuMs = CpuMs(pid);
    else kill(pid, SIGKILL);
    close(out[0]);
    const int status = Reap(pid);
    if (!shown) return error = "the gadget was not shown; the program's output: " + Tail(log), false;
    if (status != 0) return error = "the program did not end cleanly; its output: " + Tail(log), false;
    seconds = std::chrono::duration<double>(end - start).count();
    return true;
}

void Launch(benchmark::State& State, const char* platform) {
    try {
        ProgramCopy copy;
        double cpuMs = 0;
        for (auto _ : State) {
            double seconds = 0, cpu = 0;
            std::string error;
            if (!LaunchOnce(copy, platform, seconds, cpu, error)) {
                State.SkipWithError(error.c_str());
                return;
            }
            State.SetIterationTime(seconds);
            cpuMs += cpu;
        }
        State.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    } catch (const std::exception& e) {
        State.SkipWithError(e.what());
    }
}

void OnOffscreen(benchmark::State& State) { Launch(State, "offscreen"); }

void OnX11(benchmark::State& State) {
    if (!std::getenv("DISPLAY")) {
        State.SkipWithError("no DISPLAY (run it under tests/platform/ui/xvfb/run-under-xvfb)");
        return;
    }
    Launch(State, "xcb");
}

BENCHMARK(OnOffscreen)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(OnX11)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
