// A data set's projection: its fields become those its cursor presents,
// in the list's order and under the aliases, over the same cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/components/table/TableFixture.h"
#include "tests/support/EngineErrors.h"

namespace voz_table_test {
namespace {

std::vector<std::string> ProjectedFieldNames(TVOZTable& t) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < t.FieldCount(); ++i) names.push_back(t.Fields()[i].FieldName());
    return names;
}

std::vector<std::string> ProjectedRows(TVOZTable& t) {
    std::vector<std::string> rows;
    for (t.First(); !t.Eof(); t.Next()) {
        std::string row;
        for (int32_t i = 0; i < t.FieldCount(); ++i) row += (i ? "|" : "") + t.Fields()[i].AsString();
        rows.push_back(row);
    }
    return rows;
}

TEST(DataSetProjection, TheDataSetOpensAgainWithTheProjectedFieldsUnderTheirAliases) {
    voztest::TempFolder dir;
    MakeFileWithRows(dir.Path("d.voz"), 1, 3);
    auto db = OpenFile(dir.Path("d.voz"));
    auto t = TableOn("D", "T", "PK_T");
    voz_test::ExpectError([&] { t->ApplyProjection({"ID"}, {""}); }, 10320,
                          "Nil pointer occured - Native error: 10320");

    t->Open();
    t->Last();
    TVOZCursor* cursor = t->Handle();
    t->ApplyProjection({"NAME", "ID"}, {"", "K"});
    EXPECT_TRUE(t->Active());
    EXPECT_EQ(t->Handle(), cursor) << "the same cursor, owned by the data set again";
    EXPECT_EQ(ProjectedFieldNames(*t), (std::vector<std::string>{"NAME", "K"}));
    EXPECT_EQ(t->FieldByName("K").AsInteger(), 1) << "at the first record";
    EXPECT_EQ(ProjectedRows(*t), (std::vector<std::string>{"n1|1", "n2|2", "n3|3"}));

    // A list the cursor refuses changes nothing.
    const struct {
        std::vector<std::string> Names, Aliases;
        int32_t Code;
    } refused[] = {
        {{"ID", "NAME"}, {""}, 10321},
        {{}, {}, 10322},
        {{"NOPE"}, {""}, 10323},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Code);
        EXPECT_EQ(voz_test::NativeErrorOf([&] { t->ApplyProjection(c.Names, c.Aliases); }), c.Code);
        EXPECT_TRUE(t->Active());
        EXPECT_EQ(ProjectedFieldNames(*t), (std::vector<std::string>{"NAME", "K"}));
    }

    // The projection belongs to that cursor: the next open makes a new one.
    t->Close();
    t->Open();
    EXPECT_EQ(ProjectedFieldNames(*t), (std::vector<std::string>{"ID", "NAME", "PHOTO"}));
    t->Close();
    EXPECT_EQ(db->DataSetCount(), 0);
}

// The fields read what the cursor shows at each read: its visible fields
// changed behind the open data set's back, the data set's ID field (the
// first) reads the cursor's first field, N, at once.
TEST(DataSetProjection, FieldsReadWhatTheCursorShowsWhenItsFieldsChangeBehindTheDataSet) {
    voztest::TempFolder dir;
    MakeFileWithTableP(dir.Path("p.voz"));
    auto db = OpenFile(dir.Path("p.voz"));
    auto t = TableOn("D", "P");
    t->Open();
    for (int32_t n : {10, 20}) {
        t->Append();
        t->FieldByName("N").SetAsInteger(n);
        t->Post();
    }
    t->First();
    EXPECT_EQ(t->Fields()[0].AsInteger(), 1);
    EXPECT_EQ(t->Fields()[1].AsInteger(), 10);
    t->Handle()->ApplyProjection({"N", "ID", "S"}, {"", "", ""});
    EXPECT_EQ(t->Fields()[0].AsInteger(), 10);
    EXPECT_EQ(t->Fields()[1].AsInteger(), 1);
    t->Next();
    EXPECT_EQ(t->Fields()[0].AsInteger(), 20);
    EXPECT_EQ(t->Fields()[1].AsInteger(), 2);
    t->Close();
}

}  // namespace
}  // namespace voz_table_test
