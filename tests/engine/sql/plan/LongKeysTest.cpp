// Orderings and DISTINCT over texts longer than an index key keeps.

#include "tests/engine/sql/plan/PlanFixture.h"

namespace {

using namespace voz_plan_test;

// All names in these tests share these 27 characters, so two names differ only after them.
const std::string kPrefix = "abcdefghijklmnopqrstuvwxyz-";

TEST_F(PlanTest, LongTextsOrderAndDistinctByTheirWholeValue) {
    // Rows 2 and 4 hold the same name, so both the ordering and DISTINCT meet a duplicate.
    MakeTable("T", {{1, (kPrefix + "c").c_str(), false, 0}, {2, (kPrefix + "a").c_str(), false, 0},
                    {3, (kPrefix + "b").c_str(), false, 0}, {4, (kPrefix + "a").c_str(), false, 0}});
    auto leaf = Leaf("T");
    // Ordering by NAME, then ID: the names end a, a, b, c, and ID breaks the tie between the two
    // "a" rows, giving IDs 2, 4, 3, 1.
    leaf->SetIndex("NAME;ID", "", "");
    leaf->Execute(true, nullptr, nullptr);
    EXPECT_EQ(ColumnTexts(*leaf, 0), (std::vector<std::string>{"2", "4", "3", "1"}));

    auto root = std::make_unique<TStreamAO>(Leaf("T"));
    TVOZFields list;
    list.push_back(Column("NAME"));
    // With DISTINCT the two "a" rows become one, and NAME is both the ordering and its descending
    // column, so c, b, a are left.
    root->SetResultFields(list, true);
    root->SetIndex("NAME", "NAME", "");
    root->Execute(true, nullptr, nullptr);
    int32_t no = -1;
    ASSERT_TRUE(root->FindFieldInFieldLinks("NAME", no));
    EXPECT_EQ(ColumnTexts(*root, no),
              (std::vector<std::string>{kPrefix + "c", kPrefix + "b", kPrefix + "a"}));
}

}  // namespace

namespace {

using namespace voz_plan_test;

TEST_F(PlanTest, ComputedTextsKeepTheirWholeValue) {
    // The name is the first 40 characters of the doubled prefix, which fills the 40-character NAME
    // column, and row 2's name is NULL.
    MakeTable("T", {{1, (kPrefix + kPrefix).substr(0, 40).c_str(), false, 0}, {2, nullptr, true, 0}});
    auto root = std::make_unique<TStreamAO>(Leaf("T"));
    TVOZFields list;
    list.push_back(Computed(u"UPPER(NAME)", u"U"));
    // Joining the name to itself gives an 80-character value, twice the column's size.
    list.push_back(Computed(u"NAME || NAME", u"C"));
    list.push_back(Computed(u"SUBSTRING(NAME FROM 2)", u"S"));
    root->SetResultFields(list, false);
    root->SetIndex("ID", "", "");
    root->FieldExists("ID", "", true, nullptr, false, false);
    root->Execute(true, nullptr, nullptr);
    int32_t u = -1, c = -1, s = -1;
    ASSERT_TRUE(root->FindFieldInFieldLinks("U", u));
    ASSERT_TRUE(root->FindFieldInFieldLinks("C", c));
    ASSERT_TRUE(root->FindFieldInFieldLinks("S", s));
    const std::string name = (kPrefix + kPrefix).substr(0, 40);
    std::string upper = name;
    // The name holds only ASCII letters and '-', so upper-casing it byte by byte gives the
    // expected text.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(ColumnTexts(*root, u), (std::vector<std::string>{upper, "NULL"}));
    EXPECT_EQ(ColumnTexts(*root, c), (std::vector<std::string>{name + name, "NULL"}));
    // SUBSTRING counts from 1, so FROM 2 drops only the first character, leaving 39.
    EXPECT_EQ(ColumnTexts(*root, s), (std::vector<std::string>{name.substr(1), "NULL"}));
}

}  // namespace
