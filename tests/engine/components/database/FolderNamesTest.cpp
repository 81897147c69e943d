// A database file under folders whose names hold Persian and Arabic
// letters: a file name is the system's own text (UTF-8) all the way from
// the component to the operating system, so every operation lands on the
// file the caller named and on no other (nothing appears beside it under a
// mangled name). Persian yeh (U+06CC) matters most: the code page can only
// hold it as Arabic yeh, which names another folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "engine/components/database/VOZDatabase.h"
#include "engine/storage/core/VOZDatabaseData.h"
#include "engine/storage/session/VOZLocalSession.h"
#include "platform/db/DBError.h"
#include "tests/engine/components/crash/CommitKillFixture.h"
#include "tests/engine/storage/TempDir.h"

namespace voz_commit_kill {
namespace {

namespace fs = std::filesystem;

// The names of one folder's entries.
std::set<std::string> Entries(const fs::path& Folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(Folder)) names.insert(e.path().filename().string());
    return names;
}

int Ended(pid_t Pid) {
    int status = 0;
    if (waitpid(Pid, &status, 0) != Pid) return -1000;
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1001;
}

class FolderNames : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        Folder = Root.Folder() / GetParam();
        fs::create_directory(Folder);
        Path = (Folder / "داده\u200cی من.vdb").string();
    }

    // Only the folder sits in the private root, and in it only Names, each
    // maybe with its journal beside it.
    void ExpectOnly(const std::set<std::string>& Names) {
        EXPECT_EQ(Entries(Root.Folder()), std::set<std::string>{GetParam()});
        std::set<std::string> found = Entries(Folder);
        for (const std::string& name : Names) found.erase(name + "-journal");
        EXPECT_EQ(found, Names);
    }

    TableRows Rows(const std::string& File) {
        const CommitReadBack back = ReadCommitFile(File, kPassword);
        EXPECT_TRUE(back.Opened);
        EXPECT_FALSE(back.RepairNeeded);
        EXPECT_TRUE(back.Problems.empty()) << back.Problems.front();
        return back.Rows;
    }

    static constexpr const char* kPassword = "secret";
    voztest::TempFolder Root{voztest::TempFolder::Medium::Memory};
    fs::path Folder;
    std::string Path;
    CommitModel Model;
};

TEST_P(FolderNames, CreateWriteReopenRenameCopyRebuildAndDeleteNameTheFileAsGiven) {
    const std::string File = fs::path(Path).filename().string();
    {
        auto missing = CommitDatabase(Path, kPassword, "FolderNamesMissing");
        try {
            missing->Open();
            ADD_FAILURE() << "opened a file that is not there";
        } catch (const db::EDatabaseError& e) {
            EXPECT_EQ(e.Message(), "Database file '" + Path + "' does not exist");
        }
    }
    CreateCommitFile(Path, kPassword);
    ExpectOnly({File});
    CommitHistory(Path, kPassword, "FolderNamesWriter", 3, Model);
    EXPECT_EQ(Rows(Path), Model.After(3));
    ExpectOnly({File});

    const std::string Moved = (Folder / "کتاب\u200cها.vdb").string();
    {
        auto db = CommitDatabase(Path, kPassword, "FolderNamesRename");
        db->RenameDatabase(Moved);
        EXPECT_EQ(db->DatabaseFileName(), Moved);
        EXPECT_TRUE(db->Exists());
    }
    EXPECT_TRUE(fs::exists(Moved));
    EXPECT_FALSE(fs::exists(Path));
    EXPECT_EQ(Rows(Moved), Model.After(3));

    const std::string Copy = (Folder / "رونوشت یکم.vdb").string();
    {
        auto db = CommitDatabase(Moved, kPassword, "FolderNamesCompact");
        EXPECT_TRUE(db->CompactDatabase(Copy));
        EXPECT_TRUE(db->CompactDatabase());
        std::string Log;
        EXPECT_TRUE(db->RepairDatabase(Copy + ".2", Log)) << Log;
        EXPECT_EQ(db->RepairDatabase(), "");
        db->MakeExecutableDatabase(Copy, Copy + ".exe");
    }
    EXPECT_EQ(Rows(Moved), Model.After(3));
    EXPECT_EQ(Rows(Copy), Model.After(3));
    EXPECT_EQ(Rows(Copy + ".2"), Model.After(3));
    EXPECT_EQ(fs::file_size(Copy + ".exe"), fs::file_size(Copy) + fs::file_size(Moved));
    const std::string CopyName = fs::path(Copy).filename().string();
    std::set<std::string> Made{fs::path(Moved).filename().string(), CopyName, CopyName + ".2", CopyName + ".exe"};
    ExpectOnly(Made);

    {
        auto db = CommitDatabase(Copy, kPassword, "FolderNamesDelete");
        db->DeleteDatabase();
        EXPECT_FALSE(db->Exists());
    }
    Made.erase(CopyName);
    ExpectOnly(Made);
}

TEST_P(FolderNames, AWriterKilledInsideACommitIsRolledBackThroughItsJournalThatARenameMovesAlong) {
    CreateCommitFile(Path, kPassword);
    CommitHistory(Path, kPassword, "FolderNamesHistory", 3, Model);
    const pid_t victim = voztest::ForkOtherProcess();
    ASSERT_GE(victim, 0);
    if (victim == 0) {
        try {
            auto db = CommitDatabase(Path, kPassword, "FolderNamesVictim");
            db->Open();
            CommitWriter writer(*db);
            writer.Pages().OnWriteStep = [](TVOZWriteStep Step) {
                if (Step == TVOZWriteStep::Page) raise(SIGKILL);
            };
            writer.Commit(4, Model.After(3));
        } catch (...) {
        }
        _exit(3);
    }
    ASSERT_EQ(Ended(victim), -SIGKILL);
    // Half of commit 4 is in the file; its old pages wait in the journal.
    ASSERT_GT(fs::file_size(Path + "-journal"), 0u);
    // Renamed before anyone opened it: the journal moves with the file.
    const std::string Moved = (Folder / "پس از کشتن.vdb").string();
    CommitDatabase(Path, kPassword, "FolderNamesRenameAfterKill")->RenameDatabase(Moved);
    ExpectOnly({fs::path(Moved).filename().string()});
    ASSERT_GT(fs::file_size(Moved + "-journal"), 0u);
    EXPECT_EQ(Rows(Moved), Model.After(3));
}

TEST_P(FolderNames, OneFileUnderTwoNamesIsOneOpenDatabaseAndItsLockHoldsAcrossProcesses) {
    CreateCommitFile(Path, kPassword);
    const std::string Link = (Root.Folder() / "پیوند").string();
    fs::create_directory_symlink(Folder, Link);
    const std::string Other = (fs::path(Link) / fs::path(Path).filename()).string();

    // Another process holds the file, in single-user mode, under the other
    // name: this one gets it read-only under either.
    auto holder = std::make_unique<voztest::HoldingChild>([&] {
        CommitDatabase(Other, kPassword, "FolderNamesHolder").release()->Open();
        return 0;
    });
    ASSERT_TRUE(holder->Ready());
    {
        auto a = CommitDatabase(Path, kPassword, "FolderNamesA");
        a->Open();
        EXPECT_TRUE(a->ReadOnly());
    }
    EXPECT_EQ(holder->Finish(), 0);
    holder.reset();

    auto a = CommitDatabase(Path, kPassword, "FolderNamesA");
    auto b = CommitDatabase(Other, kPassword, "FolderNamesB");
    a->Open();
    b->Open();
    EXPECT_FALSE(a->ReadOnly());
    EXPECT_EQ(a->Handle()->DatabaseData(), b->Handle()->DatabaseData());
    b->Close();
    a->Close();
    fs::remove(Link);
}

INSTANTIATE_TEST_SUITE_P(PersianAndArabic, FolderNames,
                         ::testing::Values("مهدی", "کاظم", "نامه\u200cها", "علي", "قدیمي ككك"),
                         [](const ::testing::TestParamInfo<const char*>& Info) {
                             return "Folder" + std::to_string(Info.index);
                         });

}  // namespace
}  // namespace voz_commit_kill
