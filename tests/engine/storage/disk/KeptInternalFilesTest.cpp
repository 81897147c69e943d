// What the internal files of a database file held as committed is kept
// between opens of the file by this process (VOZKeptInternalFiles.h). An
// open of the same committed state takes it; every way the file's state
// can move (a commit of this process, of another open, of another
// process; a file replaced or overwritten by another database or an older
// copy of itself; a commit rolled back from its journal) makes the next
// open read the file again, and a session sees its own uncommitted change
// of a table's definitions.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../TempDir.h"
#include "DiskDatabaseFixture.h"
#include "TableConnectionFixture.h"
#include "engine/storage/disk/VOZKeptInternalFiles.h"
#include "tests/support/EngineErrors.h"

namespace voz_kept_test {
namespace {

using namespace voz;
using voz_diskdb_test::TestSession;
using voz_tableconn_test::TableConnection;
using voz_test::NativeErrorOf;
using voztest::RunInChild;

std::string ReadBytes(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes Bytes over the file in place: the same inode.
void OverwriteInPlace(const std::string& Path, const std::string& Bytes) {
    std::fstream out(Path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

void AddIndex(TableConnection& C, const std::string& Name) {
    TVOZIndexDefs defs;
    TVOZIndexDef* def = defs.AddCreated();
    def->SetName(Name);
    def->AssignByNames({"NAME", "ID"}, {"ASC", "ASC"}, {"CASE", "CASE"});
    C.table->AddIndex(*def, C.cursor.get());
}

// The definitions of T as the open table has them: fields, then indexes.
std::vector<std::string> DefinitionsOf(TableConnection& C) {
    std::vector<std::string> names;
    const TVOZFieldDefs& fields = C.table->FieldManager()->FieldDefs();
    for (int32_t i = 0; i < fields.GetCount(); ++i) names.push_back("field " + fields.GetDef(i)->Name());
    const TVOZIndexDefs& indexes = C.table->IndexManager()->IndexDefs();
    for (int32_t i = 0; i < indexes.GetCount(); ++i) names.push_back("index " + indexes.GetIndexDef(i)->Name());
    return names;
}

class KeptInternalFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(KeptInternalFiles(), nullptr);
        MakeDatabase(path);
    }

    // A database with table T and a few rows, closed.
    static void MakeDatabase(const std::u16string& Path) {
        TVOZDiskDatabaseData creator;
        creator.SetDatabaseName(Path);
        creator.CreateDatabase();
        TableConnection c(Path, false);
        c.CreateTable();
        c.OpenTable();
        for (int32_t id = 1; id <= 3; ++id) ASSERT_TRUE(c.Insert(id, "row" + std::to_string(id)));
    }

    // One open of the file: T's definitions and rows, the store's hits
    // during the open.
    struct Opened {
        std::vector<std::string> Definitions;
        std::vector<int32_t> Rows;
        uint64_t Hits = 0;
    };
    Opened Open() {
        const uint64_t before = KeptInternalFiles()->Counts().Hits;
        Opened o;
        TableConnection c(path, false);
        EXPECT_TRUE(c.db.SingleUserConnected());
        c.OpenTable();
        o.Definitions = DefinitionsOf(c);
        o.Rows = c.Ids(c.IndexID("PK_T"));
        c.Close();
        o.Hits = KeptInternalFiles()->Counts().Hits - before;
        return o;
    }

    void Change(const std::string& IndexName) {
        TableConnection c(path, false);
        c.OpenTable();
        AddIndex(c, IndexName);
    }

    voztest::TempFolder dir;
    std::u16string path = dir.WidePath("db.voz");
    std::string osPath = dir.Path("db.voz");
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard{sleeper};
};

const std::vector<std::string> kFirst = {"field ID", "field NAME", "index PK_T", "index IX_NAME"};

TEST_F(KeptInternalFilesTest, AnOpenOfTheSameCommittedStateTakesWhatTheLastOneReadAndSeesTheSame) {
    const Opened first = Open();
    EXPECT_EQ(first.Definitions, kFirst);
    const Opened second = Open();
    EXPECT_EQ(second.Definitions, first.Definitions);
    EXPECT_EQ(second.Rows, (std::vector<int32_t>{1, 2, 3}));
    // The directory, the table list, T's definitions and counters, the
    // sessions file and T's locks file.
    EXPECT_GE(second.Hits, 6u);
    EXPECT_LE(KeptInternalFiles()->Bytes(), TVOZKeptInternalFiles::MaxBytes);
}

// A change of T's definitions committed in one way or another, after an
// open filled the store: the next open reads the file again and sees it.
struct CommittedChange {
    const char* Name;
    std::function<void(KeptInternalFilesTest&, TableConnection* Open)> Make;
};

class KeptCommittedChangeTest : public KeptInternalFilesTest,
                                public ::testing::WithParamInterface<CommittedChange> {
public:
    using KeptInternalFilesTest::Change;
    using KeptInternalFilesTest::path;
};

TEST_P(KeptCommittedChangeTest, TheNextOpenReadsTheFileAgainAndSeesTheChange) {
    Open();
    {
        // This open stays open through the change: what it does itself,
        // and what other opens do once it is gone, are both seen.
        TableConnection open(path, false);
        open.OpenTable();
        GetParam().Make(*this, &open);
    }
    const Opened after = Open();
    std::vector<std::string> expected = kFirst;
    expected.push_back("index IX_NEW");
    EXPECT_EQ(after.Definitions, expected);
    EXPECT_EQ(after.Rows, (std::vector<int32_t>{1, 2, 3}));
    // And the state it read is taken from then on.
    const Opened again = Open();
    EXPECT_EQ(again.Definitions, expected);
    EXPECT_GE(again.Hits, 6u);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KeptCommittedChangeTest,
    ::testing::Values(
        CommittedChange{"ThisOpen",
                        [](KeptInternalFilesTest&, TableConnection* open) {
                            AddIndex(*open, "IX_NEW");
                            // Its own later look at T reads the new state.
                            open->CloseTable();
                            open->OpenTable();
                            EXPECT_EQ(DefinitionsOf(*open).back(), "index IX_NEW");
                        }},
        CommittedChange{"AnotherOpenOfThisProcess",
                        [](KeptInternalFilesTest& t, TableConnection* open) {
                            open->Close();
                            static_cast<KeptCommittedChangeTest&>(t).Change("IX_NEW");
                        }},
        CommittedChange{"AnotherProcess",
                        [](KeptInternalFilesTest& t, TableConnection* open) {
                            open->Close();
                            const std::u16string path = static_cast<KeptCommittedChangeTest&>(t).path;
                            EXPECT_EQ(RunInChild([&] {
                                          TableConnection c(path, false);
                                          c.OpenTable();
                                          AddIndex(c, "IX_NEW");
                                          return 0;
                                      }),
                                      0);
                        }}),
    [](const ::testing::TestParamInfo<CommittedChange>& info) { return std::string(info.param.Name); });

// The file at the path holds another committed state than the one kept,
// with the same page numbers for its internal files: never served.
struct Replacement {
    const char* Name;
    // Puts Bytes (a whole database file) where the file is.
    std::function<void(const std::string& Path, const std::string& Bytes, const std::string& Spare)> Put;
    // Whether Bytes come from another database, or from an older copy of
    // this one.
    bool OtherDatabase;
};

class KeptReplacedFileTest : public KeptInternalFilesTest, public ::testing::WithParamInterface<Replacement> {};

TEST_P(KeptReplacedFileTest, AnotherFileOrAnOlderCopyAtThePathIsNeverServedFromTheStore) {
    const Replacement& r = GetParam();
    std::string bytes;
    if (r.OtherDatabase) {
        // A database made the same way, with another index: its internal
        // files start at the same pages.
        const std::u16string other = dir.WidePath("other.voz");
        MakeDatabase(other);
        TableConnection c(other, false);
        c.OpenTable();
        AddIndex(c, "IX_OTHER");
        c.Close();
        bytes = ReadBytes(dir.Path("other.voz"));
    } else {
        bytes = ReadBytes(osPath);
        Change("IX_LATER");
    }
    const Opened kept = Open();
    ASSERT_NE(kept.Definitions.back(), r.OtherDatabase ? "index IX_OTHER" : "index IX_NAME");
    Open();
    r.Put(osPath, bytes, dir.Path("spare.voz"));
    const Opened after = Open();
    std::vector<std::string> expected = kFirst;
    if (r.OtherDatabase) expected.push_back("index IX_OTHER");
    EXPECT_EQ(after.Definitions, expected);
    EXPECT_EQ(after.Rows, (std::vector<int32_t>{1, 2, 3}));
}

const auto kRenameOver = [](const std::string& Path, const std::string& Bytes, const std::string& Spare) {
    std::ofstream(Spare, std::ios::binary).write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    std::filesystem::rename(Spare, Path);
};
const auto kInPlace = [](const std::string& Path, const std::string& Bytes, const std::string&) {
    OverwriteInPlace(Path, Bytes);
};

INSTANTIATE_TEST_SUITE_P(Replacements, KeptReplacedFileTest,
                         ::testing::Values(Replacement{"AnotherDatabaseRenamedOverIt", kRenameOver, true},
                                           Replacement{"AnotherDatabaseCopiedInPlace", kInPlace, true},
                                           Replacement{"AnOlderCopyOfItselfCopiedInPlace", kInPlace, false},
                                           Replacement{"AnOlderCopyOfItselfRenamedOverIt", kRenameOver, false}),
                         [](const ::testing::TestParamInfo<Replacement>& info) { return std::string(info.param.Name); });

TEST_F(KeptInternalFilesTest, ASessionSeesItsOwnUncommittedChangeOfTheDefinitionsAndOthersDoNotKeepIt) {
    Open();
    {
        TableConnection c(path, false);
        c.OpenTable();
        c.session.StartTransaction();
        AddIndex(c, "IX_MINE");
        // The table read again inside the transaction: its definitions as
        // the session changed them.
        c.CloseTable();
        c.OpenTable();
        std::vector<std::string> mine = kFirst;
        mine.push_back("index IX_MINE");
        EXPECT_EQ(DefinitionsOf(c), mine);
        c.session.Rollback();
    }
    // Nothing of the change was kept: the next opens have the committed
    // definitions (the one after the next takes them: the transaction grew
    // the file, which the next open's look at it tells).
    EXPECT_EQ(Open().Definitions, kFirst);
    const Opened after = Open();
    EXPECT_EQ(after.Definitions, kFirst);
    EXPECT_GE(after.Hits, 6u);
}

TEST_F(KeptInternalFilesTest, OpensThatOthersMayWriteBesideNeitherTakeNorFill) {
    Open();
    struct Mode {
        const char* Name;
        bool MultiUser;
        // Another open holds the file's single-user connection: this one
        // is read-only.
        bool Held;
    };
    for (const Mode& mode : {Mode{"multi-user", true, false}, Mode{"read-only beside a holder", false, true}}) {
        SCOPED_TRACE(mode.Name);
        std::optional<TableConnection> holder;
        if (mode.Held) holder.emplace(path, false);
        const auto before = KeptInternalFiles()->Counts();
        {
            TableConnection c(path, mode.MultiUser);
            EXPECT_EQ(c.db.ReadOnly(), mode.Held);
            c.OpenTable();
            EXPECT_EQ(DefinitionsOf(c), kFirst);
        }
        const auto after = KeptInternalFiles()->Counts();
        EXPECT_EQ(after.Takes, before.Takes);
        EXPECT_EQ(after.Fills, before.Fills);
    }
}

TEST_F(KeptInternalFilesTest, ACommitRolledBackFromItsJournalAtTheNextOpenLeavesNothingStale) {
    EXPECT_EQ(Open().Definitions, kFirst);
    // A writer killed after its pages went in place, before its final
    // header: the next open rolls the commit back.
    EXPECT_EQ(RunInChild([&] {
                  TableConnection c(path, false);
                  c.OpenTable();
                  c.db.DiskPageManager()->OnWriteStep = [](TVOZWriteStep s) {
                      if (s == TVOZWriteStep::HeaderFinished) _exit(7);
                  };
                  AddIndex(c, "IX_CUT");
                  return 0;
              }),
              7);
    ASSERT_TRUE(std::filesystem::exists(osPath + "-journal"));
    const Opened after = Open();
    EXPECT_EQ(after.Definitions, kFirst);
    EXPECT_EQ(after.Rows, (std::vector<int32_t>{1, 2, 3}));
    // A change committed after it is seen as any other.
    Change("IX_NEW");
    std::vector<std::string> expected = kFirst;
    expected.push_back("index IX_NEW");
    EXPECT_EQ(Open().Definitions, expected);
}

TEST(KeptInternalFilesPasswordTest, AWrongPasswordIsRefusedAsBeforeAfterTheRightOneFilledTheStore) {
    voztest::TempFolder dir;
    const std::u16string path = dir.WidePath("db.voz");
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard(sleeper);
    const TVOZPassword right("secret", craRijndael_128);
    {
        voz_diskdb_test::TestDatabase creator;
        creator.SetDatabaseName(path);
        creator.SetPassword(right);
        creator.CreateDatabase();
    }
    auto open = [&](const TVOZPassword& Password) {
        auto db = std::make_unique<voz_diskdb_test::TestDatabase>();
        db->SetDatabaseName(path);
        db->SetPassword(Password);
        return db;
    };
    {
        auto db = open(right);
        TestSession s(*db, false);
        s.SetConnected(true);
        db->AddTable(7, "Orders", 20, 21, 22);
        db->Commit(SYSTEM_SESSION_ID, false);
        s.SetConnected(false);
    }
    for (int round = 0; round < 2; ++round) {
        auto db = open(right);
        TestSession s(*db, false);
        s.SetConnected(true);
        std::vector<std::string> names;
        db->GetTablesList(names);
        EXPECT_EQ(names, (std::vector<std::string>{"Orders"}));
        s.SetConnected(false);
    }
    const uint64_t takes = KeptInternalFiles()->Counts().Takes;
    auto wrong = open(TVOZPassword("wrong", craRijndael_128));
    TestSession s(*wrong, false);
    EXPECT_EQ(NativeErrorOf([&] { s.SetConnected(true); }), 30445);
    EXPECT_FALSE(wrong->IsOpened());
    EXPECT_EQ(KeptInternalFiles()->Counts().Takes, takes) << "nothing is asked of the store before the password";
}

// A program's work between two opens of its database touches a handful of
// other files (a copy being made, fresh files written and dropped, the
// files of other open databases): each takes and fills its own few
// internal files, and the database opened again still finds its own.
TEST(KeptInternalFilesStoreTest, AFileStillFindsItsEntriesAfterSevenOtherFilesWereFilled) {
    constexpr int32_t kInternalFiles = 8;
    TVOZKeptInternalFiles store;
    const auto stampOf = [](uint64_t inode, int32_t page) {
        TVOZKeptFileStamp s;
        s.File = {1, inode};
        s.DatabaseId = inode;
        s.State = 1;
        s.CommitId = 1;
        s.PageSize = 4096;
        s.PageType = 9;
        s.StartPageNo = page;
        return s;
    };
    const auto fillFile = [&](uint64_t inode) {
        for (int32_t page = 2; page < 2 + kInternalFiles; ++page) {
            TVOZKeptFile f;
            f.Plain = 600;
            f.Bytes.assign(600, static_cast<uint8_t>(inode));
            store.Fill(stampOf(inode, page), std::move(f));
        }
    };
    fillFile(100);
    for (uint64_t other = 200; other < 207; ++other) fillFile(other);
    for (int32_t page = 2; page < 2 + kInternalFiles; ++page) {
        const std::shared_ptr<const TVOZKeptFile> kept = store.Take(stampOf(100, page));
        ASSERT_NE(kept, nullptr) << page;
        EXPECT_EQ(kept->Bytes, std::vector<uint8_t>(600, 100));
    }
    // One file more than that, and the one used least recently goes.
    fillFile(300);
    fillFile(301);
    EXPECT_EQ(store.Take(stampOf(200, 2)), nullptr);
    EXPECT_NE(store.Take(stampOf(100, 2)), nullptr);
    EXPECT_LE(store.EntryCount(), TVOZKeptInternalFiles::MaxEntries);
}

TEST(KeptInternalFilesStoreTest, TheStoreStaysWithinItsBoundsAndKeepsOneStatePerInternalFile) {
    TVOZKeptInternalFiles store;
    TVOZKeptFileStamp stamp;
    stamp.File = {1, 2};
    stamp.DatabaseId = 3;
    stamp.State = 4;
    stamp.CommitId = 5;
    stamp.PageSize = 4096;
    stamp.PageType = 9;
    // Many internal files of several database files, each a few KB.
    for (int32_t i = 0; i < 400; ++i) {
        TVOZKeptFileStamp s = stamp;
        s.File.Inode = 100 + static_cast<uint64_t>(i % 7);
        s.StartPageNo = i;
        TVOZKeptFile f;
        f.Plain = 3000;
        f.Bytes.assign(3000, static_cast<uint8_t>(i));
        store.Fill(s, std::move(f));
        EXPECT_LE(store.EntryCount(), TVOZKeptInternalFiles::MaxEntries);
        EXPECT_LE(store.Bytes(), TVOZKeptInternalFiles::MaxBytes);
    }
    // The most recent stays; a new state of it takes its place.
    TVOZKeptFileStamp last = stamp;
    last.File.Inode = 100 + 399 % 7;
    last.StartPageNo = 399;
    ASSERT_NE(store.Take(last), nullptr);
    EXPECT_EQ(store.Take(last)->Bytes[0], static_cast<uint8_t>(399));
    const size_t entries = store.EntryCount();
    TVOZKeptFileStamp next = last;
    next.State = 5;
    next.CommitId = 77;
    store.Fill(next, TVOZKeptFile{});
    EXPECT_EQ(store.EntryCount(), entries);
    EXPECT_EQ(store.Take(last), nullptr);
    EXPECT_NE(store.Take(next), nullptr);
    // A field of the stamp that differs is a miss.
    for (auto change : std::vector<std::function<void(TVOZKeptFileStamp&)>>{
             [](TVOZKeptFileStamp& s) { s.File.Device++; }, [](TVOZKeptFileStamp& s) { s.DatabaseId++; },
             [](TVOZKeptFileStamp& s) { s.State++; }, [](TVOZKeptFileStamp& s) { s.CommitId++; },
             [](TVOZKeptFileStamp& s) { s.PageSize *= 2; }, [](TVOZKeptFileStamp& s) { s.PageType++; },
             [](TVOZKeptFileStamp& s) { s.File.Inode++; }, [](TVOZKeptFileStamp& s) { s.FileSize++; },
             [](TVOZKeptFileStamp& s) { s.ModifiedNs++; }, [](TVOZKeptFileStamp& s) { s.ChangedNs++; },
             [](TVOZKeptFileStamp& s) { s.StartPageNo++; }}) {
        TVOZKeptFileStamp other = next;
        change(other);
        EXPECT_EQ(store.Take(other), nullptr);
    }
    // Too large a content is not kept.
    TVOZKeptFile big;
    big.Bytes.assign(TVOZKeptInternalFiles::MaxEntryBytes + 1, 0);
    TVOZKeptFileStamp bigStamp = stamp;
    bigStamp.StartPageNo = 5000;
    store.Fill(bigStamp, std::move(big));
    EXPECT_EQ(store.Take(bigStamp), nullptr);
}

}  // namespace
}  // namespace voz_kept_test
