// The table leaf: it opens its table at once, shows every column hidden
// until a reference resolves it, reads rows in place through the table's
// cursor with its WHERE part as the cursor's SQL filter, and its result
// table is the base table itself, so a live result edits the stored rows.

#include "tests/engine/sql/plan/PlanFixture.h"
#include "tests/support/EngineErrors.h"

namespace {

using namespace voz_plan_test;

const std::vector<TRow> kRows = {
    {1, "a", false, 1.5}, {2, "b", false, 2.5}, {3, "c", false, 3.5}, {4, nullptr, true, 0}, {5, "e", false, 5.5},
};

int32_t Native(const std::function<void()>& f) {
    try {
        f();
    } catch (const EVOZException& e) {
        return e.NativeError;
    }
    return 0;
}

TEST_F(PlanTest, LeafLinksEveryColumnHiddenUntilResolved) {
    MakeTable("T", kRows);
    auto leaf = Leaf("T", "X");
    ASSERT_EQ(leaf->FieldCount(), 3);
    EXPECT_TRUE(leaf->IsAOTable());
    for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(leaf->FieldLink(i).IsHidden);
    EXPECT_EQ(leaf->FieldLink(1).FieldName, "NAME");
    EXPECT_EQ(leaf->FieldLink(1).FieldType, aftWideString);

    TVOZIntegerArray found;
    // Qualified by the alias, the table name, or by neither; another
    // qualifier matches nothing.
    EXPECT_EQ(leaf->FieldExists("name", "x", true, &found, false, false), 1);
    EXPECT_EQ(leaf->FieldExists("NAME", "T", false, nullptr, false, false), 1);
    EXPECT_EQ(leaf->FieldExists("NAME", "Y", true, nullptr, false, false), 0);
    EXPECT_EQ(leaf->FieldExists("NOPE", "", true, nullptr, false, false), 0);
    // Names and qualifiers match in any case, and only whole.
    EXPECT_EQ(leaf->FieldExists("nAmE", "t", false, nullptr, false, false), 1);
    EXPECT_EQ(leaf->FieldExists("NAM", "X", false, nullptr, false, false), 0);
    EXPECT_EQ(leaf->FieldExists("NAMES", "X", false, nullptr, false, false), 0);
    EXPECT_EQ(leaf->FieldExists("NAME", "XX", false, nullptr, false, false), 0);
    EXPECT_EQ(leaf->FieldExists("NAME", "TT", false, nullptr, false, false), 0);
    ASSERT_EQ(found.ItemCount, 1);
    EXPECT_EQ(found[0], 1);
    EXPECT_FALSE(leaf->FieldLink(1).IsHidden);
    EXPECT_TRUE(leaf->FieldLink(0).IsHidden);
    EXPECT_EQ(leaf->FieldExists("*", "", false, nullptr, false, false), 3);
}

TEST_F(PlanTest, LeafScansWithItsFilterAsTheCursorsSqlFilter) {
    MakeTable("T", kRows);
    auto leaf = Leaf("T");
    leaf->SetFilter(Condition(u"V > 2"));
    leaf->SetFilter(Condition(u"ID <> 3"));  // ANDed to the first
    leaf->FieldExists("NAME", "", true, nullptr, false, false);
    leaf->Execute(true, nullptr, nullptr);
    EXPECT_EQ(ColumnTexts(*leaf, 1), (std::vector<std::string>{"b", "e"}));
    EXPECT_EQ(leaf->GetRecordCount(), 2);
    // The leaf is never copied: its result is the base table.
    EXPECT_EQ(leaf->ResultDataset()->TableName(), "T");
    EXPECT_TRUE(leaf->IsMaterialized());
}

TEST_F(PlanTest, LeafResultIsLiveEditableAndKeepsBookmarks) {
    MakeTable("T", kRows);
    auto leaf = Leaf("T");
    leaf->SetFilter(Condition(u"ID >= 2"));
    leaf->Execute(true, nullptr, nullptr);
    TVOZTable& result = *leaf->ResultDataset();
    result.First();
    result.Next();
    const db::TBookmark mark = result.GetBookmark();
    EXPECT_EQ(result.FieldByName("ID").AsInteger(), 3);
    result.Edit();
    result.FieldByName("NAME").SetAsWideString(u"changed");
    result.Post();
    result.Last();
    result.GotoBookmark(mark);
    EXPECT_EQ(result.FieldByName("ID").AsInteger(), 3);

    auto other = TableComponent("T");
    other->Open();
    ASSERT_TRUE(other->Locate("ID", db::Variant(int32_t(3)), 0));
    EXPECT_EQ(other->FieldByName("NAME").AsWideString(), u"changed");
}

TEST_F(PlanTest, LeafFieldAccessErrors) {
    MakeTable("T", kRows);
    auto leaf = Leaf("T");
    leaf->Execute(true, nullptr, nullptr);
    leaf->First();
    TVOZVariant v;
    EXPECT_EQ(Native([&] { leaf->GetFieldValue(v, 1, false, false); }), 10310);
    EXPECT_EQ(Native([&] { leaf->GetFieldValue(v, 3, false, true); }), 10307);
    EXPECT_EQ(Native([&] { leaf->GetFieldName(-1, false); }), 10306);
    EXPECT_EQ(Native([&] { leaf->GetFieldType(7); }), 10376);
    EXPECT_EQ(Native([&] { leaf->GetFieldSize(7); }), 10377);
    EXPECT_EQ(Native([&] { leaf->GetFieldPrecision(7); }), 10378);
    leaf->GetFieldValue(v, 0, false, true);
    EXPECT_EQ(v.GetDataAsSignedInt64(), 1);
}

TEST_F(PlanTest, LeafSelectListChecksQualifiersAndOrderByNumbers) {
    MakeTable("T", kRows);
    auto leaf = Leaf("T", "X");
    TVOZFields wrong;
    wrong.push_back(Column("NAME", u"", "Z"));
    try {
        leaf->SetResultFields(wrong, false);
        FAIL() << "a foreign qualifier passed";
    } catch (const EVOZException& e) {
        EXPECT_EQ(e.NativeError, 30327);
        EXPECT_STREQ(e.what(),
                     "Invalid table name in reference. Table name = T, table alias = X, tname = Z - Native error: 30327");
    }
    TVOZFields list;
    list.push_back(Column("V", u"VALUE"));
    list.push_back(Column("ID"));
    leaf->SetResultFields(list, false);
    EXPECT_EQ(leaf->GetFieldNameByVisibleNumber(0), "VALUE");
    EXPECT_EQ(leaf->GetFieldNameByVisibleNumber(1), "ID");
    EXPECT_EQ(leaf->GetFieldNoByVisibleNumber(0), 2);
    for (int32_t n : {-1, 2}) {
        try {
            leaf->GetFieldNameByVisibleNumber(n);
            FAIL();
        } catch (const EVOZException& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Invalid field number in ORDER BY clause: " + std::to_string(n + 1) + " - Native error: 20243");
        }
    }
    TVOZFields missing;
    missing.push_back(Column("NOPE"));
    auto other = Leaf("T");
    EXPECT_EQ(Native([&] { other->SetResultFields(missing, false); }), 10305);
}

TEST_F(PlanTest, LeafThatCannotOpenTellsWhy) {
    try {
        Leaf("MISSING");
        FAIL() << "a missing table opened";
    } catch (const EVOZException& e) {
        EXPECT_EQ(e.NativeError, 10303);
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Error on opening table \"MISSING\" (InMemory = 0) in SQL query: ", 0), 0u) << text;
        EXPECT_NE(text.find("MISSING"), std::string::npos);
    }
}

TEST_F(PlanTest, LeafOrderedByAnIndexAndDistinct) {
    MakeTable("T", {{1, "b", false, 2}, {2, "a", false, 1}, {3, "b", false, 3}, {4, "a", false, 4}, {5, nullptr, true, 0}});
    auto leaf = Leaf("T");
    leaf->SetIndex("NAME;ID", "ID", "");
    leaf->Execute(true, nullptr, nullptr);
    EXPECT_EQ(ColumnTexts(*leaf, 0), (std::vector<std::string>{"5", "4", "2", "3", "1"}));

    auto distinct = Leaf("T");
    TVOZFields list;
    list.push_back(Column("NAME"));
    distinct->SetResultFields(list, true);
    distinct->Execute(true, nullptr, nullptr);
    EXPECT_EQ(ColumnTexts(*distinct, 1), (std::vector<std::string>{"NULL", "a", "b"}));
}

}  // namespace

namespace {

using namespace voz_plan_test;

TEST_F(PlanTest, DerivedTableAliasQualifiesItsColumns) {
    MakeTable("T", kRows);
    auto derived = std::make_unique<TStreamAO>(Leaf("T"));
    TVOZFields inner;
    inner.push_back(Column("ID"));
    inner.push_back(Column("NAME", u"N"));
    derived->SetResultFields(inner, false);
    derived->SetTableAlias("D");
    TVOZIntegerArray found;
    EXPECT_EQ(derived->FieldExists("*", "D", true, &found, false, false), 2);
    EXPECT_EQ(derived->FieldExists("N", "D", true, nullptr, false, false), 1);
    EXPECT_EQ(derived->FieldExists("N", "E", true, nullptr, false, false), 0);
}

}  // namespace

namespace {

// Streams its only child's links Copies times over (each column linked
// again under a name of its own): more matches for "*" than a few.
class TRepeatAO : public TStreamAO {
public:
    TRepeatAO(std::unique_ptr<TVOZAO> Child, int32_t Copies) : TStreamAO(std::move(Child)) {
        const int32_t count = LeftAO()->FieldCount();
        for (int32_t c = 1; c < Copies; ++c)
            for (int32_t i = 0; i < count; ++i) AddFieldLink(i, false);
    }
};

// A name resolved through inputs, two levels down: its matches (every link
// of its column) go after what the caller's list holds, in the inputs'
// order, and a name no input has leaves the list as it was -- however many
// matches an input gives.
TEST_F(PlanTest, NamesResolveThroughInputsAfterWhatTheCallersListHolds) {
    MakeTable("T", kRows);
    struct Case {
        int32_t copies;
        const char* name;
        std::vector<int32_t> matches;
    };
    const std::vector<int32_t> all9 = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const Case cases[] = {
        {1, "*", {0, 1, 2}},
        {1, "NAME", {1}},
        {1, "NOPE", {}},
        {3, "*", all9},
        {3, "V", {2, 5, 8}},
        {4, "*", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {4, "NOPE", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.copies) + " " + c.name);
        TStreamAO root(std::make_unique<TRepeatAO>(Leaf("T"), c.copies));
        ASSERT_EQ(root.FieldCount(), 3 * c.copies);
        TVOZIntegerArray list;
        list.Append(70);
        list.Append(90);
        EXPECT_EQ(root.FieldExists(c.name, "", false, &list, false, false), static_cast<int32_t>(c.matches.size()));
        std::vector<int32_t> expected = {70, 90};
        expected.insert(expected.end(), c.matches.begin(), c.matches.end());
        EXPECT_EQ(std::vector<int32_t>(list.Items.begin(), list.Items.begin() + list.ItemCount), expected);
        // Without a list of the caller's the count is the same.
        EXPECT_EQ(root.FieldExists(c.name, "", false, nullptr, false, false), static_cast<int32_t>(c.matches.size()));
    }
}

}  // namespace
