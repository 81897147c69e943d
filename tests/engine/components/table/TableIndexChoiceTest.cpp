// Choosing a table's order: an index by name, or the index that fits a
// field list; the properties that may change only while the table is
// closed; the checks of opening.
#include <gtest/gtest.h>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/foundation/VOZExcept.h"
#include "platform/db/DBConsts.h"
#include "tests/engine/components/table/TableFixture.h"
#include "tests/support/EngineErrors.h"

namespace voz_table_test {
namespace {

// Table AB: A Integer, B Integer, NAME String 10; indexes IX_AB (A, B),
// IX_B (B), IX_BDESC (B descending); rows (1,1), (1,2), (2,1), (3,5), (4,0).
void MakeTableAB(const std::string& Path) {
    voz_local_test::DatabaseSettings settings;
    settings.Password.clear();
    voz_local_test::CreateDatabaseFile(Path, settings);
    auto s = voz_local_test::Connected(Path, settings);
    TVOZFieldDefs fields;
    TVOZIndexDefs indexes;
    TVOZConstraintDefs constraints;
    for (const char* name : {"A", "B"}) {
        TVOZFieldDef* f = fields.AddCreated();
        f->SetName(name);
        f->SetFieldDefDataType(aftInteger, 0);
        f->RecalcInternalSizes();
    }
    TVOZFieldDef* n = fields.AddCreated();
    n->SetName("NAME");
    n->SetFieldDefDataType(aftString, 10);
    n->RecalcInternalSizes();
    struct Index {
        const char* Name;
        std::vector<std::string> Fields, Order;
    };
    for (const Index& ix : {Index{"IX_AB", {"A", "B"}, {"ASC", "ASC"}}, Index{"IX_B", {"B"}, {"ASC"}},
                            Index{"IX_BDESC", {"B"}, {"DESC"}}}) {
        TVOZIndexDef* def = indexes.AddCreated();
        def->SetName(ix.Name);
        // Every column is case-sensitive, and no index is unique or primary, so equal B values may
        // repeat in IX_B.
        def->AssignByNames(ix.Fields, ix.Order, std::vector<std::string>(ix.Fields.size(), "CASE"));
    }
    TVOZLocalCursor c;
    c.SetSession(s.get());
    c.SetTableName("AB");
    c.CreateTable(fields, indexes, constraints, false);
    voz_local_test::TableCursor t(*s, "AB");
    // Rows are posted out of key order, with (2,1) before (1,1); that fixes the order of the equal
    // B = 1 keys in IX_B.
    for (auto [a, b] : std::vector<std::pair<int32_t, int32_t>>{{3, 5}, {1, 2}, {4, 0}, {2, 1}, {1, 1}}) {
        t.C.InternalInitRecord(t.Buffer(), true);
        t.SetInt(0, a);
        t.SetInt(1, b);
        t.C.InternalPost(true);
        // Each post must leave the cursor's error code at 0.
        ASSERT_EQ(t.C.ErrorCode(), 0);
    }
}

// Each test gets a new file holding table AB, database component D open on it, and t, a table
// component on AB that is not yet open.
class IndexChoice : public ::testing::Test {
protected:
    void SetUp() override {
        MakeTableAB(dir.Path("ab.voz"));
        db = OpenFile(dir.Path("ab.voz"));
        t = TableOn("D", "AB");
    }

    // The rows in the table's order, as "a.b".
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (t->First(); !t->Eof(); t->Next())
            rows.push_back(t->FieldByName("A").AsString() + "." + t->FieldByName("B").AsString());
        return rows;
    }

    voztest::TempFolder dir;
    std::unique_ptr<TVOZDatabase> db;
    std::unique_ptr<TVOZTable> t;
};

TEST_F(IndexChoice, AFieldListPicksTheExactIndexElseTheFirstThatBeginsWithIt) {
    struct Case {
        const char* FieldNames;
        const char* Index;
        std::vector<std::string> Rows;
    };
    // Lower-case "a" finds IX_AB, which begins with A. "A;B" is IX_AB exactly. "B" takes IX_B, the
    // first index that fits, rather than IX_BDESC.
    const std::vector<Case> cases{
        {"a", "IX_AB", {"1.1", "1.2", "2.1", "3.5", "4.0"}},
        {"A;B", "IX_AB", {"1.1", "1.2", "2.1", "3.5", "4.0"}},
        // Equal keys keep the order of their records: (2,1) was written first.
        {"B", "IX_B", {"4.0", "2.1", "1.1", "1.2", "3.5"}},
    };
    // The second pass opens the table before the field list is set, so the list is set on an open
    // table.
    for (bool openFirst : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.FieldNames) + (openFirst ? " on an open table" : " before the open"));
            if (openFirst) t->Open();
            t->SetIndexFieldNames(c.FieldNames);
            t->Open();
            // The list reads back as written, lower case kept, and IndexName stays empty; only the
            // handle names the index that was chosen.
            EXPECT_EQ(t->IndexFieldNames(), c.FieldNames);
            EXPECT_EQ(t->IndexName(), "");
            EXPECT_EQ(t->Handle()->IndexName(), c.Index);
            EXPECT_EQ(Rows(), c.Rows);
            t->Close();
            // Clearing the list while the table is closed starts the next case without one.
            t->SetIndexFieldNames("");
        }
    }
}

TEST_F(IndexChoice, AFieldListNoIndexFitsIsRefusedAndTheIndexStays) {
    t->SetIndexName("IX_B");
    t->Open();
    // No index has NAME; none begins with B then A.
    for (const char* names : {"NAME", "B;A"}) {
        std::string message;
        try {
            t->SetIndexFieldNames(names);
        } catch (const db::EDatabaseError& e) {
            message = e.what();
        }
        // The message carries SNoIndexForFields filled with the refused list, and both the
        // component and the cursor keep IX_B.
        EXPECT_NE(message.find(rtl::Format(db::SNoIndexForFields, names)), std::string::npos) << message;
        EXPECT_EQ(t->IndexName(), "IX_B");
        EXPECT_EQ(t->Handle()->IndexName(), "IX_B");
    }
    EXPECT_EQ(Rows(), (std::vector<std::string>{"4.0", "2.1", "1.1", "1.2", "3.5"}));
    // On an open table the new index reorders the rows at once: B descending puts the equal B = 1
    // rows as (2,1) then (1,1), the same order as in IX_B.
    t->SetIndexName("IX_BDESC");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"3.5", "1.2", "2.1", "1.1", "4.0"}));
    EXPECT_EQ(t->IndexFieldCount(), 1);
    // An empty name leaves no index fields, yet all five rows remain.
    t->SetIndexName("");
    EXPECT_EQ(t->IndexFieldCount(), 0);
    EXPECT_EQ(t->RecordCount(), 5);
}

TEST_F(IndexChoice, TheSameIndexNameAgainKeepsThePosition) {
    t->SetIndexName("IX_AB");
    t->Open();
    // RecNo 3 in IX_AB is the row (2,1).
    t->SetRecNo(3);
    int32_t scrolls = 0;
    t->AfterScroll = [&](db::TDataSet&) { ++scrolls; };
    // Setting the index already in use does not move the cursor, so AfterScroll never fires.
    t->SetIndexName("IX_AB");
    EXPECT_EQ(t->RecNo(), 3);
    EXPECT_EQ(scrolls, 0);
    // Another index keeps the record the table was on.
    t->SetIndexName("IX_B");
    // In IX_B the row (2,1) comes second, yet the component stays on it.
    EXPECT_EQ(t->FieldByName("A").AsInteger(), 2);
    EXPECT_EQ(t->FieldByName("B").AsInteger(), 1);
}

TEST_F(IndexChoice, DefinitionsAreReadThroughATemporaryCursorWhileClosed) {
    // Update on a closed table reads the stored definitions; IX_BDESC, the third index, carries
    // ixDescending.
    t->FieldDefs().Update();
    ASSERT_EQ(t->FieldDefs().Count(), 3);
    EXPECT_EQ(t->FieldDefs()[2].Name(), "NAME");
    EXPECT_EQ(t->FieldDefs()[2].Size(), 10);
    t->IndexDefs().Update();
    ASSERT_EQ(t->IndexDefs().Count(), 3);
    EXPECT_EQ(t->IndexDefs()[0].Fields(), "A;B");
    EXPECT_EQ(t->IndexDefs()[2].Options() & db::ixDescending, db::ixDescending);
    EXPECT_EQ(t->AdvIndexDefs().Count(), 3);
    EXPECT_EQ(t->RestructureIndexDefs().Count(), 3);
    EXPECT_EQ(t->AdvFieldDefs().Count(), 3);
    // Reading the definitions leaves the table closed and the database released, with no flags
    // kept.
    EXPECT_FALSE(t->Active());
    EXPECT_EQ(t->Database(), nullptr) << "the database is let go again";
    EXPECT_EQ(t->DBFlags(), 0);
}

TEST_F(IndexChoice, NamesAndPlacesChangeOnlyWhileClosed) {
    t->Open();
    EXPECT_THROW(t->SetTableName("OTHER"), db::EDatabaseError);
    EXPECT_THROW(t->SetDatabaseName("E"), db::EDatabaseError);
    EXPECT_THROW(t->SetTemporary(true), db::EDatabaseError);
    EXPECT_THROW(t->SetSessionName("S"), db::EDatabaseError);
    EXPECT_EQ(t->TableName(), "AB");
    EXPECT_EQ(t->DatabaseName(), "D");
    t->Close();
    // Once the table is closed, SetTemporary switches the database name to TEMP.
    t->SetTemporary(true);
    EXPECT_EQ(t->DatabaseName(), "TEMP");
}

TEST_F(IndexChoice, OpeningChecksTheNamesFirst) {
    // Returns the error text of the open, or an empty string when the open succeeded.
    auto message = [](TVOZTable& table) {
        try {
            table.Open();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // A name of only spaces counts as missing.
    auto blank = TableOn("D", "   ");
    EXPECT_NE(message(*blank).find("Missing TableName property"), std::string::npos);
    EXPECT_FALSE(blank->Active());
    auto noDatabase = TableOn("", "AB");
    EXPECT_NE(message(*noDatabase).find("DatabaseName property is blank"), std::string::npos);
    auto missing = TableOn("D", "NOPE");
    EXPECT_FALSE(message(*missing).empty());
    EXPECT_FALSE(missing->Active());
    EXPECT_EQ(missing->DBFlags(), 0) << "a failed open holds no database";
    // None of the failed opens leaves a dataset counted on D.
    EXPECT_EQ(db->DataSetCount(), 0);
}

// Exists reports false instead of throwing, whether the table, the database name or the database
// is missing.
TEST_F(IndexChoice, ExistsAnswersFalseForEveryFailure) {
    EXPECT_TRUE(t->Exists());
    EXPECT_FALSE(TableOn("D", "NOPE")->Exists());
    EXPECT_FALSE(TableOn("", "AB")->Exists());
    EXPECT_FALSE(TableOn("NO_SUCH_DATABASE", "AB")->Exists());
    // After the default session drops its connections, t holds no database flags.
    VOZDefaultSession()->DropConnections();
    EXPECT_EQ(t->DBFlags(), 0);
}

TEST_F(IndexChoice, ClosingTheDatabaseClosesItsTables) {
    std::vector<std::unique_ptr<TVOZTable>> tables;
    for (const char* index : {"IX_AB", "IX_B", ""}) {
        tables.push_back(TableOn("D", "AB", index));
        tables.back()->Open();
    }
    auto failing = TableOn("D", "NOPE");
    // A failed open is not counted among D's datasets.
    EXPECT_ANY_THROW(failing->Open());
    EXPECT_EQ(db->DataSetCount(), 3);
    // Closing D closes every open table on it and detaches each one from the database.
    db->Close();
    for (auto& table : tables) {
        EXPECT_FALSE(table->Active());
        EXPECT_EQ(table->Database(), nullptr);
    }
    EXPECT_EQ(db->DataSetCount(), 0);
}

}  // namespace
}  // namespace voz_table_test
