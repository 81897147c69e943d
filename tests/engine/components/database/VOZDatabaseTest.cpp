/*
 * Tests the database component against a password-protected file made fresh for each test: wrong
 * passwords and the OnPassword and dialog retries, the file's read-only attribute, error texts,
 * shared engine sessions, delete and rename, table lists, and a second process's read-only open.
 * The fixture creates the file through one component, and Prepare points further components at it
 * in silent mode. PokeHeader edits header bytes directly, so an open can meet a file marked
 * unclean or in an old format. RepairAtOpenTest swaps out the process-wide repair hook for
 * scripted rebuilds and puts the installed one back afterwards. The last tests use fake data sets
 * that record the order in which Close disconnects and forgets them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/session/VOZSession.h"
#include "engine/storage/VOZLocalEngine.h"
#include "platform/db/DBError.h"
#include "platform/ui/hooks/ScriptedUiHooks.h"
#include "tests/engine/storage/TempDir.h"
#include "tests/support/EngineErrors.h"

namespace voz {
namespace {

// Runs f and returns the message of the db::EDatabaseError it throws, or an empty string when f
// returns normally; any other exception passes through to the test unchanged.
template <class F>
std::string DatabaseErrorOf(F&& f) {
    try {
        f();
    } catch (const db::EDatabaseError& e) {
        return e.Message();
    }
    return "";
}

// A database file made through a component, with a password.
class DatabaseFileTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, so every test can count on a file at Path that
    // opens with the password abcde.
    void SetUp() override {
        Path = Dir.Path("data.vdb");
        TVOZDatabase Maker;
        Maker.SetDatabaseName("Maker");
        Maker.SetDatabaseFileName(Path);
        Maker.SetPassword("abcde");
        Maker.CreateDatabase();
        ASSERT_TRUE(Maker.Exists());
    }

    // A component of name Name on the file, silent, with the password given.
    void Prepare(TVOZDatabase& Database, const std::string& Password, const std::string& Name = "Data") {
        Database.SetDatabaseName(Name);
        Database.SetDatabaseFileName(Path);
        Database.SetPassword(Password);
        // Silent, so a wrong password fails at once instead of asking through the UI hooks; tests
        // that want the question turn silent mode off after calling Prepare.
        Database.SetSilentMode(true);
    }

    // Sets a byte of the file's header (offsets of the file head).
    void PokeHeader(long Offset, const void* Bytes, size_t Size) {
        // Mode r+b updates the existing file without truncating it, so only the Size bytes at
        // Offset change.
        std::FILE* F = std::fopen(Path.c_str(), "r+b");
        ASSERT_NE(F, nullptr);
        std::fseek(F, Offset, SEEK_SET);
        std::fwrite(Bytes, 1, Size, F);
        std::fclose(F);
    }
    void MarkUnclean() {
        // Setting offset 42 to 1 is what the repair tests rely on for the open to report that the
        // file was not correctly closed last time.
        const uint8_t Started = 1;
        PokeHeader(42, &Started, 1);
    }

    voztest::TempFolder Dir;
    std::string Path;
};

TEST_F(DatabaseFileTest, WrongPasswordRaises30445SilentlyAndStaysClosed) {
    ui::TScopedUiHooks Hooks(std::make_unique<ui::TScriptedUiHooks>());
    // UiHooks() returns the hooks that Hooks installed for this scope, so the downcast reaches the
    // scripted hooks and their records.
    auto& Script = static_cast<ui::TScriptedUiHooks&>(ui::UiHooks());
    TVOZDatabase Database;
    Prepare(Database, "x");
    voz_test::ExpectError([&] { Database.Open(); }, 30445,
                          "Cannot open database - incorrect password - Native error: 30445");
    EXPECT_FALSE(Database.Connected());
    // A failed open leaves no engine session behind, not merely a disconnected one.
    EXPECT_EQ(Database.Handle(), nullptr);
    EXPECT_TRUE(Script.PasswordNames.empty()) << "silent mode asks nothing";
    EXPECT_TRUE(Script.Boxes.empty());
}

TEST_F(DatabaseFileTest, OnPasswordThatSetsThePasswordIsCalledOnceAndTheOpenSucceeds) {
    TVOZDatabase Database;
    Prepare(Database, "x");
    int Calls = 0;
    // Runs once, after the open with x fails; setting the right password and Continue to true
    // makes the component try again, and that try succeeds, so there is no second call.
    Database.OnPassword = [&](TVOZDatabase& Sender, bool& Continue) {
        ++Calls;
        EXPECT_FALSE(Continue) << "Continue comes preset to false";
        Sender.SetPassword("abcde");
        Continue = true;
    };
    Database.Open();
    EXPECT_EQ(Calls, 1);
    EXPECT_TRUE(Database.Connected());
    EXPECT_FALSE(Database.ReadOnly());
    Database.Close();
    EXPECT_FALSE(Database.Connected());
}

// The open takes the file's read-only attribute from the one look that
// finds the file there; the engine session keeps no look once connected,
// and a second try after the password question looks at the file again.
TEST_F(DatabaseFileTest, TheReadOnlyAttributeIsTheFilesAtEveryOpenAndTry) {
    struct Case {
        const char* Name;
        mode_t Mode;
        // The mode the password question leaves the file with; 0: no
        // question (the right password from the start).
        mode_t ModeAtQuestion;
        bool ReadOnly;
    };
    // Third case traced: the file starts at 0644 and the password is x; OnPassword chmods it to
    // 0444 before the second try, and because that try looks at the file again, the open is
    // read-only.
    const Case Cases[] = {
        {"writable", 0644, 0, false},
        {"no write permission", 0444, 0, true},
        {"made read-only while the user is asked", 0644, 0444, true},
        {"made writable while the user is asked", 0444, 0644, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        ASSERT_EQ(chmod(Path.c_str(), C.Mode), 0);
        TVOZDatabase Database;
        // A nonzero ModeAtQuestion picks the wrong password so that OnPassword runs; with 0 the
        // handler is never called, so its chmod to mode 0 never happens.
        Prepare(Database, C.ModeAtQuestion ? "x" : "abcde");
        Database.OnPassword = [&](TVOZDatabase& Sender, bool& Continue) {
            ASSERT_EQ(chmod(Path.c_str(), C.ModeAtQuestion), 0);
            Sender.SetPassword("abcde");
            Continue = true;
        };
        Database.Open();
        ASSERT_TRUE(Database.Connected());
        EXPECT_EQ(Database.ReadOnly(), C.ReadOnly);
        EXPECT_EQ(Database.Handle()->ConnectLook(), nullptr);
        Database.Close();
    }
    // Leaves the file writable whatever mode the cases ended on.
    ASSERT_EQ(chmod(Path.c_str(), 0644), 0);
}

TEST_F(DatabaseFileTest, OnPasswordThatGivesUpEndsWith30445) {
    TVOZDatabase Database;
    Prepare(Database, "x");
    int Calls = 0;
    // Calls 1 and 2 keep Continue true and call 3 sets it false, so the open tries x, then still
    // wrong 1, then still wrong 2, and gives up; the password set on call 3 is never tried.
    Database.OnPassword = [&](TVOZDatabase& Sender, bool& Continue) {
        Sender.SetPassword("still wrong " + std::to_string(++Calls));
        Continue = Calls < 3;
    };
    EXPECT_EQ(voz_test::NativeErrorOf([&] { Database.Open(); }), 30445);
    EXPECT_EQ(Calls, 3);
    EXPECT_FALSE(Database.Connected());
}

TEST_F(DatabaseFileTest, PasswordDialogIsAskedUntilItIsRightOrCancelled) {
    struct {
        // Each entry is what the dialog returns in turn, and nullopt stands for cancelling it.
        // Asked counts the questions: with {nope, abcde} the open fails with x, asks, fails with
        // nope, asks again and opens, so 2.
        std::vector<std::optional<std::string>> Typed;
        bool Opens;
        size_t Asked;
    } const Cases[] = {
        {{"abcde"}, true, 1},
        {{"nope", "abcde"}, true, 2},
        {{"nope", std::nullopt}, false, 2},
        {{}, false, 1},
    };
    for (const auto& c : Cases) {
        auto Owned = std::make_unique<ui::TScriptedUiHooks>();
        ui::TScriptedUiHooks& Script = *Owned;
        // Script still refers to the same hooks object after Owned is moved into Hooks, so the
        // answers queued here are the ones the dialog returns.
        for (const auto& t : c.Typed) Script.Passwords.push_back(t);
        ui::TScopedUiHooks Hooks(std::move(Owned));
        TVOZDatabase Database;
        Prepare(Database, "x");
        // Prepare turned silent mode on; turning it off lets each failed try ask through the
        // hooks.
        Database.SetSilentMode(false);
        if (c.Opens) {
            Database.Open();
            EXPECT_TRUE(Database.Connected());
            EXPECT_EQ(Database.Password(), "abcde");
        } else {
            EXPECT_EQ(voz_test::NativeErrorOf([&] { Database.Open(); }), 30445);
            EXPECT_FALSE(Database.Connected());
        }
        EXPECT_EQ(Script.PasswordNames.size(), c.Asked);
        for (const auto& Name : Script.PasswordNames) EXPECT_EQ(Name, "");
    }
}

TEST_F(DatabaseFileTest, MissingFileIsADatabaseErrorNamingIt) {
    TVOZDatabase Database;
    Prepare(Database, "abcde");
    Database.SetDatabaseFileName(Dir.Path("none.vdb"));
    EXPECT_EQ(DatabaseErrorOf([&] { Database.Open(); }),
              "Database file '" + Dir.Path("none.vdb") + "' does not exist");
    EXPECT_FALSE(Database.Connected());
}

// The checks are ordered to reach each state in turn: unnamed, closed, a duplicate name, open, in
// a transaction, and after the rollback.
TEST_F(DatabaseFileTest, ComponentChecksAndTheirTexts) {
    TVOZDatabase Unnamed;
    EXPECT_EQ(DatabaseErrorOf([&] { Unnamed.Open(); }), "Database name missing");
    TVOZDatabase Database;
    Prepare(Database, "abcde");
    EXPECT_EQ(DatabaseErrorOf([&] { Database.FlushBuffers(); }),
              "Cannot perform this operation on a closed database");
    EXPECT_EQ(DatabaseErrorOf([&] { Database.StartTransaction(); }),
              "Cannot perform this operation on a closed database");
    TVOZDatabase Second;
    // Database is named Data, so the lowercase data still clashes with it; the message echoes the
    // name that was asked for.
    EXPECT_EQ(DatabaseErrorOf([&] { Second.SetDatabaseName("data"); }), "Duplicate database name 'data'");
    Database.Open();
    EXPECT_EQ(DatabaseErrorOf([&] { Database.SetDatabaseName("Other"); }),
              "Cannot perform this operation on an open database");
    EXPECT_EQ(DatabaseErrorOf([&] { Database.DeleteDatabase(); }),
              "Cannot perform this operation on an open database");
    Database.StartTransaction();
    EXPECT_TRUE(Database.InTransaction());
    EXPECT_EQ(DatabaseErrorOf([&] { Database.StartTransaction(); }), "Database is already within a transaction");
    Database.Rollback();
    EXPECT_FALSE(Database.InTransaction());
    // A commit after the rollback reaches the engine and comes back as native error 20229, unlike
    // the component's own texts above, which carry no native number.
    voz_test::ExpectError([&] { Database.Commit(); }, 20229,
                          "Database is not within a transaction. Cannot perform operation - Native error: 20229");
}

TEST_F(DatabaseFileTest, SharedEngineSessionLivesUntilItsLastComponentCloses) {
    TVOZComponentOwner Form;
    TVOZDatabase* First = Form.Make<TVOZDatabase>();
    TVOZDatabase* Second = Form.Make<TVOZDatabase>();
    Prepare(*First, "abcde");
    // Both components are shared before Second takes the name that First already holds.
    First->SetHandleShared(true);
    Second->SetHandleShared(true);
    Prepare(*Second, "abcde");  // the same name is allowed between shared components
    First->Open();
    Second->Open();
    ASSERT_EQ(First->Handle(), Second->Handle());
    TVOZLocalSession* Engine = Second->Handle();
    // The session is found under DATA although both components are named Data, matching the
    // case-blind name check in the test above.
    EXPECT_EQ(VOZDefaultSession()->FindDatabaseHandle("DATA"), Engine);

    First->Close();
    EXPECT_FALSE(First->Connected());
    ASSERT_TRUE(Second->Connected());
    EXPECT_TRUE(Engine->GetConnected()) << "the first to close must not free the other's engine session";
    std::vector<std::string> Tables;
    // A call that needs the engine session shows it still works for Second, not just that Second
    // reports being connected.
    EXPECT_NO_THROW(Second->GetTablesList(Tables));
    Second->Close();
    // Only the last close takes the session out of the default session's list.
    EXPECT_EQ(VOZDefaultSession()->FindDatabaseHandle("DATA"), nullptr);
}

TEST_F(DatabaseFileTest, DeleteDatabaseReportsAFailedDelete) {
    TVOZDatabase Database;
    Prepare(Database, "abcde");
    Database.DeleteDatabase();
    EXPECT_FALSE(Database.Exists());
    // The first delete removed the file, so this one must throw; rfind at position 0 checks only
    // that the message starts with the fixed text and the path.
    const std::string Message = DatabaseErrorOf([&] { Database.DeleteDatabase(); });
    EXPECT_EQ(Message.rfind("Cannot delete database file '" + Path + "'", 0), 0u) << Message;
}

TEST_F(DatabaseFileTest, RenameDatabaseTakesTheNewNameOnlyWhenTheFileMoved) {
    TVOZDatabase Database;
    Prepare(Database, "abcde");
    const std::string Moved = Dir.Path("moved.vdb");
    Database.RenameDatabase(Moved);
    EXPECT_EQ(Database.DatabaseFileName(), Moved);
    EXPECT_TRUE(Database.Exists());
    // A target in a folder that does not exist fails, and the component keeps the name it had.
    EXPECT_FALSE(DatabaseErrorOf([&] { Database.RenameDatabase(Dir.Path("no/such/dir.vdb")); }).empty());
    EXPECT_EQ(Database.DatabaseFileName(), Moved);

    // Never over another file, and never while the file is open elsewhere.
    const std::string Other = Dir.Path("other.vdb");
    std::ofstream(Other) << "someone's data";
    // The rename must fail with the system's File exists text, and reading the other file back
    // shows its contents were not touched.
    EXPECT_NE(DatabaseErrorOf([&] { Database.RenameDatabase(Other); }).find("File exists"), std::string::npos);
    std::ifstream In(Other);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(In), {}), "someone's data");
    TVOZDatabase Holder;
    Prepare(Holder, "abcde", "Holder");
    Holder.SetDatabaseFileName(Moved);
    // Holder opens the file under its new name, in this same process, while Database itself stays
    // closed.
    Holder.Open();
    EXPECT_FALSE(DatabaseErrorOf([&] { Database.RenameDatabase(Dir.Path("third.vdb")); }).empty());
    Holder.Close();
    EXPECT_EQ(Database.DatabaseFileName(), Moved);
    EXPECT_TRUE(Database.Exists());
    // With Holder closed, the same rename now goes through.
    Database.RenameDatabase(Dir.Path("third.vdb"));
    EXPECT_TRUE(Database.Exists());
}

TEST_F(DatabaseFileTest, TableListsTellNoSuchTableFromCannotOpen) {
    TVOZDatabase Database;
    Prepare(Database, "abcde");
    std::vector<std::string> Tables{"kept"};
    // On a closed component the list is cleared and filled from a temporary open, after which the
    // component is closed again.
    Database.GetTablesList(Tables);
    EXPECT_TRUE(Tables.empty());
    EXPECT_FALSE(Database.Connected()) << "a closed component is left closed";
    EXPECT_FALSE(Database.TableExists("T"));
    EXPECT_TRUE(Database.Connected()) << "TableExists leaves it connected";
    Database.Close();

    TVOZDatabase Locked;
    Prepare(Locked, "wrong", "Locked");
    Tables = {"kept"};
    // With the wrong password the call throws 30445 and leaves the caller's list as it was, with
    // kept still in it.
    EXPECT_EQ(voz_test::NativeErrorOf([&] { Locked.GetTablesList(Tables); }), 30445);
    EXPECT_EQ(Tables, std::vector<std::string>{"kept"});
    EXPECT_FALSE(Locked.Connected());
    EXPECT_EQ(voz_test::NativeErrorOf([&] { Locked.TableExists("T"); }), 30445)
        << "cannot open is never reported as no such table";
}

TEST_F(DatabaseFileTest, SecondProcessGetsTheSingleUserFileReadOnlyUntilTheFirstEnds) {
    int Ready[2], Quit[2];
    // Ready lets the child tell the parent it holds the file; Quit keeps the child holding the
    // file until the parent has finished its read-only open.
    ASSERT_EQ(pipe(Ready), 0);
    ASSERT_EQ(pipe(Quit), 0);
    const pid_t Child = voztest::ForkOtherProcess();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        // Exit codes: 0 means the child had the file writable and the pipes worked; 3 means it got
        // the file read-only, 4 or 5 a failed pipe write or read, and 2 an exception.
        int rc = 0;
        try {
            TVOZDatabase Holder;
            Prepare(Holder, "abcde", "Holder");
            Holder.Open();
            rc = Holder.ReadOnly() ? 3 : 0;
            char b = 'r';
            if (write(Ready[1], &b, 1) != 1) rc = 4;
            if (read(Quit[0], &b, 1) != 1) rc = 5;
            Holder.Close();
        } catch (...) {
            rc = 2;
        }
        // _exit ends the forked copy without running gtest's or static destructors twice.
        _exit(rc);
    }
    char b = 0;
    // Blocks until the child has the file open, so this open meets the child's lock.
    ASSERT_EQ(read(Ready[0], &b, 1), 1);
    // One component throughout: being given the file read-only once does
    // not make it ask for read-only the next time.
    TVOZDatabase Database;
    Prepare(Database, "abcde");
    Database.Open();
    EXPECT_TRUE(Database.ReadOnly());
    Database.Close();
    // Lets the child close the file and exit; waitpid then makes sure the lock is gone before the
    // next open.
    ASSERT_EQ(write(Quit[1], &b, 1), 1);
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    for (int fd : {Ready[0], Ready[1], Quit[0], Quit[1]}) close(fd);

    Database.Open();
    EXPECT_FALSE(Database.ReadOnly()) << "writable once the first process has ended";
    Database.Close();
    // Asked for read-only, it stays read-only.
    Database.SetReadOnly(true);
    Database.Open();
    EXPECT_TRUE(Database.ReadOnly());
}

// ---- repair and conversion at open ----

class RepairAtOpenTest : public DatabaseFileTest {
protected:
    void SetUp() override {
        DatabaseFileTest::SetUp();
        // SetRepairAtOpen returns the hook it replaces; clearing it keeps the real rebuild away
        // from the test file, and each test installs its own.
        Installed = SetRepairAtOpen(nullptr);
    }
    // The start-up's rebuild comes back for the tests after these.
    void TearDown() override { SetRepairAtOpen(std::move(Installed)); }
    TVOZRepairAtOpen Installed;
};

TEST_F(RepairAtOpenTest, RepairQuestionAnswersAndHandlers) {
    MarkUnclean();
    struct {
        const char* Case;
        bool Silent;
        // In the handler cases no box is shown, so the queued Answer goes unused: the handler that
        // says yes repairs even though the answer is mrNo.
        std::optional<bool> Handler;  // OnNeedRepair's answer, or none
        ui::TModalResult Answer;
        int Repairs;
        size_t Boxes;
    } const Cases[] = {
        {"silent: nothing asked, nothing done", true, std::nullopt, ui::mrYes, 0, 0},
        {"box answered No", false, std::nullopt, ui::mrNo, 0, 1},
        {"box answered Yes", false, std::nullopt, ui::mrYes, 1, 1},
        {"handler says no", false, false, ui::mrYes, 0, 0},
        {"handler says yes", false, true, ui::mrNo, 1, 0},
    };
    for (const auto& c : Cases) {
        int Repairs = 0;
        // The fake rebuild never clears the unclean mark set before the loop, so every case meets
        // the file unclean again.
        SetRepairAtOpen([&](TVOZDatabase& Database) {
            ++Repairs;
            EXPECT_FALSE(Database.Connected()) << "the rebuild runs on a closed file";
            // The flag is set only around the rebuild; the open leaves it cleared again, as
            // checked below.
            EXPECT_TRUE(Database.NoRequestAutoRepair());
            return std::string();
        });
        auto Owned = std::make_unique<ui::TScriptedUiHooks>();
        ui::TScriptedUiHooks& Script = *Owned;
        Script.Answers.push_back(c.Answer);
        ui::TScopedUiHooks Hooks(std::move(Owned));
        TVOZDatabase Database;
        Prepare(Database, "abcde");
        Database.SetSilentMode(c.Silent);
        if (c.Handler) Database.OnNeedRepair = [&](TVOZDatabase&, bool& DoRepair) { DoRepair = *c.Handler; };
        Database.Open();
        EXPECT_TRUE(Database.Connected()) << c.Case;
        EXPECT_FALSE(Database.NoRequestAutoRepair()) << c.Case;
        EXPECT_EQ(Repairs, c.Repairs) << c.Case;
        ASSERT_EQ(Script.Boxes.size(), c.Boxes) << c.Case;
        if (c.Boxes) {
            EXPECT_EQ(Script.Boxes[0].Text,
                      "Database file was not correctly closed last time. Do you want to repair it?");
            EXPECT_EQ(Script.Boxes[0].Buttons, ui::mbYes | ui::mbNo);
        }
    }
}

TEST_F(RepairAtOpenTest, FailedRepairKeepsItsCauseInside20238AndLeavesTheComponentClosed) {
    MarkUnclean();
    // The rebuild's exception, 20237, comes back wrapped in 20238; the prefix check and the search
    // for the inner text show that both are kept.
    SetRepairAtOpen([](TVOZDatabase&) -> std::string {
        throw EVOZException(20237, "Invalid database format");
    });
    auto Owned = std::make_unique<ui::TScriptedUiHooks>();
    Owned->Answers.push_back(ui::mrYes);
    ui::TScopedUiHooks Hooks(std::move(Owned));
    TVOZDatabase Database;
    Prepare(Database, "abcde");
    Database.SetSilentMode(false);
    std::string Message;
    EXPECT_EQ(voz_test::NativeErrorOf([&] { Database.Open(); }, &Message), 20238);
    EXPECT_EQ(Message.rfind("Cannot convert database to the new format.", 0), 0u) << Message;
    EXPECT_NE(Message.find("Invalid database format - Native error: 20237"), std::string::npos) << Message;
    EXPECT_FALSE(Database.Connected());
    EXPECT_FALSE(Database.NoRequestAutoRepair());
}

TEST_F(RepairAtOpenTest, OldFormatIsConvertedAfterANoticeWithoutAsking) {
    const double Old = 2.5;
    // The double 2.5 written at offset 18 is what makes the open treat the file as old format.
    PokeHeader(18, &Old, sizeof Old);
    int Repairs = 0;
    SetRepairAtOpen([&](TVOZDatabase&) {
        ++Repairs;
        return std::string("1 table rebuilt\r\n");
    });
    auto Owned = std::make_unique<ui::TScriptedUiHooks>();
    ui::TScriptedUiHooks& Script = *Owned;
    ui::TScopedUiHooks Hooks(std::move(Owned));
    TVOZDatabase Database;
    Prepare(Database, "abcde");
    Database.SetSilentMode(false);
    int Asked = 0;
    // Counts calls only: a conversion must not ask, so this stays 0.
    Database.OnNeedRepair = [&](TVOZDatabase&, bool&) { ++Asked; };
    // The fake rebuild leaves the file old, so the open still sees it as
    // such; what matters is what was shown and done.
    EXPECT_NO_THROW(Database.Open());
    EXPECT_EQ(Asked, 0) << "a conversion is not asked for";
    EXPECT_EQ(Repairs, 1);
    // An information notice comes before the rebuild, then a warning that shows the text the
    // rebuild returned.
    ASSERT_EQ(Script.Boxes.size(), 2u);
    EXPECT_EQ(Script.Boxes[0].Type, ui::mtInformation);
    EXPECT_EQ(Script.Boxes[0].Text.rfind("Database file you are opening is of old format.", 0), 0u);
    EXPECT_EQ(Script.Boxes[1].Type, ui::mtWarning);
    EXPECT_EQ(Script.Boxes[1].Text, "1 table rebuilt\r\n");
}

// ---- the process-wide databases and the version ----

TEST(DatabaseComponent, MemoryAndTempNeedNoFileOnlyWhenTemporary) {
    TVOZDatabase Memory;
    Memory.SetDatabaseName("MEMORY");
    // Named MEMORY but not temporary, the component still needs a file, and its empty file name
    // appears in the message.
    EXPECT_EQ(DatabaseErrorOf([&] { Memory.Open(); }).rfind("Database file '' does not exist", 0), 0u)
        << "a component that is not temporary needs its file whatever its name";
    // Once temporary, the same component opens without any file, but the MEMORY database refuses
    // transactions with native error 10445.
    Memory.SetTemporary(true);
    Memory.Open();
    EXPECT_TRUE(Memory.Connected());
    voz_test::ExpectError([&] { Memory.StartTransaction(); }, 10445,
                          "Transactions are not supported by the MEMORY database - Native error: 10445");
}

// Makes the numeric conventions of a locale with a decimal comma current
// (compiled into Dir when the system has none installed); false when none
// can be had.
bool UseDecimalCommaLocale(const voztest::TempFolder& Dir) {
    auto HasComma = [] { return std::strcmp(std::localeconv()->decimal_point, ",") == 0; };
    // Tries locales already installed first; the first one whose decimal point is a comma is kept.
    for (const char* Name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
        if (std::setlocale(LC_NUMERIC, Name) && HasComma()) return true;
    const std::string Command =
        "localedef -i de_DE -f UTF-8 '" + Dir.Path("de_DE.UTF-8") + "' >/dev/null 2>&1";
    // localedef compiles de_DE into Dir; any failure to build it ends the attempt with false.
    if (std::system(Command.c_str()) != 0) return false;
    setenv("LOCPATH", Dir.Path("").c_str(), 1);
    const bool Made = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && HasComma();
    // The locale already loaded stays current after LOCPATH is removed, so the variable is set
    // only while loading.
    unsetenv("LOCPATH");
    return Made;
}

TEST(DatabaseComponent, CurrentVersionIgnoresTheLocalesDecimalSeparator) {
    voztest::TempFolder Dir;
    // Copied into a string, because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string Saved = std::setlocale(LC_NUMERIC, nullptr);
    const bool Comma = UseDecimalCommaLocale(Dir);
    TVOZDatabase Database;
    const std::string Version = Database.CurrentVersion();
    // Restored before the checks, so a failed expectation does not leave the comma locale in place
    // for later tests.
    std::setlocale(LC_NUMERIC, Saved.c_str());
    EXPECT_EQ(Version, "7.50 ");
    // The version is checked under whatever locale was had; the skip only marks that a decimal
    // comma could not be tested.
    if (!Comma) GTEST_SKIP() << "no locale with a decimal comma could be had";
}

}  // namespace
}  // namespace voz

namespace voz {
namespace {

// A data set as the database sees it: Disconnect gives its use flags back
// (or, for one whose open failed half-way, keeps one), and it records what
// happened to it.
class FakeDataSet : public TVOZDatabaseDataSet {
public:
    FakeDataSet(TVOZDatabase& Database, std::vector<std::string>& Log, std::string Name, bool Query = false,
                bool KeepsFlag = false, bool Fails = false)
        : FDatabase(&Database), FLog(Log), FName(std::move(Name)), FQuery(Query), FKeepsFlag(KeepsFlag),
          FFails(Fails) {
        // Registers itself with the database at construction, so Close meets it without any other
        // setup.
        Database.AddDataSet(this);
    }
    void Disconnect() override {
        FLog.push_back("disconnect " + FName);
        if (FFails) throw std::runtime_error("cannot close " + FName);
        // A data set that keeps its flag, or whose database has been forgotten, does not remove
        // itself; Close then has to deal with it.
        if (!FKeepsFlag && FDatabase) FDatabase->RemoveDataSet(this);
    }
    void ForgetDatabase() override {
        FLog.push_back("forget " + FName);
        // After this, a later Disconnect no longer calls back into the database.
        FDatabase = nullptr;
    }
    bool IsQuery() const override { return FQuery; }

private:
    TVOZDatabase* FDatabase;
    std::vector<std::string>& FLog;
    std::string FName;
    bool FQuery, FKeepsFlag, FFails;
};

TEST(DatabaseDataSets, CloseDisconnectsQueriesFirstThenTheRestLastFirst) {
    TVOZDatabase Database;
    Database.SetDatabaseName("MEMORY");
    Database.SetTemporary(true);
    Database.Open();
    std::vector<std::string> Log;
    // Added as A, Q, B, R: the queries Q and R disconnect first, in the order they were added,
    // then B and A last first; each removes itself, so the count ends at 0.
    FakeDataSet A(Database, Log, "A"), Q(Database, Log, "Q", true), B(Database, Log, "B"),
        R(Database, Log, "R", true);
    Database.Close();
    EXPECT_EQ(Log, (std::vector<std::string>{"disconnect Q", "disconnect R", "disconnect B", "disconnect A"}));
    EXPECT_EQ(Database.DataSetCount(), 0);
    EXPECT_FALSE(Database.Connected());
}

TEST(DatabaseDataSets, CloseEndsWhenADataSetKeepsAUseFlagOrFails) {
    TVOZDatabase Database;
    Database.SetDatabaseName("MEMORY");
    Database.SetTemporary(true);
    Database.Open();
    std::vector<std::string> Log;
    // Traced from the log: C disconnects and removes itself; Failing throws, so it is forgotten;
    // Stuck keeps its flag and is forgotten too; A disconnects normally; and only then is
    // Failing's error thrown.
    FakeDataSet A(Database, Log, "A"), Stuck(Database, Log, "Stuck", false, true),
        Failing(Database, Log, "Failing", false, false, true), C(Database, Log, "C");
    EXPECT_THROW(Database.Close(), std::runtime_error) << "the failure is reported once all are let go";
    EXPECT_EQ(Log, (std::vector<std::string>{"disconnect C", "disconnect Failing", "forget Failing",
                                             "disconnect Stuck", "forget Stuck", "disconnect A"}));
    EXPECT_EQ(Database.DataSetCount(), 0);
    EXPECT_FALSE(Database.Connected()) << "the engine session is gone whatever the data sets did";
}

}  // namespace
}  // namespace voz
