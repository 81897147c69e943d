// What a provider asks of a table: its index definitions by kind, the
// order it shows, and a range given by parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/components/table/TableFixture.h"

namespace voz_table_test {
namespace {

std::vector<std::string> IndexNamesOf(const db::TIndexDefs* List) {
    std::vector<std::string> names;
    if (List)
        for (int32_t i = 0; i < List->Count(); ++i) names.push_back((*List)[i].Name());
    return names;
}

TEST(TableProvider, IndexDefinitionsDefaultOrderAndRangesFromParameters) {
    voztest::TempFolder dir;
    MakeFileWithRows(dir.Path("d.voz"), 1, 20);
    auto db = OpenFile(dir.Path("d.voz"));
    auto t = TableOn("D", "T");
    t->AddIndex("BYNAME", "NAME", 0);
    t->AddIndex("UNAME", "NAME;ID", db::ixUnique);

    const struct {
        db::TIndexOptions Types;
        std::vector<std::string> Names;
    } kinds[] = {
        {0, {"PK_T", "BYNAME", "UNAME"}},
        {db::ixPrimary, {"PK_T"}},
        {db::ixUnique, {"PK_T", "UNAME"}},
        {db::ixDescending, {}},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(static_cast<int>(k.Types));
        EXPECT_EQ(IndexNamesOf(t->PSGetIndexDefs(k.Types).get()), k.Names);
    }

    // The order's fields must be among the data set's fields: it is open.
    t->Open();
    const struct {
        const char* IndexName;
        const char* IndexFieldNames;
        const char* Order;
    } orders[] = {
        {"BYNAME", "", "BYNAME"},
        {"", "NAME", "BYNAME"},
        {"", "NAME;ID", "UNAME"},
        {"", "", "PK_T"},
    };
    for (const auto& o : orders) {
        SCOPED_TRACE(std::string(o.IndexName) + "/" + o.IndexFieldNames);
        if (*o.IndexFieldNames)
            t->SetIndexFieldNames(o.IndexFieldNames);
        else
            t->SetIndexName(o.IndexName);
        const auto order = t->PSGetDefaultOrder();
        ASSERT_TRUE(order);
        EXPECT_EQ(IndexNamesOf(order.get()), std::vector<std::string>{o.Order});
    }

    // A range from parameters: named ones go to their fields, unnamed ones
    // to the index fields by position; none cancels the range.
    t->SetIndexName("PK_T");
    db::TParams byName;
    byName.CreateParam(db::ftInteger, "ID", db::ptInput).SetAsInteger(7);
    t->PSSetParams(byName);
    EXPECT_TRUE(t->Active());
    EXPECT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(t->FieldByName("NAME").AsString(), "n7");
    db::TParams byPosition;
    byPosition.CreateParam(db::ftInteger, "", db::ptInput).SetAsInteger(12);
    t->PSSetParams(byPosition);
    EXPECT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(t->FieldByName("ID").AsInteger(), 12);
    t->PSSetParams(db::TParams());
    EXPECT_EQ(t->RecordCount(), 20);
    t->Close();
}

}  // namespace
}  // namespace voz_table_test
