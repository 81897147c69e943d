// Table maintenance through the table component on real, encrypted
// database files: every operation, its refusal inside a transaction, and
// what is left after a failure (nothing half-made, no table lost).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/foundation/VOZExcept.h"
#include "platform/db/DBConsts.h"
#include "platform/ui/hooks/ScriptedUiHooks.h"
#include "tests/engine/components/table/TableFixture.h"

namespace voz_table_test {
namespace {

using voz_local_test::NativeCode;

// An encrypted file with that password, opened by a database component.
std::unique_ptr<TVOZDatabase> NewEncrypted(const std::string& Path, const std::string& Name,
                                           const std::string& Password) {
    // The file is created with the password, and the component gets the same one so that its Open
    // can read it. In CopyTable, a wrong password for a target file fails with the open's own
    // error (30445).
    voz_local_test::DatabaseSettings settings;
    settings.Password = Password;
    voz_local_test::CreateDatabaseFile(Path, settings);
    auto db = std::make_unique<TVOZDatabase>();
    db->SetDatabaseName(Name);
    db->SetDatabaseFileName(Path);
    db->SetPassword(Password);
    // Silent mode keeps the component from showing a wait window. The wait-window tests turn it
    // off and then back on.
    db->SetSilentMode(true);
    db->Open();
    return db;
}

// Rows compare field by field through the defaulted ==, so EXPECT_EQ on vectors of rows checks
// every ID and name in order.
struct Row {
    int32_t Id;
    std::string Name;
    bool operator==(const Row&) const = default;
};

class Maintenance : public ::testing::Test {
protected:
    // Each test starts from a new encrypted file in its own temporary folder, holding table T with
    // three rows and two indexes. Tests never see each other's changes.
    void SetUp() override {
        db = NewEncrypted(dir.Path("a.vdb"), "D", "alpha");
        // "D" is the name NewEncrypted gave the database component.
        t = TableOn("D", "T");
        // The framework's definitions: the first form of create.
        t->FieldDefs().Add("ID", db::ftInteger, 0, true);
        // NAME has size 20 and ID has size 0. A text column needs a size: a restructure that adds
        // a text column with size 0 cannot create the table.
        t->FieldDefs().Add("NAME", db::ftString, 20, false);
        t->IndexDefs().Add("PK_T", "ID", db::ixPrimary);
        // Options 0 means neither primary nor unique, so Indexes shows this one as "IX_NAME:NAME"
        // with no flag.
        t->IndexDefs().Add("IX_NAME", "NAME", 0);
        // Only the framework FieldDefs and IndexDefs are filled here. The second test creates from
        // advanced definitions instead.
        t->CreateTable();
        Fill(*t, {{1, "one"}, {2, "two"}, {3, "three"}});
    }

    // Fill opens the table itself and closes it at the end, so it expects a closed table and
    // leaves one.
    static void Fill(TVOZTable& Table, const std::vector<Row>& Rows) {
        Table.Open();
        for (const Row& r : Rows) {
            Table.Append();
            Table.FieldByName("ID").SetAsInteger(r.Id);
            Table.FieldByName("NAME").SetAsString(r.Name);
            Table.Post();
        }
        Table.Close();
    }

    // The rows in ID order (through the primary index).
    static std::vector<Row> Rows(TVOZTable& Table, const std::string& NameField = "NAME") {
        // Closing and clearing the index name drops any index an earlier step selected before the
        // table reopens.
        Table.Close();
        Table.SetIndexName("");
        Table.Open();
        std::vector<Row> rows;
        for (Table.First(); !Table.Eof(); Table.Next()) {
            db::TField* name = Table.FindField(NameField);
            rows.push_back({Table.FieldByName("ID").AsInteger(), name ? name->AsString() : "<none>"});
        }
        Table.Close();
        // Sorting by ID makes the result independent of cursor order. Rows read through IX_NAME
        // come as one, three, two and still compare as 1, 2, 3.
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.Id < b.Id; });
        return rows;
    }

    // Sorted so that comparisons don't depend on the order the catalog lists tables in.
    std::vector<std::string> Tables(TVOZDatabase& Db) {
        std::vector<std::string> names;
        Db.GetTablesList(names);
        std::sort(names.begin(), names.end());
        return names;
    }

    // Index names with their primary and unique flags, sorted.
    static std::vector<std::string> Indexes(TVOZTable& Table) {
        // Marking the definitions not updated makes UpdateIndexDefs read them afresh, so the list
        // reflects what the file now holds rather than the component's last copy.
        Table.IndexDefs().SetUpdated(false);
        Table.UpdateIndexDefs();
        std::vector<std::string> out;
        for (int32_t i = 0; i < Table.IndexDefs().Count(); ++i) {
            const db::TIndexDef& d = Table.IndexDefs()[i];
            // For example, PK_T on ID with ixPrimary gives "PK_T:ID:P", and a unique index on NAME
            // gives "UQ_NAME:NAME:U".
            out.push_back(d.Name() + ":" + d.Fields() + ((d.Options() & db::ixPrimary) ? ":P" : "") +
                          ((d.Options() & db::ixUnique) ? ":U" : ""));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Posting a duplicate key must fail: the engine keeps keys unique only
    // through the constraint a primary or unique index brings.
    static bool RefusesDuplicateId(TVOZTable& Table, int32_t Id) {
        // Only ID is set, so the key alone decides whether the post goes through.
        Table.Open();
        Table.Append();
        Table.FieldByName("ID").SetAsInteger(Id);
        bool refused = false;
        try {
            Table.Post();
        } catch (const std::exception&) {
            refused = true;
            // Cancel leaves the insert state of the failed post before the table is closed.
            Table.Cancel();
        }
        Table.Close();
        // True only when Post threw. A post that succeeded returns false and leaves the duplicate
        // row in the table.
        return refused;
    }

    // Three is what SetUp writes, and it is the expected content after every operation that must
    // keep the data.
    const std::vector<Row> Three{{1, "one"}, {2, "two"}, {3, "three"}};
    // Members are destroyed in reverse order, so t and db go before dir and the folder outlives
    // the components using its files.
    voztest::TempFolder dir;
    std::unique_ptr<TVOZDatabase> db;
    std::unique_ptr<TVOZTable> t;
};

TEST_F(Maintenance, CreateFromFrameworkDefinitionsKeepsRowsIndexesAndKeyUniqueness) {
    EXPECT_EQ(Rows(*t), Three);
    // The primary index carries the P flag, and IX_NAME carries no flag.
    EXPECT_EQ(Indexes(*t), (std::vector<std::string>{"IX_NAME:NAME", "PK_T:ID:P"}));
    // ID 2 is already present.
    EXPECT_TRUE(RefusesDuplicateId(*t, 2));
}

TEST_F(Maintenance, CreateFromAdvancedDefinitionsWinsOverTheFrameworksAndBringsUniqueConstraints) {
    // U gets both kinds of definitions. The advanced ones win, so IGNORED never becomes a column
    // and the field list holds exactly ID and NAME.
    auto u = TableOn("D", "U");
    u->FieldDefs().Add("IGNORED", db::ftInteger, 0, false);
    u->AdvFieldDefs().Add("ID", aftInteger, 0, true);
    u->AdvFieldDefs().Add("NAME", aftString, 20, false);
    // The only index is unique, not primary, yet posting a second 7 still fails: the constraint
    // comes from the unique flag.
    u->AdvIndexDefs().Add("UQ_ID", "ID", db::ixUnique);
    u->CreateTable();
    ASSERT_EQ(u->FieldDefs().Count(), 2);
    EXPECT_EQ(u->FieldDefs()[0].Name(), "ID");
    Fill(*u, {{7, "seven"}});
    EXPECT_EQ(Rows(*u), (std::vector<Row>{{7, "seven"}}));
    EXPECT_TRUE(RefusesDuplicateId(*u, 7));
    EXPECT_EQ(Indexes(*u), (std::vector<std::string>{"UQ_ID:ID:U"}));
}

TEST_F(Maintenance, DeleteEmptyRenameAndTheirEngineErrors) {
    // EmptyTable removes the rows but keeps the table, so Fill can write to it again.
    t->EmptyTable();
    EXPECT_TRUE(Rows(*t).empty());
    Fill(*t, {{5, "five"}});
    // OTHER gives the rename an existing table name to collide with.
    auto other = TableOn("D", "OTHER");
    other->FieldDefs().Add("X", db::ftInteger, 0, false);
    other->CreateTable();
    // Renaming onto another table's name and onto the table's own name each raise their own native
    // code.
    EXPECT_EQ(NativeCode([&] { t->RenameTable("OTHER"); }), 30451);
    EXPECT_EQ(NativeCode([&] { t->RenameTable("T"); }), 30452);
    // After a successful rename, the component follows the new name and the rows come with it.
    t->RenameTable("T2");
    EXPECT_EQ(t->TableName(), "T2");
    EXPECT_EQ(Rows(*t), (std::vector<Row>{{5, "five"}}));
    // Only OTHER remains. Deleting or emptying the now missing T2 raises 20132 and 20133.
    t->DeleteTable();
    EXPECT_EQ(Tables(*db), (std::vector<std::string>{"OTHER"}));
    EXPECT_EQ(NativeCode([&] { t->DeleteTable(); }), 20132);
    EXPECT_EQ(NativeCode([&] { t->EmptyTable(); }), 20133);
}

TEST_F(Maintenance, RenameFieldKeepsValuesAndRestoresExclusive) {
    // RenameField leaves the table closed and not exclusive.
    t->RenameField("NAME", "TITLE");
    EXPECT_FALSE(t->Exclusive());
    EXPECT_FALSE(t->Active());
    // Cleared before reading, as after every structure change in these tests, so the next open
    // does not start from the old list that still names NAME.
    t->FieldDefs().Clear();
    EXPECT_EQ(Rows(*t, "TITLE"), Three);
}

// The index definitions name their fields: after the rename the
// component's lists, as they stand without being asked for afresh, name
// the new field, and a restructure right after keeps the index on it.
TEST_F(Maintenance, RenamingAnIndexedFieldRenamesItInTheIndexListsAndARestructureKeepsTheIndex) {
    // Neither list is refreshed before these checks, yet IndexDefs and RestructureIndexDefs both
    // already name TITLE.
    t->RenameField("NAME", "TITLE");
    EXPECT_EQ(t->IndexDefs().Find("IX_NAME").Fields(), "TITLE");
    // ASSERT stops the test before the next line would dereference a null result.
    ASSERT_NE(t->RestructureIndexDefs().Find("IX_NAME"), nullptr);
    EXPECT_EQ(t->RestructureIndexDefs().Find("IX_NAME")->Fields(), "TITLE");

    // EXTRA gives the restructure a change to make, so the table is rebuilt from the renamed index
    // list.
    t->RestructureFieldDefs().Add("EXTRA", aftInteger, 0, false);
    std::string log;
    ASSERT_TRUE(t->RestructureTable(log)) << log;
    EXPECT_EQ(Indexes(*t), (std::vector<std::string>{"IX_NAME:TITLE", "PK_T:ID:P"}));
    t->FieldDefs().Clear();
    // Reading through IX_NAME orders rows by title, one, three, two, rather than by ID. That is
    // only possible if the index was rebuilt on TITLE.
    t->SetIndexName("IX_NAME");
    t->Open();
    std::vector<std::string> titles;
    for (t->First(); !t->Eof(); t->Next()) titles.push_back(t->FieldByName("TITLE").AsString());
    t->Close();
    EXPECT_EQ(titles, (std::vector<std::string>{"one", "three", "two"}));
}

TEST_F(Maintenance, IndexesAddedAndDeletedOnAClosedAndAnOpenTable) {
    // Added while the table is closed.
    t->AddIndex("UQ_NAME", "NAME", db::ixUnique);
    EXPECT_EQ(Indexes(*t), (std::vector<std::string>{"IX_NAME:NAME", "PK_T:ID:P", "UQ_NAME:NAME:U"}));
    // The unique index brought its constraint.
    t->Open();
    // ID 9 is new but the name "one" is taken, so only UQ_NAME can refuse this post.
    t->Append();
    t->FieldByName("ID").SetAsInteger(9);
    t->FieldByName("NAME").SetAsString("one");
    EXPECT_ANY_THROW(t->Post());
    t->Cancel();
    // While open, on the table's own cursor.
    t->DeleteIndex("IX_NAME");
    // Each refusal has its own code: 20022 for an existing index name, 20021 for an unknown one,
    // 20046 for an empty index name and 20047 for empty fields.
    EXPECT_EQ(NativeCode([&] { t->AddIndex("UQ_NAME", "ID", 0); }), 20022);
    EXPECT_EQ(NativeCode([&] { t->DeleteIndex("NOPE"); }), 20021);
    EXPECT_EQ(NativeCode([&] { t->AddIndex("", "ID", 0); }), 20046);
    EXPECT_EQ(NativeCode([&] { t->AddIndex("IX", "", 0); }), 20047);
    t->Close();
    // Read after closing: IX_NAME is gone, and the other two remain.
    EXPECT_EQ(Indexes(*t), (std::vector<std::string>{"PK_T:ID:P", "UQ_NAME:NAME:U"}));
    // This removes the primary index as well, while the three rows stay.
    t->DeleteAllIndexes();
    EXPECT_TRUE(Indexes(*t).empty());
    EXPECT_EQ(Rows(*t), Three);
}

TEST_F(Maintenance, EveryOperationIsRefusedInsideATransactionAndChangesNothing) {
    // A second component on T, used as the import source.
    auto source = TableOn("D", "T");
    struct Case {
        const char* Operation;
        int32_t Code;
        std::function<void()> Run;
    };
    std::string log;
    // Only the CopyTable case uses log and go, passed by reference.
    bool go = true;
    // The message is checked to contain each case's Operation, so every name must be spelled as
    // the component writes it into the message.
    const std::vector<Case> cases = {
        {"AddIndex", 20175, [&] { t->AddIndex("IX2", "NAME", 0); }},
        {"DeleteIndex", 20177, [&] { t->DeleteIndex("IX_NAME"); }},
        {"DeleteAllIndexes", 20178, [&] { t->DeleteAllIndexes(); }},
        {"RenameField", 20179, [&] { t->RenameField("NAME", "TITLE"); }},
        {"RestructureTable", 20180, [&] { t->RestructureTable(); }},
        {"RenameTable", 20181, [&] { t->RenameTable("T9"); }},
        {"CreateTable", 20182, [&] { TableOn("D", "NEW")->CreateTable(); }},
        {"DeleteTable", 20183, [&] { t->DeleteTable(); }},
        {"EmptyTable", 20010, [&] { t->EmptyTable(); }},
        {"CopyTable", 20011, [&] { t->CopyTable("T_COPY", log, go, "", "", false, false, true, 0, 100); }},
        {"ImportTable", 20012,
         [&] {
             // The import needs an open source. TClose closes it even when ImportTable throws, so
             // the source is closed again after the case.
             source->Open();
             struct TClose {
                 TVOZTable& S;
                 ~TClose() { S.Close(); }
             } close{*source};
             TableOn("D", "T_IMP")->ImportTable(*source);
         }},
        {"ExportTable", 20013, [&] { t->ExportTable(*TableOn("D", "T_EXP"), [] {}); }},
    };
    // Each of the twelve cases runs in its own transaction, which is rolled back. Afterwards only
    // T may exist, so none of NEW, T9, T_COPY, T_IMP or T_EXP, and t must be inactive.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Operation);
        db->StartTransaction();
        try {
            c.Run();
            // Reached only when Run returned without throwing.
            ADD_FAILURE() << "not refused";
        } catch (const EVOZException& e) {
            EXPECT_EQ(e.NativeError, c.Code);
            EXPECT_NE(std::string(e.what()).find(std::string("Cannot perform '") + c.Operation +
                                                 "' operation on a database in transaction"),
                      std::string::npos)
                << e.what();
        }
        db->Rollback();
        EXPECT_EQ(Tables(*db), (std::vector<std::string>{"T"}));
        EXPECT_FALSE(t->Active());
    }
    // After all cases, T still has the rows and indexes SetUp made.
    EXPECT_EQ(Rows(*t), Three);
    EXPECT_EQ(Indexes(*t), (std::vector<std::string>{"IX_NAME:NAME", "PK_T:ID:P"}));
}

TEST_F(Maintenance, RestructureRenamesAddsAndDropsColumnsByIdentity) {
    // A third column to drop.
    t->FieldDefs().Update();
    {
        // After FieldDefs().Update() the list holds the current two columns, ID and NAME, so r[1]
        // is NAME.
        auto& r = t->RestructureFieldDefs();
        ASSERT_EQ(r.Count(), 2);
        // Renaming the entry keeps the column's identity, so its values carry over, whereas a new
        // entry starts NULL.
        r[1].SetName("TITLE");  // renamed: keeps its values
        r.Add("EXTRA", aftInteger, 0, false);  // new: NULL everywhere
        // The index must follow the renamed field in the restructure list too.
        t->RestructureIndexDefs().Find("IX_NAME")->SetFields("TITLE");
    }
    std::string log;
    ASSERT_TRUE(t->RestructureTable(log)) << log;
    // A successful restructure writes nothing to the log.
    EXPECT_EQ(log, "");
    EXPECT_EQ(t->TableName(), "T");
    EXPECT_EQ(Tables(*db), (std::vector<std::string>{"T"}));
    t->FieldDefs().Clear();
    EXPECT_EQ(Rows(*t, "TITLE"), Three);
    t->Open();
    for (t->First(); !t->Eof(); t->Next()) EXPECT_TRUE(t->FieldByName("EXTRA").IsNull());
    t->Close();
    // The primary key is still enforced after the rebuild.
    EXPECT_TRUE(RefusesDuplicateId(*t, 1));

    // Dropping a column loses its values and the column.
    t->FieldDefs().Clear();
    // Updated again, the list now holds ID, TITLE and EXTRA.
    t->FieldDefs().Update();
    auto& r = t->RestructureFieldDefs();
    ASSERT_EQ(r.Count(), 3);
    r.DeleteFieldDef("TITLE");
    // Rebuilt with only the primary index, because IX_NAME is on TITLE, which is being dropped.
    t->RestructureIndexDefs().Clear();
    t->RestructureIndexDefs().Add("PK_T", "ID", db::ixPrimary);
    ASSERT_TRUE(t->RestructureTable());
    t->FieldDefs().Clear();
    t->Open();
    EXPECT_EQ(t->FindField("TITLE"), nullptr);
    // Dropping a column keeps all three rows.
    EXPECT_EQ(t->RecordCount(), 3);
    t->Close();
    EXPECT_EQ(Tables(*db), (std::vector<std::string>{"T"}));
}

// A table read row by row without BLOB columns, then given one: every row
// read after shows its own BLOB value, none the cached value of the row
// before.
TEST_F(Maintenance, ABlobColumnAddedToATableReadBeforeShowsEachRowsOwnValue) {
    // Reading the rows first leaves the table with rows already read before the BLOB column
    // exists.
    EXPECT_EQ(Rows(*t), Three);
    t->FieldDefs().Update();
    // NOTE is added as a BLOB column with no value in any row.
    t->RestructureFieldDefs().Add("NOTE", aftBlob, 0, false);
    ASSERT_TRUE(t->RestructureTable());
    t->FieldDefs().Clear();
    t->Open();
    for (t->First(); !t->Eof(); t->Next()) {
        t->Edit();
        // Row 2 is skipped, so its NOTE stays NULL. A value carried over from row 1 would show
        // "note of one" there instead.
        if (t->FieldByName("ID").AsInteger() != 2)
            t->FieldByName("NOTE").SetAsString("note of " + t->FieldByName("NAME").AsString());
        t->Post();
    }
    std::vector<Row> notes;
    for (t->First(); !t->Eof(); t->Next())
        notes.push_back({t->FieldByName("ID").AsInteger(),
                         t->FieldByName("NOTE").IsNull() ? "<null>" : t->FieldByName("NOTE").AsString()});
    t->Close();
    std::sort(notes.begin(), notes.end(), [](const Row& a, const Row& b) { return a.Id < b.Id; });
    EXPECT_EQ(notes, (std::vector<Row>{{1, "note of one"}, {2, "<null>"}, {3, "note of three"}}));
}

TEST_F(Maintenance, RestructureStoppedByItsProgressHandlerLeavesTheOriginal) {
    t->FieldDefs().Update();
    t->RestructureFieldDefs().Add("EXTRA", aftInteger, 0, false);
    int32_t reports = 0;
    // Stops at the first report.
    t->OnRestructureProgress = [&](db::TDataSet&, int32_t, bool& Continue) {
        ++reports;
        Continue = false;
    };
    std::string log;
    // Stopping makes RestructureTable return false. The log then holds the termination line, and T
    // keeps its name, rows and indexes.
    EXPECT_FALSE(t->RestructureTable(log));
    EXPECT_GT(reports, 0);
    EXPECT_NE(log.find("Terminated by User.\r\n"), std::string::npos) << log;
    EXPECT_EQ(t->TableName(), "T");
    EXPECT_EQ(Tables(*db), (std::vector<std::string>{"T"}));
    t->FieldDefs().Clear();
    EXPECT_EQ(Rows(*t), Three);
    EXPECT_EQ(Indexes(*t), (std::vector<std::string>{"IX_NAME:NAME", "PK_T:ID:P"}));
}

TEST_F(Maintenance, RestructureThatCannotCreateIsUndoneAndLogged) {
    t->FieldDefs().Update();
    // Size 0 for a text column makes the create fail.
    t->RestructureFieldDefs().Add("BAD", aftString, 0, false);  // a text column without a size
    std::string log;
    EXPECT_FALSE(t->RestructureTable(log));
    // rfind with position 0 equal to 0 means the log starts with this text.
    EXPECT_EQ(log.rfind("Error restructuring table. Cannot create table due to error: ", 0), 0u) << log;
    // The log line ends in CR LF.
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    EXPECT_EQ(Tables(*db), (std::vector<std::string>{"T"}));
    t->FieldDefs().Clear();
    EXPECT_EQ(Rows(*t), Three);
}

TEST_F(Maintenance, CopyToAnotherEncryptedFileGivesEqualRowsAndIndexesAndRefusesASecondCopy) {
    const std::string other = dir.Path("b.vdb");
    // The component is destroyed right away; only the encrypted file with password "beta" is
    // needed.
    NewEncrypted(other, "B", "beta").reset();
    // Copies T into the other file under the same name, using that file's password.
    t->CopyTable("T", other, "beta");
    // Read back through a component with the other password.
    auto b = std::make_unique<TVOZDatabase>();
    b->SetDatabaseName("B");
    b->SetDatabaseFileName(other);
    b->SetPassword("beta");
    b->SetSilentMode(true);
    b->Open();
    auto copy = TableOn("B", "T");
    EXPECT_EQ(Rows(*copy), Three);
    // The copy has the same index set as the original.
    EXPECT_EQ(Indexes(*copy), Indexes(*t));
    EXPECT_TRUE(RefusesDuplicateId(*copy, 3));
    EXPECT_EQ(Tables(*b), (std::vector<std::string>{"T"}));
    b->Close();

    try {
        t->CopyTable("T", other, "beta");
        ADD_FAILURE() << "second copy not refused";
    } catch (const EVOZException& e) {
        // A second copy onto the existing table fails with 30448, and the message names the target
        // file and table.
        EXPECT_EQ(e.NativeError, 30448);
        EXPECT_NE(std::string(e.what()).find("Table '" + other + ".T' already exists"), std::string::npos)
            << e.what();
    }
    // A wrong password is the open's own error.
    EXPECT_EQ(NativeCode([&] { t->CopyTable("T2", other, "alpha"); }), 30445);
}

TEST_F(Maintenance, CopyOntoItselfIsRefusedByFileIdentityAndNameIgnoringCase) {
    const std::string self = dir.Path("a.vdb");
    // The same file spelled through a "." segment. The empty string stands for the table's own
    // database.
    const std::string otherSpelling = dir.Path(".") + "/a.vdb";
    for (const std::string& file : {std::string(), self, otherSpelling}) {
        SCOPED_TRACE(file);
        std::string log;
        bool go = true;
        try {
            // The lowercase "t" is refused as well, and the seventh argument, which in the
            // overwrite test lets an existing table be replaced, does not change that.
            t->CopyTable("t", log, go, file, "alpha", false, true, true, 0, 100);
            ADD_FAILURE() << "not refused";
        } catch (const EVOZException& e) {
            EXPECT_EQ(e.NativeError, 30447);
            EXPECT_NE(std::string(e.what()).find("into it self"), std::string::npos);
        }
        // With IgnoreErrors the refusal is logged instead.
        EXPECT_FALSE(t->CopyTable("T", log, go, file, "alpha", true, true, true, 0, 100));
        EXPECT_NE(log.find("into it self"), std::string::npos);
    }
    EXPECT_EQ(Tables(*db), (std::vector<std::string>{"T"}));
    EXPECT_EQ(Rows(*t), Three);
}

TEST_F(Maintenance, CopyWithinTheDatabaseAndOverwriteReplacesOnlyWhenComplete) {
    t->CopyTable("C");
    auto c = TableOn("D", "C");
    EXPECT_EQ(Rows(*c), Three);
    std::string log;
    bool go = true;
    // The seventh argument is false, so the existing C is not replaced and the refusal is logged.
    EXPECT_FALSE(t->CopyTable("C", log, go, "", "", true, false, true, 0, 100));
    EXPECT_NE(log.find(".C' already exists"), std::string::npos);

    // An overwrite stopped by the user keeps the table it would replace.
    Fill(*t, {{4, "four"}});
    int32_t reports = 0;
    t->OnCopyProgress = [&](db::TDataSet&, int32_t, bool& Continue) {
        // The second progress report stops the copy partway.
        if (++reports == 2) Continue = false;
    };
    log.clear();
    EXPECT_FALSE(t->CopyTable("C", log, go, "", "", false, true, true, 0, 100));
    // C survives with its three rows.
    EXPECT_EQ(Tables(*db), (std::vector<std::string>{"C", "T"}));
    EXPECT_EQ(Rows(*c), Three);

    // Run to the end, it replaces it.
    t->OnCopyProgress = nullptr;
    // go is set back to true because a stopped copy can leave it false, as the wait-window abort
    // test shows.
    go = true;
    EXPECT_TRUE(t->CopyTable("C", log, go, "", "", false, true, true, 0, 100));
    EXPECT_EQ(Rows(*c).size(), 4u);
    EXPECT_EQ(Tables(*db), (std::vector<std::string>{"C", "T"}));
}

TEST_F(Maintenance, CopyLeavesAnOpenTableOnItsRecord) {
    // The cursor is on ID 2, and the copy must leave it there.
    t->Open();
    t->Next();
    t->CopyTable("C");
    EXPECT_TRUE(t->Active());
    EXPECT_EQ(t->FieldByName("ID").AsInteger(), 2);
    t->Close();
}

TEST_F(Maintenance, ImportReplacesATableOnlyOnceTheCopyIsComplete) {
    auto target = TableOn("D", "I");
    target->FieldDefs().Add("Z", db::ftInteger, 0, false);
    target->CreateTable();
    auto source = TableOn("D", "T");
    source->Open();
    std::string log;
    EXPECT_TRUE(target->ImportTable(*source, log, nullptr)) << log;
    EXPECT_EQ(Rows(*target), Three);
    EXPECT_EQ(Indexes(*target), (std::vector<std::string>{"IX_NAME:NAME", "PK_T:ID:P"}));
    EXPECT_EQ(Tables(*db), (std::vector<std::string>{"I", "T"}));

    // Stopped halfway: the table imported before stays.
    auto again = TableOn("D", "I");
    // Stops at the first report.
    again->OnImportProgress = [](db::TDataSet&, int32_t, bool& Continue) { Continue = false; };
    EXPECT_FALSE(again->ImportTable(*source));
    // The table from the first import is kept, still holding three rows.
    EXPECT_EQ(Rows(*again), Three);
    EXPECT_EQ(Tables(*db), (std::vector<std::string>{"I", "T"}));
    source->Close();
}

TEST_F(Maintenance, ExportCopiesIntoATableTheCallerCreates) {
    auto dest = TableOn("D", "E");
    std::string log;
    // The callback creates the destination, and the export then fills it.
    EXPECT_TRUE(t->ExportTable(*dest, [&] { dest->CreateTable(); }, log)) << log;
    EXPECT_EQ(Rows(*dest), Three);
    // A create that fails is logged, one line ending in CR LF.
    auto broken = TableOn("D", "E2");
    // A create that throws makes ExportTable return false, and the failure is written to the log.
    EXPECT_FALSE(t->ExportTable(*broken, [] { throw EVOZException(err::E20001); }, log));
    EXPECT_EQ(log.rfind("Error exporting table. Cannot create table due to error: Error creating table handle", 0),
              0u)
        << log;
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    // Exactly one newline, so the log is a single line.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    t->Close();
}

TEST_F(Maintenance, CopyShowsAWaitWindowOnlyWithoutItsEventsOutsideSilentMode) {
    struct Case {
        const char* Name;
        bool Silent;
        bool AssignBefore;
        int32_t ViewsMade;
        bool AssignAfter = false;
    };
    // A window appears only outside silent mode and only when BeforeCopy is not assigned.
    // AfterCopy alone does not suppress it.
    const Case cases[] = {
        {"default", false, false, 1},
        {"silent mode", true, false, 0},
        {"BeforeCopy assigned", false, true, 0},
        // The window still goes with its operation.
        {"only AfterCopy assigned", false, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto hooks = std::make_unique<ui::TScriptedUiHooks>();
        auto* script = hooks.get();
        // The scripted hooks are installed for this iteration only.
        ui::TScopedUiHooks installed(std::move(hooks));
        db->SetSilentMode(c.Silent);
        int32_t befores = 0;
        // t lives across iterations, so both events are cleared each time before the case sets its
        // own.
        t->BeforeCopy = nullptr;
        if (c.AssignBefore) t->BeforeCopy = [&](db::TDataSet&) { ++befores; };
        t->AfterCopy = nullptr;
        if (c.AssignAfter) t->AfterCopy = [](db::TDataSet&) {};
        std::string log;
        bool go = true;
        // The seventh argument is true, so each iteration replaces the C made by the one before.
        EXPECT_TRUE(t->CopyTable("C", log, go, "", "", false, true, true, 0, 100)) << log;
        EXPECT_EQ(script->WaitViewsMade, c.ViewsMade);
        if (c.ViewsMade) {
            EXPECT_NE(std::find(script->WaitEvents.begin(), script->WaitEvents.end(), "message:Copy Table..."),
                      script->WaitEvents.end());
        }
        EXPECT_EQ(befores, c.AssignBefore ? 1 : 0);
        // No wait window is left behind after the copy.
        EXPECT_EQ(t->frmWait(), nullptr);
    }
    db->SetSilentMode(true);
}

TEST_F(Maintenance, AbortInTheWaitWindowDropsTheIncompleteCopy) {
    auto hooks = std::make_unique<ui::TScriptedUiHooks>();
    // Aborts at the first percentage the window reports.
    hooks->AbortAtPercent = 0;
    ui::TScopedUiHooks installed(std::move(hooks));
    db->SetSilentMode(false);
    std::string log;
    bool go = true;
    EXPECT_FALSE(t->CopyTable("C", log, go, "", "", false, false, true, 0, 100));
    // The abort sets go to false.
    EXPECT_FALSE(go);
    EXPECT_NE(log.find("Terminated by User.\r\n"), std::string::npos);
    // The incomplete C is removed.
    EXPECT_EQ(Tables(*db), (std::vector<std::string>{"T"}));
    EXPECT_EQ(t->frmWait(), nullptr);
    // Silent mode is restored for the rest of the test.
    db->SetSilentMode(true);
}

}  // namespace
}  // namespace voz_table_test
