// A process killed outright at any moment of a rebuild leaves the database
// file whole: either the old database or the new one, never a mixture or a
// missing file. The rebuild here is a change of password, so the password
// that opens the file tells which of the two it is.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "engine/foundation/VOZExcept.h"
#include "tests/engine/components/rebuild/RebuildFixture.h"
#include "tests/support/OtherProcess.h"

namespace voz_rebuild_test {
namespace {

// Starts a child that changes the file's password from "old" to "new".
pid_t StartChangeOfPassword(const std::string& Path) {
    const pid_t pid = voztest::ForkOtherProcess();
    if (pid != 0) return pid;
    int rc = 1;
    try {
        auto db = Component(Path, "old", "K");
        db->ChangePassword("new");
        rc = 0;
    } catch (...) {
    }
    _exit(rc);
}

// What the file holds, opened by whichever password opens it ("old" or
// "new" first in the result), or a description of the failure.
std::vector<std::string> Read(const std::string& Path) {
    for (const char* password : {"old", "new"}) {
        auto db = Component(Path, password, std::string("V_") + password);
        try {
            db->Open();
        } catch (const EVOZException& e) {
            if (e.NativeError == 30445) continue;
            return {std::string("cannot open: ") + e.what()};
        } catch (const std::exception& e) {
            return {std::string("cannot open: ") + e.what()};
        }
        const bool unclean = db->Handle()->RepairNeeded();
        db->Close();
        std::vector<std::string> out{password};
        if (unclean) out.push_back("needs repair");
        for (std::string& line : Contents(*db)) out.push_back(std::move(line));
        return out;
    }
    return {"opened by neither password"};
}

TEST(RebuildKilled, AProcessKilledAtRandomMomentsLeavesTheOldOrTheNewDatabaseWhole) {
    voztest::TempFolder dir{kRebuildMedium};
    const std::string original = dir.Path("original.vdb");
    MakeFile(original, "old", {{"A", 60}, {"B", 40}});
    std::vector<std::string> expected;
    {
        auto db = Component(original, "old", "E");
        expected = Contents(*db);
    }

    // One run to its end gives the new database and the time a run takes.
    const std::string whole = dir.Path("whole.vdb");
    std::filesystem::copy_file(original, whole);
    const auto start = std::chrono::steady_clock::now();
    const pid_t first = StartChangeOfPassword(whole);
    ASSERT_GT(first, 0);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> asNew = expected;
    asNew.insert(asNew.begin(), "new");
    ASSERT_EQ(Read(whole), asNew);
    std::vector<std::string> asOld = expected;
    asOld.insert(asOld.begin(), "old");

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
    std::uniform_int_distribution<int64_t> moment(0, span);
    for (int run = 0; run < 6; ++run) {
        const std::string path = dir.Path("run" + std::to_string(run) + ".vdb");
        std::filesystem::copy_file(original, path);
        const int64_t at = moment(random);
        SCOPED_TRACE("killed after " + std::to_string(at) + " of " + std::to_string(span) + " us");
        const pid_t child = StartChangeOfPassword(path);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(at));
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::vector<std::string> found = Read(path);
        EXPECT_TRUE(found == asOld || found == asNew) << (found.empty() ? "" : found.front());
    }
}

}  // namespace
}  // namespace voz_rebuild_test
