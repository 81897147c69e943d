// Index definitions between the framework's, the advanced and the engine's
// forms: column flags from per-column lists and whole-index options, key
// sizes, the refusals, and what survives a trip through the other forms.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/defs/VOZAdvDefs.h"
#include "platform/rtl/CodePage.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::ExpectError;
using voz_test::NativeErrorOf;

namespace {

// ColumnView flattens one engine index column into plain values, so a whole index can be checked
// with one EXPECT_EQ against a list of expected columns. The stream operator makes gtest print a
// failing column as, for example, "B desc nocase 20".
struct ColumnView {
    std::string Name;
    bool Desc, CaseIns;
    int32_t Size;
    friend bool operator==(const ColumnView&, const ColumnView&) = default;
    friend std::ostream& operator<<(std::ostream& o, const ColumnView& c) {
        return o << c.Name << (c.Desc ? " desc" : "") << (c.CaseIns ? " nocase" : "") << " " << c.Size;
    }
};

// Reads every column of the engine index in order. Each field name is converted from wide text
// through code page 1256, so it compares with the narrow names the cases are written in.
std::vector<ColumnView> Columns(const TVOZIndexDef& d) {
    std::vector<ColumnView> out;
    for (int32_t i = 0; i < d.GetColumnCount(); ++i) {
        const TVOZIndexColumn* c = d.GetIndexColumn(i);
        out.push_back({rtl::WideToCp1256(c->FieldName()), c->Descending(), c->CaseInsensitive(), c->MaxIndexedSize()});
    }
    return out;
}

class IndexConvert : public ::testing::Test {
protected:
    // Every test gets three fields: A, an integer, and B and C, strings of size 30. In the cases
    // below, a column with no listed key size gets 20, for the integer and the strings alike.
    void SetUp() override {
        fields.Add("A", db::ftInteger);
        fields.Add("B", db::ftString, 30);
        fields.Add("C", db::ftString, 30);
    }
    db::TFieldDefs fields;
};

}  // namespace

TEST_F(IndexConvert, ColumnFlagsAndKeySizesFromListsAndOptions) {
    struct Case {
        const char* What;
        std::string Fields, Desc, CaseIns, Sizes;
        db::TIndexOptions Options;
        std::vector<ColumnView> Expected;
    };
    // Traced by hand: "descending list wins" gives A ascending and B descending, because a
    // non-empty list overrides the ixDescending option. In "sizes with an empty item", "10;;5"
    // gives 10, then the default 20, then 5. In "commas and blanks", the names are trimmed and the
    // list "b" still marks B. Names typed in another letter case are kept as typed.
    const std::vector<Case> cases = {
        {"plain", "A;B;C", "", "", "", 0, {{"A", false, false, 20}, {"B", false, false, 20}, {"C", false, false, 20}}},
        {"descending option, empty list: every column", "A;B", "", "", "", db::ixDescending,
         {{"A", true, false, 20}, {"B", true, false, 20}}},
        {"descending list wins over the option", "A;B", "B", "", "", db::ixDescending,
         {{"A", false, false, 20}, {"B", true, false, 20}}},
        {"case list ignoring letter case", "A;B;C", "", "c", "", db::ixCaseInsensitive,
         {{"A", false, false, 20}, {"B", false, false, 20}, {"C", false, true, 20}}},
        {"case option, empty list", "B;C", "", "", "", db::ixCaseInsensitive,
         {{"B", false, true, 20}, {"C", false, true, 20}}},
        {"sizes with an empty item", "A;B;C", "", "", "10;;5", 0,
         {{"A", false, false, 10}, {"B", false, false, 20}, {"C", false, false, 5}}},
        {"fewer sizes than columns", "B;C", "", "", "7", 0, {{"B", false, false, 7}, {"C", false, false, 20}}},
        {"commas and blanks", " A , B ", "b", "", "3, 4", 0, {{"A", false, false, 3}, {"B", true, false, 4}}},
        {"field names in other letter case", "a;b", "", "", "", 0, {{"a", false, false, 20}, {"b", false, false, 20}}},
    };
    for (const Case& c : cases) {
        TVOZIndexDef d;
        // The arguments, in order, are the index name, the field list, the whole-index options,
        // the temporary flag, the descending list, the case-insensitive list and the key-size
        // list. The last one is the field definitions that names are looked up in.
        FillVOZIndexDef(d, "IX", c.Fields, c.Options, false, c.Desc, c.CaseIns, c.Sizes, fields);
        EXPECT_EQ(Columns(d), c.Expected) << c.What;
        // Every index built from these lists is a B-tree, whatever its flags.
        EXPECT_EQ(d.IndexType(), itBTree);
    }
}

TEST_F(IndexConvert, NameOptionsAndTemporaryFlagReachTheEngineIndex) {
    TVOZIndexDef d;
    // The 300-character name is cut to its first 255 characters. ixPrimary alone marks the index
    // primary without making it unique.
    FillVOZIndexDef(d, std::string(300, 'N'), "A", db::ixPrimary, true, "", "", "", fields);
    EXPECT_EQ(d.Name(), std::string(255, 'N'));
    EXPECT_TRUE(d.Primary());
    EXPECT_FALSE(d.Unique());
    EXPECT_TRUE(d.Temporary());
    // Filling the same definition again replaces the name, the options, the temporary flag and the
    // columns. The count that follows is 2, not 1 plus 2.
    FillVOZIndexDef(d, "U", "A;B", db::ixUnique, false, "", "", "", fields);
    EXPECT_FALSE(d.Primary());
    EXPECT_TRUE(d.Unique());
    EXPECT_FALSE(d.Temporary());
    EXPECT_EQ(d.GetColumnCount(), 2);
}

TEST_F(IndexConvert, BadIndexesAreRefused) {
    TVOZIndexDef d;
    // The refusals are checked in order of the argument they come from: an empty name gives 20048,
    // and an empty field list gives 20049 naming ''.
    ExpectError([&] { FillVOZIndexDef(d, "", "A", 0, false, "", "", "", fields); }, 20048,
                "Invalid index name '' - Native error: 20048");
    ExpectError([&] { FillVOZIndexDef(d, "IX", "", 0, false, "", "", "", fields); }, 20049,
                "Cannot find index field '' - Native error: 20049");
    // An unknown field gives 20050, and the message names the field.
    ExpectError([&] { FillVOZIndexDef(d, "IX", "A;Z", 0, false, "", "", "", fields); }, 20050,
                "Cannot find index field 'Z' - Native error: 20050");
    // An empty item between two semicolons is looked up as a field with no name, so it fails as an
    // unknown field.
    EXPECT_EQ(NativeErrorOf([&] { FillVOZIndexDef(d, "IX", "A;;B", 0, false, "", "", "", fields); }), 20050);
    // Key sizes must parse as whole 32-bit numbers. Stray letters and a value past the int32_t
    // range both raise a conversion error, not an engine error code.
    for (const char* size : {"x", "12a", "99999999999"})
        EXPECT_THROW(FillVOZIndexDef(d, "IX", "A", 0, false, "", "", size, fields), rtl::EConvertError) << size;
}

TEST(GetNamesList, SplitsAtSemicolonsAndCommasKeepingEmptyItems) {
    std::vector<std::string> list{"old"};
    // The call clears the list before filling it, so "old" is gone. Items are trimmed and empty
    // ones kept, giving four items for three names.
    GetNamesList(&list, " A ,B;;C");
    EXPECT_EQ(list, (std::vector<std::string>{"A", "B", "", "C"}));
    // An empty string gives an empty list, not one empty item.
    GetNamesList(&list, "");
    EXPECT_TRUE(list.empty());
    GetNamesList(nullptr, "A");  // left alone
}

// Engine -> advanced -> framework: the framework sees a whole-index
// descending or case-insensitive option exactly when every column is so.
TEST_F(IndexConvert, WholeIndexOptionsAppearExactlyWhenEveryColumnHasTheFlag) {
    struct Case {
        std::string Desc, CaseIns;
        bool WholeDesc, WholeCaseIns;
    };
    // The whole-index flag needs both columns: "B;C" gives it, while "B" or "C" alone does not.
    for (const Case& c : {Case{"", "", false, false}, Case{"B", "", false, false}, Case{"B;C", "C", true, false},
                          Case{"C", "B;C", false, true}, Case{"B;C", "B;C", true, true}}) {
        TVOZIndexDefs engine;
        // AddCreated adds a definition to the collection and FillVOZIndexDef fills it in place.
        // The two columns get key sizes 12 and 8.
        FillVOZIndexDef(*engine.AddCreated(), "IX", "B;C", db::ixUnique, false, c.Desc, c.CaseIns, "12;8", fields);
        TVOZAdvIndexDefs adv;
        // This stale entry shows that the conversion replaces the advanced list rather than
        // appending to it.
        adv.Add("stale", "A");
        ConvertVOZIndexDefsToAdvIndexDefs(engine, adv);
        ASSERT_EQ(adv.Count(), 1);
        EXPECT_EQ(adv[0].Fields(), "B;C");
        EXPECT_EQ(adv[0].DescFields(), c.Desc);
        EXPECT_EQ(adv[0].CaseInsFields(), c.CaseIns);
        EXPECT_EQ(adv[0].MaxIndexedSizes(), "12;8");
        // The advanced options keep only ixUnique. Descending and case flags travel in the
        // per-column lists, not as options.
        EXPECT_EQ(adv[0].Options(), db::ixUnique);
        db::TIndexDefs framework;
        ConvertAdvIndexDefsToIndexDefs(adv, framework);
        ASSERT_EQ(framework.Count(), 1);
        const db::TIndexOptions o = framework[0].Options();
        EXPECT_EQ((o & db::ixDescending) != 0, c.WholeDesc) << c.Desc;
        EXPECT_EQ((o & db::ixCaseInsensitive) != 0, c.WholeCaseIns) << c.CaseIns;
        EXPECT_TRUE(o & db::ixUnique);
        // The framework form keeps the per-column descending list as text, alongside the option
        // derived from it.
        EXPECT_EQ(framework[0].DescFields(), c.Desc);
    }
}

TEST_F(IndexConvert, FrameworkIndexesBecomeAdvancedOnesWithoutSizesOrTemporaryFlag) {
    db::TIndexDefs framework;
    // The whole-index case option is set while the case list names only B, so the two disagree
    // about A.
    db::TIndexDef& d = framework.Add("ByB", "B;A", db::ixUnique | db::ixCaseInsensitive);
    d.SetDescFields("A");
    d.SetCaseInsFields("B");
    TVOZAdvIndexDefs adv;
    // The stale entry carries the temporary flag and key size "5". Neither survives the conversion
    // below, because the framework form has neither.
    adv.Add("stale", "A", 0, true, "", "", "5");
    ConvertIndexDefsToAdvIndexDefs(framework, adv);
    ASSERT_EQ(adv.Count(), 1);
    EXPECT_EQ(adv[0].Name(), "ByB");
    EXPECT_EQ(adv[0].Fields(), "B;A");
    EXPECT_EQ(adv[0].DescFields(), "A");
    EXPECT_EQ(adv[0].CaseInsFields(), "B");
    EXPECT_EQ(adv[0].Options(), db::ixUnique | db::ixCaseInsensitive);
    EXPECT_EQ(adv[0].MaxIndexedSizes(), "");
    EXPECT_FALSE(adv[0].Temporary());

    TVOZIndexDefs engine;
    // Back in the engine form, the per-column lists decide the flags. A stays case-sensitive
    // despite the ixCaseInsensitive option, the B;A order is kept, and both columns fall back to
    // key size 20.
    ConvertAdvIndexDefsToVOZIndexDefs(adv, engine, fields);
    ASSERT_EQ(engine.GetCount(), 1);
    EXPECT_EQ(Columns(*engine.GetIndexDef(0)),
              (std::vector<ColumnView>{{"B", false, true, 20}, {"A", true, false, 20}}));
}

TEST(ConstraintForIndex, PrimaryAndUniqueIndexesGiveTheirNamedConstraints) {
    db::TFieldDefs fields;
    fields.Add("ID", db::ftInteger);
    fields.Add("LastName", db::ftString, 20);
    fields.Add("FirstName", db::ftString, 20);
    struct Case {
        db::TIndexOptions Options;
        std::string Fields;
        const char* Expected;  // nullptr: no constraint
        TVOZConstraintType Type;
    };
    // Constraint names join a kind prefix and the field names with '$'. Primary takes precedence
    // over unique when both options are set. An index that is neither primary nor unique adds
    // nothing and gives nullptr.
    for (const Case& c : {Case{db::ixPrimary, "ID", "C_PK$ID", ctPK},
                          Case{db::ixPrimary | db::ixUnique, "ID", "C_PK$ID", ctPK},
                          Case{db::ixUnique, "LastName;FirstName", "C_Unique$LastName$FirstName", ctUnique},
                          Case{0, "LastName", nullptr, ctUnique}}) {
        TVOZIndexDef index;
        FillVOZIndexDef(index, "IX", c.Fields, c.Options, false, "", "", "", fields);
        TVOZConstraintDefs constraints;
        TVOZConstraintDefUnique* added = AddConstraintForIndex(index, constraints);
        if (!c.Expected) {
            EXPECT_EQ(added, nullptr);
            EXPECT_EQ(constraints.GetCount(), 0);
            continue;
        }
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(constraints.GetCount(), 1);
        EXPECT_EQ(added->Name(), c.Expected);
        EXPECT_EQ(added->ConstraintType(), c.Type);
        EXPECT_EQ(added->IndexName(), "IX");
        // The constraint gets one column for each column of its index.
        EXPECT_EQ(added->Columns.size(), static_cast<size_t>(index.GetColumnCount()));
    }
}
