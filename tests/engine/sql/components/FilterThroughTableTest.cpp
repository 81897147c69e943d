// Text filters and Locate through the table component, with the SQL
// engine's expressions registered as the program has them: the same rows
// as the conditions say, and a filter built from a user's text stays a
// comparison with that text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/dataset/VOZSqlQuote.h"
#include "tests/engine/components/EngineTables.h"
#include "tests/engine/components/table/TableFixture.h"

namespace {

using namespace voz_table_test;

std::vector<int32_t> Ids(TVOZTable& T) {
    std::vector<int32_t> ids;
    for (T.First(); !T.Eof(); T.Next()) ids.push_back(T.FieldByName("ID").AsInteger());
    return ids;
}

TEST(FilterThroughTable, TextFiltersGiveTheRowsTheirConditionsSay) {
    voztest::TempFolder dir;
    MakeFileWithRows(dir.Path("f.voz"), 1, 10);
    auto db = OpenFile(dir.Path("f.voz"));
    auto t = TableOn("D", "T");
    t->Open();
    struct Case {
        std::string filter;
        std::vector<int32_t> ids;
    };
    const std::vector<Case> cases = {
        {"ID > 7", {8, 9, 10}},
        {"NOT (ID > 7)", {1, 2, 3, 4, 5, 6, 7}},
        {"NAME = 'n5'", {5}},
        {"NAME LIKE 'n1%'", {1, 10}},
        {"LENGTH(NAME) = 3", {10}},
        {"ID BETWEEN 3 AND 4 OR NAME = 'n9'", {3, 4, 9}},
        {"NAME = " + voz::QuoteSqlString(std::string("n5' OR ID > '0")), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        t->SetFilter(c.filter);
        t->SetFiltered(true);
        EXPECT_EQ(Ids(*t), c.ids);
        t->SetFiltered(false);
    }
    EXPECT_EQ(Ids(*t).size(), 10u);
    EXPECT_TRUE(t->Locate("NAME", rtl::Variant(std::string("n7")), 0));
    EXPECT_EQ(t->FieldByName("ID").AsInteger(), 7);
    t->Close();
    db->Close();
}

// A filter's condition on the second column of an index joins a key
// search on its first column: the search finds the row both ask for, and
// the key the caller set stays as it was set.
TEST(FilterThroughTable, AKeySearchUnderAFilterLeavesTheKeyAsItWasSet) {
    voztest::TempFolder dir;
    const std::string path = dir.Path("ab.voz");
    {
        voz_local_test::DatabaseSettings settings;
        settings.Password.clear();
        voz_local_test::CreateDatabaseFile(path, settings);
        auto s = voz_local_test::Connected(path, settings);
        TVOZAdvFieldDefs fields;
        fields.Add("A", aftInteger);
        fields.Add("B", aftInteger);
        TVOZAdvIndexDefs indexes;
        indexes.Add("IX_AB", "A;B", 0);
        voz_components_test::CreateTableFromAdvDefs(*s, "AB", fields, indexes);
        voz_components_test::OpenTable t(*s, "AB");
        for (const auto& [a, b] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{2, 2}})
            EXPECT_EQ(t.InsertInts({a, b}), 0);
    }
    auto db = OpenFile(path);
    auto t = TableOn("D", "AB", "IX_AB");
    t->Open();
    t->SetFilter("B = 2");
    t->SetFiltered(true);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(t->FindKey({rtl::Variant(1)}));
        EXPECT_EQ(t->FieldByName("A").AsInteger(), 1);
        EXPECT_EQ(t->FieldByName("B").AsInteger(), 2);
        t->EditKey();
        EXPECT_EQ(t->FieldByName("A").AsInteger(), 1);
        EXPECT_TRUE(t->FieldByName("B").IsNull()) << "the search wrote into the key";
        EXPECT_EQ(t->KeyFieldCount(), 1);
        t->Cancel();
    }
    t->SetFiltered(false);
    ASSERT_TRUE(t->GotoKey());
    EXPECT_EQ(t->FieldByName("B").AsInteger(), 1);
    t->Close();
    db->Close();
}

}  // namespace
