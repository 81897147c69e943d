// Text filters and Locate through the table component, with the SQL
// engine's expressions registered as the program has them: the same rows
// as the conditions say, and a filter built from a user's text stays a
// comparison with that text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/dataset/VOZSqlQuote.h"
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

}  // namespace
