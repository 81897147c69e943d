// The database rebuilds on real, encrypted files: compact, repair, change of
// password and of settings, what they leave behind when they fail, the wait
// window, and the repair a component's open runs for an unclean file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "engine/components/rebuild/VOZRebuildFiles.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZDiskDatabase.h"
#include "engine/storage/session/VOZLocalSession.h"
#include "platform/rtl/Files.h"
#include "platform/ui/hooks/ScriptedUiHooks.h"
#include "tests/engine/components/rebuild/RebuildFixture.h"
#include "tests/support/OtherProcess.h"

namespace voz_rebuild_test {
namespace {

using voz_local_test::NativeCode;

class Rebuild : public ::testing::Test {
protected:
    void SetUp() override {
        Path = Dir.Path("data.vdb");
        MakeFile(Path, "old", {{"A", 40}, {"B", 25}});
        Db = Component(Path, "old");
        Before = Contents(*Db);
        OriginalBytes = Bytes(Path);
    }

    bool Exists(const std::string& P) { return rtl::FileExists(P); }

    voztest::TempFolder Dir{kRebuildMedium};
    std::string Path;
    std::unique_ptr<TVOZDatabase> Db;
    std::vector<std::string> Before;
    std::vector<char> OriginalBytes;
};

TEST(RebuildCompact, AfterDeletingNinetyPercentOfTenThousandRowsTheFileIsSmallerWithEqualTables) {
    voztest::TempFolder dir{kRebuildMedium};
    const std::string path = dir.Path("big.vdb");
    MakeFile(path, "pw", {{"T", 10000}});
    KeepEvery(path, "pw", "T", 10);
    auto db = Component(path, "pw");
    const std::vector<std::string> before = Contents(*db);
    ASSERT_EQ(before[0], "table T rows 1000");
    const int64_t sizeBefore = rebuild_files::FileSize(path);

    EXPECT_TRUE(db->CompactDatabase());
    EXPECT_FALSE(db->Connected());
    EXPECT_LT(rebuild_files::FileSize(path), sizeBefore / 2);
    EXPECT_EQ(Contents(*db), before);
    EXPECT_FALSE(rtl::FileExists(path + ".tmp"));
}

TEST_F(Rebuild, CompactIntoANewFileLeavesTheDatabaseAsItWas) {
    const std::string copy = Dir.Path("copy.vdb");
    EXPECT_TRUE(Db->CompactDatabase(copy));
    EXPECT_EQ(Bytes(Path), OriginalBytes);
    auto other = Component(copy, "old", "C");
    EXPECT_EQ(Contents(*other), Before);
}

TEST_F(Rebuild, ChangePasswordMakesTheOldOneFailWith30445) {
    Db->SetCryptoAlgorithm(craBlowfish);
    EXPECT_EQ(Db->ChangePassword("new"), "");
    EXPECT_EQ(Db->Password(), "new");
    EXPECT_FALSE(Db->Connected());
    auto stale = Component(Path, "old", "S");
    EXPECT_EQ(NativeCode([&] { stale->Open(); }), 30445);
    EXPECT_FALSE(stale->Connected());
    EXPECT_EQ(Contents(*Db), Before);
    Db->Open();
    // The cipher the component held went to the new file.
    EXPECT_EQ(Db->CryptoAlgorithm(), craBlowfish);
    Db->Close();
}

TEST_F(Rebuild, ARebuildThatFailsOnOneTableLeavesTheFileByteForByte) {
    // The second table's copy fails (its progress handler raises).
    int32_t calls = 0;
    const auto failOnB = [&](TVOZDatabase&, int32_t Percent, bool&) {
        ++calls;
        if (Percent > 50 && Percent < 100) throw EVOZException(err::E20001);
    };
    struct Case {
        const char* Name;
        std::function<void()> Run;
        int32_t Code;
    };
    const Case cases[] = {
        {"compact in place", [&] { Db->OnCompactProgress = failOnB; Db->CompactDatabase(); }, 20199},
        {"compact into a file", [&] { Db->CompactDatabase(Dir.Path("c.vdb")); }, 20199},
        {"change password", [&] { Db->OnChangePasswordProgress = failOnB; Db->ChangePassword("new"); }, 20199},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        calls = 0;
        std::string message;
        try {
            c.Run();
            ADD_FAILURE() << "not refused";
        } catch (const EVOZException& e) {
            EXPECT_EQ(e.NativeError, c.Code);
            message = e.what();
        }
        EXPECT_GT(calls, 0);
        EXPECT_NE(message.find("Problem occured while copying table 'B': '"), std::string::npos) << message;
        EXPECT_EQ(Bytes(Path), OriginalBytes);
        EXPECT_FALSE(Exists(Path + ".tmp"));
        EXPECT_FALSE(Exists(Dir.Path("c.vdb")));
        EXPECT_EQ(Db->Password(), "old");
        EXPECT_FALSE(Db->Connected());
        EXPECT_FALSE(Db->Exclusive());
    }
}

TEST_F(Rebuild, AStoppedChangeOfPasswordReportsFailureAndKeepsThePassword) {
    Db->OnChangePasswordProgress = [](TVOZDatabase&, int32_t, bool& Continue) { Continue = false; };
    try {
        Db->ChangePassword("new");
        ADD_FAILURE() << "a stopped change read as success";
    } catch (const EVOZException& e) {
        EXPECT_EQ(e.NativeError, 30456);
        EXPECT_NE(std::string(e.what()).find("Operation ChangePassword failed: Terminated by User."),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(Db->Password(), "old");
    EXPECT_EQ(Bytes(Path), OriginalBytes);
    EXPECT_FALSE(Exists(Path + ".tmp"));
}

// A table that cannot be copied fails the whole repair: a file without
// the table never takes the database's place, nor is it left as the
// repair's result.
TEST_F(Rebuild, ARepairInWhichATableFailedLeavesTheDatabaseAsItWasAndSaysSo) {
    const auto failB = [](TVOZDatabase&, int32_t Percent, bool&) {
        if (Percent > 50 && Percent < 100) throw EVOZException(err::E20001);
    };
    Db->OnRepairProgress = failB;
    const std::string log = Db->RepairDatabase();
    EXPECT_NE(log.find("Problem occured while copying table 'B'"), std::string::npos) << log;
    EXPECT_NE(log.find("The original database file is kept as '" + Path + ".bak'."), std::string::npos) << log;
    EXPECT_EQ(Bytes(Path + ".bak"), OriginalBytes);
    EXPECT_FALSE(Exists(Path + ".tmp"));
    Db->OnRepairProgress = nullptr;
    EXPECT_EQ(Contents(*Db), Before);

    // A clean repair leaves no backup; a second backup name is found when
    // the first is taken.
    EXPECT_EQ(Db->RepairDatabase(), "");
    EXPECT_FALSE(Exists(Path + ".1.bak"));
    EXPECT_TRUE(Exists(Path + ".bak"));

    // Into another file: the database file and its backup stay, and no new
    // file is left.
    const std::vector<char> repaired = Bytes(Path);
    Db->OnRepairProgress = failB;
    std::string intoLog;
    EXPECT_FALSE(Db->RepairDatabase(Dir.Path("into.vdb"), intoLog));
    EXPECT_NE(intoLog.find("The original database file is kept as '" + Path + ".1.bak'."), std::string::npos)
        << intoLog;
    EXPECT_EQ(Bytes(Path + ".1.bak"), repaired);
    EXPECT_EQ(Bytes(Path), repaired);
    EXPECT_FALSE(Exists(Dir.Path("into.vdb")));
}

// A process killed inside the commit of a table's change leaves a file
// whose commit the next open rolls back from its journal: it asks for no
// repair and holds the table and every row committed before. Were it to
// ask for repair, the repair would mend the table in the file before
// copying it and keep the table and every row committed before.
TEST_F(Rebuild, ACommitKilledMidwayIsRolledBackAndKeepsTheTableAndItsCommittedRows) {
    // The commit is cut at each of its write steps in turn, until one runs
    // to its end.
    int32_t repaired = 0;
    for (int32_t cut = 0;; ++cut) {
        SCOPED_TRACE(cut);
        for (const char* old : {"", ".bak", ".1.bak", ".tmp"}) std::remove((Path + old).c_str());
        MakeFile(Path, "old", {{"A", 40}, {"B", 25}});
        const pid_t pid = voztest::ForkOtherProcess();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            voz_local_test::DatabaseSettings settings;
            settings.Password = "old";
            auto s = voz_local_test::Connected(Path, settings);
            auto* disk = static_cast<TVOZDiskDatabaseData*>(s->DatabaseData());
            int32_t steps = 0;
            disk->DiskPageManager()->OnWriteStep = [cut, &steps](TVOZWriteStep) {
                if (steps++ == cut) _exit(0);
            };
            s->StartTransaction();
            {
                voz_local_test::TableCursor t(*s, "B");
                for (int32_t id = 26; id <= 60; ++id) t.Insert(id, "n" + std::to_string(id), id % 7 == 0 ? 40 : 0);
            }
            s->Commit(false);
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        if (WEXITSTATUS(status) == 3) break;
        ASSERT_EQ(WEXITSTATUS(status), 0);

        Db->Open();
        const bool unclean = Db->Handle()->RepairNeeded();
        Db->Close();
        EXPECT_FALSE(unclean);
        if (unclean) {
            ++repaired;
            const std::string log = Db->RepairDatabase();
            EXPECT_EQ(log.find("Problem occured"), std::string::npos) << log;
        }
        // A as it was; B with its first 25 rows, whatever the cut commit
        // left of its others.
        const std::vector<std::string> after = Contents(*Db);
        const auto tableB = [](const std::vector<std::string>& Lines) {
            return std::find_if(Lines.begin(), Lines.end(),
                                [](const std::string& L) { return L.rfind("table B rows", 0) == 0; });
        };
        ASSERT_NE(tableB(after), after.end());
        EXPECT_EQ(std::vector<std::string>(after.begin(), tableB(after)),
                  std::vector<std::string>(Before.cbegin(), tableB(Before)));
        const std::vector<std::string> afterB(tableB(after) + 1, after.cend());
        for (auto line = tableB(Before) + 1; line != Before.cend(); ++line)
            EXPECT_NE(std::find(afterB.begin(), afterB.end(), *line), afterB.end()) << *line;
        Db->Open();
        EXPECT_FALSE(Db->Handle()->RepairNeeded());
        Db->Close();
    }
    EXPECT_EQ(repaired, 0);
}

// A new file put in the database file's place takes no journal of the
// old file with it: the old file's journal and the new file's own (under
// its temporary name) are removed before the rename; one that another
// open holds stops the replacement, the old file left in place.
TEST(RebuildFiles, ReplacingTheFileRemovesTheOldJournalFirst) {
    char folder[] = "/tmp/voz-replace-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder, old = dir + "/db.voz", made = dir + "/db.voz.tmp";
    const auto put = [](const std::string& Path, const char* Text) {
        FILE* f = std::fopen(Path.c_str(), "wb");
        std::fputs(Text, f);
        std::fclose(f);
    };
    const auto read = [](const std::string& Path) {
        FILE* f = std::fopen(Path.c_str(), "rb");
        if (!f) return std::string("<missing>");
        char buffer[64] = {};
        const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
        std::fclose(f);
        return std::string(buffer, n);
    };
    put(old, "old");
    put(old + "-journal", "old journal");
    put(made, "new");
    put(made + "-journal", "new journal");
    {
        // Held by another open (shared, as an open database holds it).
        rtl::File holder;
        ASSERT_EQ(holder.Open(old + "-journal", rtl::FileAccess::Read, rtl::FileShare::DenyNone), 0);
        EXPECT_THROW(rebuild_files::ReplaceFile(made, old), std::exception);
        EXPECT_EQ(read(old), "old");
        EXPECT_EQ(read(old + "-journal"), "old journal");
    }
    rebuild_files::ReplaceFile(made, old);
    EXPECT_EQ(read(old), "new");
    EXPECT_EQ(read(old + "-journal"), "<missing>");
    EXPECT_EQ(read(made + "-journal"), "<missing>");
    EXPECT_EQ(read(made), "<missing>");
    std::remove(old.c_str());
    rmdir(folder);
}

TEST_F(Rebuild, RefusalsBeforeAnyFileIsWritten) {
    struct Case {
        const char* Name;
        std::function<void()> Run;
        int32_t Code;
    };
    const std::string sameFile = Dir.Path(".") + "/data.vdb";
    const Case cases[] = {
        {"compact into its own file", [&] { Db->CompactDatabase(sameFile); }, 20014},
        {"repair into its own file",
         [&] {
             std::string log;
             Db->RepairDatabase(sameFile, log);
         },
         20014},
        {"no room",
         [&] {
             rebuild_files::SetFreeSpaceProbe([](const std::string&) { return int64_t{1000}; });
             struct TBack {
                 ~TBack() { rebuild_files::SetFreeSpaceProbe(nullptr); }
             } back;
             Db->CompactDatabase();
         },
         20303},
        {"no room for a repair and its backup",
         [&] {
             const int64_t size = rebuild_files::FileSize(Path);
             rebuild_files::SetFreeSpaceProbe([size](const std::string&) { return size + 1; });
             struct TBack {
                 ~TBack() { rebuild_files::SetFreeSpaceProbe(nullptr); }
             } back;
             Db->RepairDatabase();
         },
         20303},
        {"MaxConnections 0",
         [&] {
             std::string log;
             Db->ChangeDatabaseSettings(log, false, "x", craRijndael_128, 4096, 8, 0);
         },
         20274},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(NativeCode(c.Run), c.Code);
        EXPECT_EQ(Bytes(Path), OriginalBytes);
        EXPECT_FALSE(Exists(Path + ".tmp"));
        EXPECT_FALSE(Exists(Path + ".bak"));
        EXPECT_FALSE(Db->Connected());
    }
    // An open database is not rebuilt.
    Db->Open();
    EXPECT_THROW(Db->CompactDatabase(), db::EDatabaseError);
    Db->Close();
}

TEST_F(Rebuild, ChangeDatabaseSettingsWritesTheNewPageSizeAndPassword) {
    std::string log = "stale";
    EXPECT_TRUE(Db->ChangeDatabaseSettings(log, false, "pw2", craRijndael_256, 8192, 16, 20));
    EXPECT_EQ(log, "");
    EXPECT_EQ(Db->Password(), "pw2");
    Db->Open();
    EXPECT_EQ(Db->PageSize(), 8192u);
    EXPECT_EQ(Db->PageCountInExtent(), 16u);
    EXPECT_EQ(Db->MaxConnections(), 20u);
    Db->Close();
    EXPECT_EQ(Contents(*Db), Before);
}

TEST_F(Rebuild, TheWaitWindowOnlyWithoutHandlersAndOutsideSilentMode) {
    struct Case {
        const char* Name;
        bool Silent;
        bool AssignBefore;
        int32_t ViewsMade;
    };
    const Case cases[] = {
        {"default", false, false, 1},
        {"silent mode", true, false, 0},
        {"BeforeCompact assigned", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto hooks = std::make_unique<ui::TScriptedUiHooks>();
        auto* script = hooks.get();
        ui::TScopedUiHooks installed(std::move(hooks));
        Db->SetSilentMode(c.Silent);
        int32_t befores = 0, afters = 0;
        Db->BeforeCompact = nullptr;
        if (c.AssignBefore) Db->BeforeCompact = [&](TVOZDatabase&) { ++befores; };
        Db->AfterCompact = [&](TVOZDatabase&) { ++afters; };
        EXPECT_TRUE(Db->CompactDatabase());
        EXPECT_EQ(script->WaitViewsMade, c.ViewsMade);
        if (c.ViewsMade) {
            EXPECT_EQ(script->WaitEvents.front(), "message:Compacting Database...");
        }
        EXPECT_EQ(befores, c.AssignBefore ? 1 : 0);
        EXPECT_EQ(afters, 1);
        EXPECT_EQ(Db->frmWait(), nullptr);
        EXPECT_EQ(Db->SilentMode(), c.Silent);
        // No dialog of any kind.
        EXPECT_TRUE(script->Boxes.empty());
    }
    Db->SetSilentMode(true);
    EXPECT_EQ(Contents(*Db), Before);
}

TEST_F(Rebuild, TheRepairsWaitWindowShowsAtOnceAndItsAbortLeavesTheFile) {
    auto hooks = std::make_unique<ui::TScriptedUiHooks>();
    auto* script = hooks.get();
    hooks->AbortAtPercent = 0;
    ui::TScopedUiHooks installed(std::move(hooks));
    Db->SetSilentMode(false);
    const std::string log = Db->RepairDatabase();
    Db->SetSilentMode(true);
    ASSERT_GE(script->WaitEvents.size(), 2u);
    EXPECT_EQ(script->WaitEvents[0], "message:Repairing Database...");
    EXPECT_EQ(script->WaitEvents[1], "show");
    EXPECT_NE(log.find("Terminated by User."), std::string::npos) << log;
    // The repair was stopped: the file is the old one, and the backup made
    // for it stays, as the log says.
    EXPECT_NE(log.find("kept as '" + Path + ".bak'"), std::string::npos) << log;
    EXPECT_EQ(Bytes(Path + ".bak"), OriginalBytes);
    EXPECT_FALSE(Exists(Path + ".tmp"));
    EXPECT_EQ(Contents(*Db), Before);
}

// The program never installs a repair: the components' start-up did.
TEST_F(Rebuild, AnUncleanFileIsRepairedAtOpenByTheRebuild) {
    {
        // The header's write state: a commit that never finished.
        std::FILE* f = std::fopen(Path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        const uint8_t started = 1;
        std::fseek(f, 42, SEEK_SET);
        std::fwrite(&started, 1, 1, f);
        std::fclose(f);
    }
    auto hooks = std::make_unique<ui::TScriptedUiHooks>();
    auto* script = hooks.get();
    ui::TScopedUiHooks installed(std::move(hooks));
    Db->SetSilentMode(false);
    Db->OnRepairProgress = [](TVOZDatabase&, int32_t, bool&) {};
    int32_t asked = 0;
    Db->OnNeedRepair = [&](TVOZDatabase&, bool& DoRepair) {
        ++asked;
        DoRepair = true;
    };
    Db->Open();
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(Db->Connected());
    EXPECT_FALSE(Db->Handle()->RepairNeeded());
    EXPECT_FALSE(Db->NoRequestAutoRepair());
    EXPECT_TRUE(script->Boxes.empty()) << script->Boxes[0].Text;
    Db->Close();
    Db->SetSilentMode(true);
    EXPECT_EQ(Contents(*Db), Before);
    EXPECT_FALSE(Exists(Path + ".tmp"));
    // Nothing went wrong, so no backup stays.
    EXPECT_FALSE(Exists(Path + ".bak"));
}

}  // namespace
}  // namespace voz_rebuild_test
