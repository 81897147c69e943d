// The local session and the list of open databases, over a file database
// that lives in memory.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZExcept.h"
#include "platform/rtl/UTF.h"
#include "tests/engine/storage/TempDir.h"
#include "tests/engine/storage/session/SessionFakes.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::FakeFileDatabase;
using voz_test::FakeFileSession;

namespace {

// Returns the NativeError of a thrown EVOZException, or 0 when f returns normally. Other exception
// types propagate, which is why failures from the fakes are checked with EXPECT_THROW.
int32_t NativeCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const EVOZException& e) {
        return e.NativeError;
    }
    return 0;
}

class LocalSession : public ::testing::Test {
protected:
    // Clears the fake's record of made objects and its create-failure flag, so counts of `made`
    // cover one test only. It also notes the list's size so TearDown can check that every test
    // leaves DBDataList as it found it.
    void SetUp() override {
        FakeFileDatabase::made.clear();
        FakeFileDatabase::nextFailsCreate = false;
        listed = DBDataList().Count();
    }
    void TearDown() override { EXPECT_EQ(DBDataList().Count(), listed) << "an object was left in the list"; }
    std::string File(const std::string& name) {
        const std::string path = dir.Path(name);
        // A one-byte file is written on first use, because FakeFileDatabase::ConnectSession
        // refuses a name with no file behind it. Later calls with the same name reuse that file.
        if (!std::filesystem::exists(path)) std::ofstream(path) << "x";
        return path;
    }

    voztest::TempFolder dir;
    int32_t listed = 0;
};

TEST_F(LocalSession, OneFileByAnyOfItsNamesIsOneOpenDatabase) {
    const std::string full = File("x.db");
    const std::string relative = std::filesystem::relative(full).string();
    const std::string dotted = dir.Path("./sub/../x.db");
    // The sub folder must exist before connecting, since the dotted path passes through it.
    std::filesystem::create_directory(dir.Path("sub"));
    std::filesystem::create_symlink(full, dir.Path("link.db"));
    FakeFileSession a(full), b(relative), c(dotted), d(dir.Path("link.db"));
    for (auto* s : {&a, &b, &c, &d}) s->SetConnected(true);
    EXPECT_EQ(a.DatabaseData(), b.DatabaseData());
    EXPECT_EQ(a.DatabaseData(), c.DatabaseData());
    EXPECT_EQ(a.DatabaseData(), d.DatabaseData());
    // The four spellings (absolute, relative, dotted, symlink) made a single object with four
    // sessions attached.
    EXPECT_EQ(FakeFileDatabase::made.size(), 1u);
    EXPECT_EQ(a.DatabaseData()->SessionCount(), 4);
    for (auto* s : {&a, &b, &c, &d}) s->SetConnected(false);
}

// The session's file name is the system's own text (UTF-8) and names the
// file that is there, Persian yeh and ZWNJ included (the code page would
// turn the yeh into the Arabic one: another file). A name that is no UTF-8
// cannot pass through the storage's UTF-16 name unchanged: it is refused.
TEST_F(LocalSession, TheFileNameIsTheSystemsOwnText) {
    const std::u16string persian = u"\u062A\u0642\u0648\u06CC\u0645\u200C\u0647\u0627 \u06A9\u0627\u0631.db";
    for (const std::u16string& name : {std::u16string(u"plain.db"), persian}) {
        const std::string utf8 = File(rtl::UTF16ToUTF8(name));
        FakeFileSession s(utf8);
        s.SetConnected(true);
        // The object's name is the UTF-16 form of the UTF-8 file name, with no code page
        // conversion in between.
        EXPECT_EQ(s.DatabaseData()->DatabaseName(), rtl::UTF8ToUTF16(utf8));
        s.SetConnected(false);
    }
    FakeFileSession bad(File("\xED\xA0\x80.db"));
    // The refusal carries native code 30364 and leaves the session unconnected.
    EXPECT_EQ(voz_test::NativeErrorOf([&] { bad.SetConnected(true); }), 30364);
    EXPECT_FALSE(bad.GetConnected());
}

TEST_F(LocalSession, NamesThatDifferInLetterCaseAreTwoFiles) {
    // The paths are compared with letter case kept, so "A.db" and "a.db" give two objects.
    FakeFileSession upper(File("A.db")), lower(File("a.db"));
    upper.SetConnected(true);
    lower.SetConnected(true);
    EXPECT_NE(upper.DatabaseData(), lower.DatabaseData());
    upper.SetConnected(false);
    lower.SetConnected(false);
}

TEST_F(LocalSession, SessionNamesSeparateObjectsOfOneFileIgnoringCase) {
    const std::string path = File("s.db");
    // The session name is part of the key and is compared ignoring case: "worker" and "WORKER"
    // share an object, while "other" gets its own.
    FakeFileSession a(path, "worker"), b(path, "WORKER"), c(path, "other");
    for (auto* s : {&a, &b, &c}) s->SetConnected(true);
    EXPECT_EQ(a.DatabaseData(), b.DatabaseData());
    EXPECT_NE(a.DatabaseData(), c.DatabaseData());
    for (auto* s : {&a, &b, &c}) s->SetConnected(false);
}

TEST_F(LocalSession, TheLastSessionFreesTheObjectAndLeavesTheList) {
    FakeFileSession a(File("l.db")), b(File("l.db"));
    a.SetConnected(true);
    b.SetConnected(true);
    TVOZDatabaseData* db = a.DatabaseData();
    a.SetConnected(false);
    EXPECT_FALSE(a.GetConnected());
    EXPECT_TRUE(DBDataList().Contains(db));
    b.SetConnected(false);
    // `db` may already be freed at this point; it is only compared by address, never dereferenced.
    EXPECT_FALSE(DBDataList().Contains(db));
}

TEST_F(LocalSession, AFailedConnectLeavesTheSessionDisconnectedAndNothingListed) {
    FakeFileSession missing(dir.Path("missing.db"));
    EXPECT_THROW(missing.SetConnected(true), std::runtime_error);
    EXPECT_FALSE(missing.GetConnected());
    // The object made for the failed attempt does not stay in the list.
    EXPECT_EQ(DBDataList().Count(), listed);
}

TEST_F(LocalSession, AJoiningSessionTakesTheFilesSettingsOrIsRefusedItsPassword) {
    const std::string path = File("enc.db");
    FakeFileSession first(path);
    *first.GetPassword() = TVOZPassword("secret", craTwofish_256);
    first.SetPageSize(8192);
    first.SetConnected(true);
    auto* db = static_cast<FakeFileDatabase*>(first.DatabaseData());
    // Set after the first connect, so it affects joiners only. GetFileDatabaseSettings copies
    // these settings to a joining session.
    db->settings.Encrypted = true;

    FakeFileSession wrong(path);
    *wrong.GetPassword() = TVOZPassword("guess", craTwofish_256);
    EXPECT_EQ(NativeCode([&] { wrong.SetConnected(true); }), 20298);
    EXPECT_FALSE(wrong.GetConnected());
    // The refused session was attached, then detached again; the count is back to just `first`.
    EXPECT_EQ(db->SessionCount(), 1);  // detached again at once

    FakeFileSession right(path);
    *right.GetPassword() = TVOZPassword("secret", craRijndael_128);
    right.SetPageSize(1024);
    right.SetConnected(true);
    EXPECT_EQ(right.PageSize(), 8192);
    EXPECT_EQ(right.Password().CryptoAlgorithm, craTwofish_256);
    right.SetConnected(false);
    first.SetConnected(false);
}

TEST_F(LocalSession, ADisconnectThatFailsStillDetachesThenReports) {
    FakeFileSession s(File("d.db"));
    s.SetConnected(true);
    // The fake throws only after the base DisconnectSession has run, so the session is already
    // detached when the error arrives. Its open transaction does not survive.
    static_cast<FakeFileDatabase*>(s.DatabaseData())->failDisconnect = true;
    s.StartTransaction();
    EXPECT_THROW(s.SetConnected(false), std::runtime_error);
    EXPECT_FALSE(s.GetConnected());
    EXPECT_FALSE(s.InTransaction());
}

TEST_F(LocalSession, TableListsOfASessionNotConnectedLeaveItNotConnected) {
    const std::string path = File("t.db");
    FakeFileSession holder(path);
    holder.SetConnected(true);
    static_cast<FakeFileDatabase*>(holder.DatabaseData())->tables = {"Orders", "People"};
    // The fake's table list goes away with the object, so the next object made for this file
    // starts with none.
    holder.SetConnected(false);  // the fake's list goes with the object; set it again below

    FakeFileSession s(path);
    EXPECT_FALSE(s.TableExists("people"));  // a new object knows no tables
    EXPECT_FALSE(s.GetConnected());
    std::vector<std::string> list;
    // The fake throws when no session is attached, so this call must attach the session for its
    // duration. It then leaves the session unconnected again, with SessionID 0.
    s.GetTablesList(list);
    EXPECT_FALSE(s.GetConnected());
    EXPECT_EQ(s.SessionID(), 0);

    FakeFileSession other(path);
    other.SetConnected(true);
    static_cast<FakeFileDatabase*>(other.DatabaseData())->tables = {"Orders", "People"};
    // With `other` connected, the temporary attach joins the object that holds the list.
    // Afterwards the count is back to 1.
    EXPECT_TRUE(s.TableExists("people"));
    EXPECT_FALSE(s.GetConnected());
    EXPECT_EQ(other.DatabaseData()->SessionCount(), 1);
    other.SetConnected(false);
}

TEST_F(LocalSession, CreateIsRefusedWhileOpenAndNeverLeavesTheSessionConnected) {
    const std::string path = File("c.db");
    FakeFileSession open(path), creator(path);
    open.SetConnected(true);
    // Creation is refused with 20092 while another session has the file open.
    EXPECT_EQ(NativeCode([&] { creator.CreateDatabase(); }), 20092);
    open.SetConnected(false);

    creator.CreateDatabase();
    // Two objects: one from `open`'s connect and one made for the create.
    ASSERT_EQ(FakeFileDatabase::made.size(), 2u);
    EXPECT_FALSE(creator.GetConnected());

    // This flag is copied into the next object NewFileDatabaseData makes, so only the create that
    // follows fails.
    FakeFileDatabase::nextFailsCreate = true;
    EXPECT_THROW(creator.CreateDatabase(), std::runtime_error);
    EXPECT_FALSE(creator.GetConnected());
}

TEST_F(LocalSession, CommitAndRollbackOutsideATransactionRaise20229) {
    FakeFileSession s(File("tx.db"));
    s.SetConnected(true);
    EXPECT_EQ(NativeCode([&] { s.Commit(false); }), 20229);
    EXPECT_EQ(NativeCode([&] { s.Rollback(); }), 20229);
    s.StartTransaction();
    s.Commit(true);
    EXPECT_FALSE(s.InTransaction());
    EXPECT_EQ(NativeCode([&] { s.Commit(false); }), 20229);
    s.StartTransaction();
    s.Rollback();
    EXPECT_FALSE(s.InTransaction());
    s.SetConnected(false);

    FakeFileSession never(File("tx.db"));
    never.StartTransaction();
    // Never connected, so StartTransaction started nothing and Commit still reports 20229.
    EXPECT_EQ(NativeCode([&] { never.Commit(false); }), 20229);  // no database, no transaction
}

TEST_F(LocalSession, ProcessDatabasesAreNamedExactlyAndStayListed) {
    class FakeMemoryDatabase : public TVOZDatabaseData {
    public:
        TVOZTableData* CreateTableData(TVOZCursor*) override { return nullptr; }
        int32_t GetNewObjectId() override { return 1; }
    };
    // The runtime's own "MEMORY" when the memory engine put one in at
    // start, else a stand-in that stays listed for the process's life.
    TVOZDatabaseData* memory = DBDataList().FindProcessDatabase("MEMORY");
    // If nothing named "MEMORY" is listed yet, a fake is added. It stays for the rest of the
    // process, so `listed` is raised to keep TearDown's check true.
    if (!memory) {
        auto owned = std::make_unique<FakeMemoryDatabase>();
        owned->SetDatabaseName(u"MEMORY");
        memory = DBDataList().AddProcessDatabase(std::move(owned));
        ++listed;
    }

    FakeFileSession s("");
    s.SetDatabaseName("MEMORY");
    EXPECT_TRUE(s.IsProcessDatabaseName());
    s.SetConnected(true);
    EXPECT_EQ(s.DatabaseData(), memory);
    // The name match for process databases is exact: "MEMORY" reaches the process database, while
    // "memory" below is treated as a file. Creation is refused with 20092, the same code as for a
    // file open elsewhere.
    EXPECT_EQ(NativeCode([&] { s.CreateDatabase(); }), 20092);
    s.SetConnected(false);
    EXPECT_FALSE(s.GetConnected());
    EXPECT_TRUE(DBDataList().Contains(memory));

    FakeFileSession lower(File("memory"));
    lower.SetDatabaseName("memory");  // a file's name, not the in-memory database
    EXPECT_FALSE(lower.IsProcessDatabaseName());
    lower.SetConnected(true);
    EXPECT_NE(lower.DatabaseData(), memory);
    lower.SetConnected(false);
}

}  // namespace
