// Table definitions: look-ups, copying and edits of the definition lists,
// the constraint an index brings, and default values.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/VOZBase.h"
#include "tests/engine/foundation/StreamTestSupport.h"
#include "tests/engine/storage/TableDefsTestSupport.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::ExpectError;
using voz_test::NativeErrorOf;

using namespace voz_test::tabledefs;

// ---------------------------------------------------------------------------
// Look-ups and list operations

TEST(TableDefsLists, LookUpByNameAndObjectId) {
    // Four fields with object ids 10 to 13; "Name" and "name" differ only in case, so the look-ups
    // below show that names are matched without regard to case and that the earlier of two matches
    // wins.
    TVOZFieldDefs defs;
    const char* names[] = {"Id", "Name", "name", "\xC7\xE1\xDF"};
    for (int i = 0; i < 4; ++i) {
        TVOZFieldDef* f = defs.AddCreated();
        f->SetName(names[i]);
        f->SetObjectID(10 + i);
    }
    EXPECT_EQ(defs.GetDefNumberByName("NAME"), 1) << "the first of two equal names";
    EXPECT_EQ(defs.GetDefNumberByName("iD"), 0);
    EXPECT_EQ(defs.GetDefNumberByName("\xC7\xE1\xDF"), 3);
    // A prefix of a name does not match, because whole names are compared; a miss gives -1 by
    // number and null by pointer.
    EXPECT_EQ(defs.GetDefNumberByName("Nam"), -1);
    EXPECT_EQ(defs.GetFieldDefByName("missing"), nullptr);
    EXPECT_EQ(defs.GetFieldDefByName("ID"), defs.GetDef(0));
    // Object id 13 was given to the fourth field (10 + 3), so its position is 3.
    EXPECT_EQ(defs.GetDefNumberByObjectId(13), 3);
    EXPECT_EQ(defs.GetDefByObjectId(99), nullptr);
}

TEST(TableDefsLists, InsertMoveDeleteSetDef) {
    TVOZIndexDefs defs;
    for (const char* n : {"a", "b", "c"}) AddIndex(defs, n, 0, {});
    // Moving item 0 to position 2 takes "a" out and puts it last, so "abc" becomes "bca".
    defs.Move(0, 2);
    // Joins the one-letter names in list order, so each edit can be checked as a single string.
    auto order = [&] {
        std::string s;
        for (int32_t i = 0; i < defs.GetCount(); ++i) s += defs.GetIndexDef(i)->Name();
        return s;
    };
    EXPECT_EQ(order(), "bca");
    auto d = std::make_unique<TVOZIndexDef>();
    d->SetName("x");
    // Insert at 1 puts the new definition before "c", so "bca" becomes "bxca"; the unique_ptr is
    // moved into the list.
    defs.Insert(1, std::move(d));
    EXPECT_EQ(order(), "bxca");
    defs.Delete(0);
    EXPECT_EQ(order(), "xca");
    auto e = std::make_unique<TVOZIndexDef>();
    e->SetName("y");
    // SetIndexDef replaces the item at position 2 instead of inserting one, so the count stays at
    // three.
    defs.SetIndexDef(2, std::move(e));
    EXPECT_EQ(order(), "xcy");
    // Three items are left, so 3 is past the end, and -1 is out of range too; the index "a" was
    // added with no columns, so its column 0 is out of range as well.
    EXPECT_THROW(defs.Delete(3), rtl::ERangeError);
    EXPECT_THROW(defs.GetDef(-1), rtl::ERangeError);
    EXPECT_THROW(defs.GetIndexDef(0)->GetIndexColumn(0), rtl::ERangeError);
    // An index list refuses a field definition and a null pointer alike, and both raise
    // EInvalidCast.
    EXPECT_THROW(defs.Add(std::make_unique<TVOZFieldDef>()), rtl::EInvalidCast);
    EXPECT_THROW(defs.Add(nullptr), rtl::EInvalidCast);
    defs.Clear();
    EXPECT_EQ(defs.GetCount(), 0);
}

TEST(TableDefsLists, AssignCopiesEveryDefinition) {
    TVOZFieldDefs fields;
    TVOZFieldDef* f = fields.AddCreated();
    f->SetName("Price");
    f->SetSchemaName(u"s");
    f->SetFieldDefDataType(aftCurrency, 0);
    f->SetMemoryOffset(5);
    f->SetFieldNoReference(3);
    // The default value is set on the source so the copy can be checked for its own buffer below.
    f->DefaultValue().SetAsDouble(2.5);
    f->SetAutoincCycled(true);
    TVOZFieldDefs copy;
    copy.Assign(fields);
    ASSERT_EQ(copy.GetCount(), 1);
    const TVOZFieldDef* c = copy.GetDef(0);
    EXPECT_EQ(c->Name(), "Price");
    EXPECT_EQ(c->SchemaName(), u"s");
    EXPECT_EQ(c->MemoryOffset(), 5);
    EXPECT_EQ(c->FieldNoReference(), 0) << "not copied";
    EXPECT_TRUE(c->AutoincCycled());
    ExpectSameValue(c->DefaultValue(), f->DefaultValue());
    EXPECT_NE(c->DefaultValue().pData(), f->DefaultValue().pData()) << "a copy, not a link";

    TVOZFieldDefs dup;
    dup.AddCreated()->SetName("A");
    dup.AddCreated()->SetName("a");
    // Assign checks names without regard to case, so "A" and "a" clash, and the error names the
    // second of the two.
    ExpectError([&] { copy.Assign(dup); }, 10424, "Duplicate field name a - Native error: 10424");

    TVOZIndexDefs indexes;
    // The copy must hold its own column objects, so its column pointers differ from the source's,
    // while the column count, the temporary flag and the table state carry over.
    TVOZIndexDef* i = AddIndex(indexes, "I", 4, {u"A", u"B"});
    i->SetTemporary(true);
    i->SetTableState(9);
    TVOZIndexDefs icopy;
    icopy.Assign(indexes);
    EXPECT_EQ(icopy.GetIndexDef(0)->GetColumnCount(), 2);
    EXPECT_NE(icopy.GetIndexDef(0)->GetIndexColumn(0), i->GetIndexColumn(0));
    EXPECT_TRUE(icopy.GetIndexDef(0)->Temporary());
    EXPECT_EQ(icopy.GetIndexDef(0)->TableState(), 9);

    TVOZConstraintDefs cons;
    // One constraint of each kind, in the order PK, NOT NULL, CHECK, UNIQUE, so GetDef(1) is the
    // NOT NULL and GetDef(2) the CHECK; equal saved bytes show that every stored field was copied.
    FillUnique(cons.AddPK());
    AddNotNullNTF(cons);
    cons.AddCheck()->MaxValue().SetAsInteger(5);
    FillUnique(cons.AddUnique());
    TVOZConstraintDefs ccopy;
    ccopy.Assign(cons);
    EXPECT_EQ(Save(ccopy), Save(cons));
    // Comparing bytes cannot show the class, so the dynamic_cast checks that the copied PK is
    // still a primary constraint.
    EXPECT_NE(dynamic_cast<TVOZConstraintDefPrimary*>(ccopy.GetDef(0)), nullptr);

    TVOZIndexDef wrong;
    // A field definition refuses an index definition as its source.
    EXPECT_THROW(TVOZFieldDef().Assign(wrong), rtl::EInvalidCast);
    // A constraint takes only a source of its own format: a NOT NULL that
    // took a CHECK's type would be written as a CHECK without bounds.
    TVOZConstraintDefNotNull notNull;
    EXPECT_THROW(notNull.Assign(*cons.GetDef(2)), rtl::EInvalidCast);
    // The refused Assign leaves the target's constraint type unchanged.
    EXPECT_EQ(notNull.ConstraintType(), ctNotNull);
    // GetDef(1) is the NOT NULL, which neither a CHECK nor a UNIQUE accepts as a source.
    EXPECT_THROW(TVOZConstraintDefCheck().Assign(*cons.GetDef(1)), rtl::EInvalidCast);
    EXPECT_THROW(TVOZConstraintDefUnique().Assign(*cons.GetDef(1)), rtl::EInvalidCast);
    // The base constraint list has no InternalAddCreated of its own, so its items are added
    // through typed adders such as AddPK and AddCheck.
    ExpectError([&] { TVOZConstraintDefs().InternalAddCreated(); }, 30339,
                "The method 'InternalAddCreated' not overrided in class 'TVOZConstraintDefs' - Native error: 30339");
}

TEST(TableDefsLists, AssignByNames) {
    TVOZIndexDef d;
    // Starting with five columns and assigning three shows that the old columns are replaced, not
    // kept.
    d.SetColumnCount(5);
    d.AssignByNames({"A", "B", "C"}, {"ASC", "DESC", "desc"}, {"CASE", "NO_CASE", "no_case"});
    ASSERT_EQ(d.GetColumnCount(), 3);
    EXPECT_EQ(d.GetIndexColumn(1)->FieldName(), u"B");
    EXPECT_FALSE(d.GetIndexColumn(0)->Descending());
    EXPECT_TRUE(d.GetIndexColumn(1)->Descending());
    EXPECT_FALSE(d.GetIndexColumn(2)->Descending()) << "exact words only";
    // "NO_CASE" makes the column case-insensitive, but lower-case "no_case" does not, just as
    // "desc" leaves the column ascending.
    EXPECT_TRUE(d.GetIndexColumn(1)->CaseInsensitive());
    EXPECT_FALSE(d.GetIndexColumn(2)->CaseInsensitive());
    EXPECT_EQ(d.GetIndexColumn(2)->MaxIndexedSize(), 20);
    // The lengths are checked in pairs: names against directions raises 10278 and names against
    // cases raises 10279, and L1 and L2 are the two lengths compared.
    ExpectError([&] { d.AssignByNames({"A", "B"}, {"ASC"}, {"CASE", "CASE"}); }, 10278,
                "Error - different list lengths. L1 = 2, L2 = 1 - Native error: 10278");
    ExpectError([&] { d.AssignByNames({"A"}, {"ASC"}, {}); }, 10279,
                "Error - different list lengths. L1 = 1, L2 = 0 - Native error: 10279");
}

// ---------------------------------------------------------------------------
// Index search

TEST(TableDefsLists, FindIndex) {
    TVOZFieldDefs fields;
    fields.AddCreated()->SetName("Num");
    fields.GetDef(0)->SetFieldDefDataType(bftSignedInt32, 0);
    fields.AddCreated()->SetName("Txt");
    fields.GetDef(1)->SetFieldDefDataType(bftVarchar, 10);

    // The five indexes get object ids 1 to 5, and FindIndex returns the object id of the match,
    // not its position: the first case finds NumCI with id 1 at position 0.
    TVOZIndexDefs idx;
    TVOZIndexDef* numCI = AddIndex(idx, "NumCI", 1, {u"Num"});
    numCI->GetIndexColumn(0)->SetCaseInsensitive(true);
    AddIndex(idx, "NumCS", 2, {u"num"});
    TVOZIndexDef* txtDesc = AddIndex(idx, "TxtDesc", 3, {u"Txt", u"Num"});
    txtDesc->GetIndexColumn(0)->SetDescending(true);
    TVOZIndexDef* txtCI = AddIndex(idx, "TxtCI", 4, {u"TXT"});
    txtCI->GetIndexColumn(0)->SetCaseInsensitive(true);
    TVOZIndexDef* tmp = AddIndex(idx, "Tmp", 5, {u"Txt"});
    tmp->SetTemporary(true);
    tmp->SetSessionID(7);

    using V = std::vector<std::string>;
    const struct {
        V names, ascDesc, cases;
        int32_t session;
        int32_t expected;
    } cases[] = {
        {{"NUM"}, {"ASC"}, {"CASE"}, 0, 1},        // a numeric column ignores CASE
        {{"Num"}, {"ASC"}, {"NO_CASE"}, 0, 1},     // NO_CASE needs a case-insensitive column
        {{"Num"}, {"DESC"}, {""}, 0, -1},
        {{"Txt"}, {""}, {""}, 0, 3},               // the first with that leading column
        {{"Txt"}, {"ASC"}, {""}, 0, 4},
        {{"Txt"}, {"ASC"}, {"CASE"}, 0, -1},       // text: CASE rules out a case-insensitive column
        {{"Txt"}, {"ASC"}, {"CASE"}, 7, 5},        // the session's own temporary index
        {{"Txt", "Num"}, {"DESC", "ASC"}, {"", ""}, 0, 3},
        {{"Txt", "Num", "X"}, {"", "", ""}, {"", "", ""}, 0, -1},
        {{"Other"}, {""}, {""}, 0, -1},
        {V{}, V{}, V{}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.names) + ::testing::PrintToString(c.ascDesc) +
                     ::testing::PrintToString(c.cases));
        // IsIndexExists must be true exactly when FindIndex finds an id.
        EXPECT_EQ(idx.FindIndex(&c.names, &c.ascDesc, &c.cases, c.session, &fields), c.expected);
        EXPECT_EQ(idx.IsIndexExists(&c.names, &c.ascDesc, &c.cases, c.session, &fields), c.expected != -1);
    }

    // Once no numeric index ignores case, NO_CASE finds nothing.
    numCI->GetIndexColumn(0)->SetCaseInsensitive(false);
    // The lower-case "num" column of NumCS still matches "Num", yet NO_CASE now finds nothing,
    // because NO_CASE needs a case-insensitive column even for a numeric one.
    const V num{"Num"}, ascOnly{"ASC"}, noCase{"NO_CASE"};
    EXPECT_EQ(idx.FindIndex(&num, &ascOnly, &noCase, 0, &fields), -1);

    const V one{"Txt"}, none;
    // Each null list has its own code: names 10389, directions 10390, cases 10391.
    ExpectError([&] { idx.FindIndex(nullptr, &one, &one, 0, &fields); }, 10389, "Nil pointer occured - Native error: 10389");
    ExpectError([&] { idx.FindIndex(&one, nullptr, &one, 0, &fields); }, 10390, "Nil pointer occured - Native error: 10390");
    ExpectError([&] { idx.FindIndex(&one, &one, nullptr, 0, &fields); }, 10391, "Nil pointer occured - Native error: 10391");
    // Directions shorter than names give 10276, and cases shorter than names give 10277.
    EXPECT_EQ(NativeErrorOf([&] { idx.FindIndex(&one, &none, &none, 0, &fields); }), 10276);
    EXPECT_EQ(NativeErrorOf([&] { idx.FindIndex(&one, &one, &none, 0, &fields); }), 10277);
    // Without field definitions no column counts as text.
    const V asc{"ASC"}, caseSensitive{"CASE"};
    EXPECT_EQ(idx.FindIndex(&one, &asc, &caseSensitive, 0, &fields), -1);
    // With null field definitions the case-insensitive TxtCI (id 4) is accepted for CASE, while
    // with the fields given it is ruled out.
    EXPECT_EQ(idx.FindIndex(&one, &asc, &caseSensitive, 0, nullptr), 4);
}

// ---------------------------------------------------------------------------
// Constraints implied by indexes

TEST(TableDefsLists, AddConstraintForIndex) {
    TVOZConstraintDefs cons;
    TVOZIndexDefs idx;
    TVOZIndexDef* pk = AddIndex(idx, "PK", 21, {u"A", u"B"});
    pk->SetPrimary(true);
    pk->SetUnique(true);
    TVOZConstraintDefUnique* c = AddConstraintForIndex(*pk, cons);
    // A primary index yields a primary constraint that records the index's name, its object id 21
    // and its columns in order.
    ASSERT_NE(dynamic_cast<TVOZConstraintDefPrimary*>(c), nullptr);
    EXPECT_EQ(c->Name(), "C_PK$A$B");
    EXPECT_EQ(c->IndexName(), "PK");
    EXPECT_EQ(c->IndexObjectID(), 21);
    EXPECT_EQ(c->Columns, (std::vector<TVOZConstraintColumn>{{"A", 0}, {"B", 0}}));

    TVOZIndexDef* un = AddIndex(idx, "U", 22, {std::u16string(200, u'x'), std::u16string(100, u'y')});
    un->SetUnique(true);
    c = AddConstraintForIndex(*un, cons);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ConstraintType(), ctUnique);
    // Names are cut to 255 characters: "C_Unique$", 200 x's, "$" and 100 y's make 310, so the y's
    // are cut short.
    EXPECT_EQ(c->Name(), ("C_Unique$" + std::string(200, 'x') + "$" + std::string(100, 'y')).substr(0, 255));

    // An index that is neither unique nor primary adds no constraint and gives null, so the list
    // still holds two.
    EXPECT_EQ(AddConstraintForIndex(*AddIndex(idx, "Plain", 23, {u"A"}), cons), nullptr);
    EXPECT_EQ(cons.GetCount(), 2);
}

// ---------------------------------------------------------------------------
// Default expressions

namespace {

// Keeps the text it was asked to parse, so a test can check what reached it; it counts as empty
// until something has been parsed.
class FakeExpression : public TVOZExpression {
public:
    bool ParseForDefaultValueExpression(const std::u16string& DefaultValue) override {
        Parsed = DefaultValue;
        return true;
    }
    TVOZVariant* GetValue(bool) override { return nullptr; }
    bool GetResult() override { return false; }
    bool IsEmpty() const override { return Parsed.empty(); }
    std::u16string Parsed;
};

// Installs a fake SQL engine that calls texts ending in "()" expressions,
// and puts the earlier services back at the end.
class FakeSqlEngine {
public:
    // Asked counts the calls to IsNonConstantExpression, so a test can tell when a value never
    // reached the engine; the text "boom" throws to model a failing parse.
    FakeSqlEngine() {
        TVOZExpressionServices s;
        s.CreateExpression = [] { return std::make_unique<FakeExpression>(); };
        // The lambda captures this, so these services must not outlive the object; the destructor
        // puts the earlier services back before that.
        s.IsNonConstantExpression = [this](const TVOZVariant& v) {
            ++Asked;
            const std::string text = v.AsAnsiString();
            if (text == "boom") throw std::runtime_error("parse failure");
            return text.size() > 2 && text.compare(text.size() - 2, 2, "()") == 0;
        };
        // RegisterExpressionServices returns the services it replaces, and they are kept here so
        // the destructor can restore them.
        FPrevious = RegisterExpressionServices(std::move(s));
    }
    ~FakeSqlEngine() { RegisterExpressionServices(std::move(FPrevious)); }
    int Asked = 0;

private:
    TVOZExpressionServices FPrevious;
};

}  // namespace

TEST(TableDefsDefaults, ConstantDefaultsWithoutSqlEngine) {
    TVOZFieldDef f;
    // "NOW()" would count as non-constant under FakeSqlEngine, but with no engine registered it
    // stays a constant default with no expression.
    f.DefaultValue().SetAsAnsiString("NOW()");
    f.CreateDefaultValueExprIfNeeded();
    EXPECT_EQ(f.DefaultValueExpr(), nullptr);
    EXPECT_EQ(CreateVOZExpression(), nullptr);
    EXPECT_FALSE(IsNonConstantExpression(f.DefaultValue()));
}

TEST(TableDefsDefaults, NonConstantDefaultsGetAnExpression) {
    FakeSqlEngine sql;
    TVOZFieldDefs defs;
    TVOZFieldDef* f = defs.AddCreated();
    f->SetFieldDefDataType(aftDateTime, 0);
    f->DefaultValue().SetAsWideString(u"NOW()");
    // The type is set first, and the expression is built only when CreateDefaultValueExprIfNeeded
    // is called.
    f->CreateDefaultValueExprIfNeeded();
    ASSERT_NE(f->DefaultValueExpr(), nullptr);
    EXPECT_EQ(static_cast<FakeExpression*>(f->DefaultValueExpr())->Parsed, u"NOW()");

    // Loading and copying rebuild it; a constant default has none.
    TVOZFieldDefs back;
    Load(back, Save(defs));
    EXPECT_NE(back.GetDef(0)->DefaultValueExpr(), nullptr);
    TVOZFieldDef copy;
    copy.Assign(*f);
    EXPECT_NE(copy.DefaultValueExpr(), nullptr);
    // "5" does not end in "()", so asking again after the change removes the expression.
    copy.DefaultValue().SetAsWideString(u"5");
    copy.CreateDefaultValueExprIfNeeded();
    EXPECT_EQ(copy.DefaultValueExpr(), nullptr);

    // Not asked for NULL, empty, or non-text values; a failing test is false.
    const int asked = sql.Asked;
    // A varchar variant that has no data is NULL.
    TVOZVariant v(bftVarchar);
    EXPECT_FALSE(IsNonConstantExpression(v));
    // One zero byte with length 1 makes a non-NULL, empty text.
    char empty[1] = {0};
    v.SetData(empty, 1, bftVarchar, true);
    ASSERT_FALSE(v.IsNull());
    EXPECT_FALSE(IsNonConstantExpression(v));
    TVOZVariant number(bftSignedInt32);
    number.SetAsInteger(3);
    EXPECT_FALSE(IsNonConstantExpression(number));
    // None of the three values reached the engine's test.
    EXPECT_EQ(sql.Asked, asked);
    TVOZVariant boom(bftVarchar);
    boom.SetAsAnsiString("boom");
    EXPECT_FALSE(IsNonConstantExpression(boom));
}
