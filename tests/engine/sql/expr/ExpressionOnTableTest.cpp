// Filters evaluated by the storage engine on a real disk table, built as
// trees and written as text: each filter gives the same rows whether an
// index serves it or every record is tested, NULL keys included.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "engine/sql/VOZExpressions.h"
#include "engine/storage/disk/VOZDiskRecordManager.h"
#include "platform/rtl/CodePage.h"
#include "tests/engine/sql/expr/ExprTestValues.h"
#include "tests/engine/storage/TempDir.h"
#include "tests/engine/storage/cursor/LocalDiskFixture.h"
#include "tests/support/EngineErrors.h"
#include "tests/support/SqlRuntimeEnvironment.h"

namespace voz_test {
namespace {

using voz_local_test::Connected;
using voz_local_test::CreateDatabaseFile;

// Table E (ID Integer primary key, A Integer, S String 10) holding
// (1, 1, 'a'), (2, NULL, NULL), (3, 3, 'b'), with the indexes asked for.
void CreateTableE(TVOZLocalSession& Session, bool IndexOnA, bool IndexOnS) {
    // The fields are added as ID, A, S, so their numbers are 0, 1 and 2; InsertRows and the other
    // writers set values by those numbers.
    TVOZFieldDefs fields;
    TVOZIndexDefs indexes;
    TVOZConstraintDefs constraints;
    auto add = [&](const char* name, TVOZAdvancedFieldType type, int32_t size) {
        TVOZFieldDef* f = fields.AddCreated();
        f->SetName(name);
        f->SetFieldDefDataType(type, size);
        f->RecalcInternalSizes();
    };
    add("ID", aftInteger, 0);
    add("A", aftInteger, 0);
    add("S", aftString, 10);
    // The primary key on ID exists in every layout, so even with no index on A or S the table has
    // an index.
    TVOZIndexDef* pk = indexes.AddCreated();
    pk->SetName("PK_E");
    pk->AssignByNames({"ID"}, {"ASC"}, {"CASE"});
    pk->SetUnique(true);
    pk->SetPrimary(true);
    if (IndexOnA) {
        TVOZIndexDef* ia = indexes.AddCreated();
        ia->SetName("IA");
        ia->AssignByNames({"A"}, {"ASC"}, {"CASE"});
    }
    if (IndexOnS) {
        TVOZIndexDef* is = indexes.AddCreated();
        is->SetName("IS");
        // S is indexed descending, so comparisons on S also go through a key whose order runs the
        // other way.
        is->AssignByNames({"S"}, {"DESC"}, {"CASE"});
    }
    // This cursor only creates the table; rows are written later through separate TableCursor
    // objects on the same session.
    TVOZLocalCursor c;
    c.SetSession(&Session);
    c.SetTableName("E");
    c.CreateTable(fields, indexes, constraints, false);
}

void InsertRows(TVOZLocalSession& Session) {
    voz_local_test::TableCursor t(Session, "E");
    struct Row {
        int32_t id, a;
        const char* s;
    };
    // -1 for a and nullptr for s leave that row's variants unset, which gives row 2 NULL in A and
    // S.
    const Row rows[] = {{1, 1, "a"}, {2, -1, nullptr}, {3, 3, "b"}};
    for (const Row& r : rows) {
        t.C.InternalInsert();
        // The record buffer is initialised after InternalInsert and before any value is set.
        t.C.InternalInitRecord(t.Buffer(), true);
        TVOZVariant id, a, s;
        id.SetDataAsSignedInt32(r.id);
        if (r.a >= 0) a.SetDataAsSignedInt32(r.a);
        if (r.s) s.SetDataAsAnsiString(r.s);
        t.C.SetFieldValue(id, 0, false, nullptr);
        t.C.SetFieldValue(a, 1, false, nullptr);
        t.C.SetFieldValue(s, 2, false, nullptr);
        t.C.InternalPost(true);
        // ASSERT in a void helper returns from InsertRows only: a failed post stops the remaining
        // inserts, and the test carries on with fewer rows.
        ASSERT_EQ(t.C.ErrorCode(), 0);
    }
}

using FilterMaker = std::function<TVOZExprNodePtr(TVOZCursor*)>;

// The cursor t is declared before filter, so it outlives it; clearing the filter before returning
// keeps the cursor from pointing at an expression that is about to be destroyed.
std::set<int32_t> RowsOf(TVOZLocalSession& Session, const FilterMaker& Make) {
    voz_local_test::TableCursor t(Session, "E");
    TVOZSQLExpression filter(Make(&t.C));
    t.C.SetSQLFilter(&filter, nullptr, nullptr);
    std::set<int32_t> ids;
    // Every row the filter lets through comes from Next returning grrOK; the first other result
    // ends the loop.
    t.First();
    while (t.Next() == grrOK) ids.insert(t.Id());
    t.C.SetSQLFilterExpression(nullptr);
    // Every node taken out for a scan came back.
    EXPECT_EQ(filter.ExtractedNodeCount(), 0);
    return ids;
}

// Each filter runs under four index layouts on a fresh database, and the expected rows are the
// same in all of them.
TEST(ExpressionOnTable, FiltersGiveTheSameRowsWithAndWithoutAnIndex) {
    auto A = [](TVOZCursor* c) { return std::make_unique<TVOZExprNodeField>(c, "A", ""); };
    auto S = [](TVOZCursor* c) { return std::make_unique<TVOZExprNodeField>(c, "S", ""); };
    struct Case {
        const char* what;
        FilterMaker make;
        std::set<int32_t> rows;
    };
    // With rows (1,1,'a'), (2,NULL,NULL) and (3,3,'b'): two-valued A <= 3 keeps row 2, so NULL
    // sorts below 3, while three-valued A = NULL keeps no row at all.
    const Case cases[] = {
        {"A > 1", [&](TVOZCursor* c) { return Cmp(doGT, A(c), Int(1)); }, {3}},
        {"NOT (A > 1)", [&](TVOZCursor* c) { return Bool(doNOT, Cmp(doGT, A(c), Int(1))); }, {1, 2}},
        {"A < 3", [&](TVOZCursor* c) { return Cmp(doLT, A(c), Int(3)); }, {1}},
        {"A <= 3 two-valued", [&](TVOZCursor* c) { return Cmp(doLE, A(c), Int(3), false); }, {1, 2, 3}},
        {"A = NULL two-valued", [&](TVOZCursor* c) { return Cmp(doEQ, A(c), Null(), false); }, {2}},
        {"A = NULL three-valued", [&](TVOZCursor* c) { return Cmp(doEQ, A(c), Null(), true); }, {}},
        {"A IS NULL", [&](TVOZCursor* c) { return Bool(doISNULL, A(c)); }, {2}},
        {"A IS NOT NULL", [&](TVOZCursor* c) { return Bool(doISNOTNULL, A(c)); }, {1, 3}},
        {"S < 'b' (strings two-valued)", [&](TVOZCursor* c) { return Cmp(doLT, S(c), Str("b"), false); }, {1, 2}},
        {"S > 'a'", [&](TVOZCursor* c) { return Cmp(doGT, S(c), Str("a"), false); }, {3}},
        {"S >= NULL two-valued", [&](TVOZCursor* c) { return Cmp(doGE, S(c), Null(bftVarchar), false); }, {1, 2, 3}},
        {"S = 'B' ignoring case", [&](TVOZCursor* c) { return Cmp(doEQ, S(c), Str("B"), false, true); }, {3}},
        {"'a' < S", [&](TVOZCursor* c) { return Cmp(doLT, Str("a"), S(c), false); }, {3}},
        {"A > '2' as text", [&](TVOZCursor* c) { return Cmp(doGT, A(c), Str("2")); }, {3}},
        {"A >= 1 AND S < 'b'",
         [&](TVOZCursor* c) { return Bool(doAND, Cmp(doGE, A(c), Int(1)), Cmp(doLT, S(c), Str("b"), false)); },
         {1}},
        {"A = 1 OR S IS NULL",
         [&](TVOZCursor* c) { return Bool(doOR, Cmp(doEQ, A(c), Int(1)), Bool(doISNULL, S(c))); },
         {1, 2}},
    };
    // Bit 1 adds the index on A and bit 2 the index on S: 0 means the primary key only, 1 adds IA,
    // 2 adds IS, and 3 adds both.
    for (int layout = 0; layout < 4; ++layout) {
        // Each layout gets its own folder and database file, so neither indexes nor rows carry
        // over from the layout before.
        voztest::TempFolder dir;
        const std::string path = dir.Path("e.voz");
        CreateDatabaseFile(path);
        auto session = Connected(path);
        CreateTableE(*session, layout & 1, layout & 2);
        InsertRows(*session);
        for (const Case& c : cases) EXPECT_EQ(RowsOf(*session, c.make), c.rows) << c.what << ", indexes " << layout;
    }
}

// The rows a text filter lets through, read as the data set reads them:
// the cursor parses the text with the grammar the runtime installed.
std::set<int32_t> RowsOfText(TVOZLocalSession& Session, const std::u16string& Filter, bool CaseInsensitive = false) {
    voz_local_test::TableCursor t(Session, "E");
    t.C.ActivateFilters(Filter, CaseInsensitive, false);
    std::set<int32_t> ids;
    t.First();
    while (t.Next() == grrOK) ids.insert(t.Id());
    // The filter is removed before t goes out of scope, as in RowsOf.
    t.C.DeactivateFilters();
    return ids;
}

TEST(ExpressionOnTable, TextFiltersGiveTheSameRowsWithAndWithoutAnIndex) {
    struct Case {
        const char16_t* filter;
        std::set<int32_t> rows;
    };
    // The parsed text sets its own NULL rules: a column against NULL matches the NULL row, so A =
    // NULL gives {2} here while the three-valued tree case above gives none.
    const Case cases[] = {
        {u"A > 1", {3}},
        {u"NOT (A > 1)", {1, 2}},
        // A NULL text is lower than every text constant.
        {u"S < 'b'", {1, 2}},
        {u"A < 3", {1}},
        {u"A >= 1 AND A <= 3", {1, 3}},
        {u"A = NULL", {2}},
        {u"A IS NULL", {2}},
        {u"A IS NOT NULL", {1, 3}},
        {u"S = NULL", {2}},
        {u"S <> 'a'", {2, 3}},
        // LIKE matches a NULL as an empty text, a prefix pattern too.
        {u"S NOT LIKE 'a%'", {2, 3}},
        {u"S > 'a'", {3}},
        {u"'a' < S", {3}},
        {u"S IN ('a', 'b')", {1, 3}},
        {u"A BETWEEN 2 AND 3", {3}},
        {u"S LIKE 'a%'", {1}},
        {u"S LIKE '_'", {1, 3}},
        {u"A = 1 OR S IS NULL", {1, 2}},
        {u"A >= 1 AND S < 'b'", {1}},
        {u"A + 1 = 4", {3}},
        // No column against the NULL keyword: three-valued, false on every
        // row, so NOT keeps every row.
        {u"NOT (A + 0 = NULL)", {1, 2, 3}},
        {u"COALESCE(A, 0) = 0", {2}},
        {u"ID = 2 AND A IS NULL", {2}},
    };
    // The text filters run through the same four layouts, so the parser's output is checked both
    // with an index and without one.
    for (int layout = 0; layout < 4; ++layout) {
        voztest::TempFolder dir;
        const std::string path = dir.Path("e.voz");
        CreateDatabaseFile(path);
        auto session = Connected(path);
        CreateTableE(*session, layout & 1, layout & 2);
        InsertRows(*session);
        for (const Case& c : cases)
            EXPECT_EQ(RowsOfText(*session, c.filter), c.rows) << rtl::WideToCp1256(c.filter) << ", indexes " << layout;
        // The case-insensitive flag is checked once per layout: 'B' finds row 3, which holds 'b'.
        EXPECT_EQ(RowsOfText(*session, u"S = 'B'", true), (std::set<int32_t>{3})) << "ignoring case";
    }
}

TEST(ExpressionOnTable, AWideConstantIsNeverNarrowedToQuestionMarks) {
    // A row holding '?': a constant narrowed with loss would find it.
    for (bool indexed : {false, true}) {
        voztest::TempFolder dir;
        const std::string path = dir.Path("e.voz");
        CreateDatabaseFile(path);
        auto session = Connected(path);
        CreateTableE(*session, false, indexed);
        {
            voz_local_test::TableCursor t(*session, "E");
            t.C.InternalInsert();
            t.C.InternalInitRecord(t.Buffer(), true);
            TVOZVariant id, s;
            id.SetDataAsSignedInt32(4);
            s.SetDataAsAnsiString("?");
            t.C.SetFieldValue(id, 0, false, nullptr);
            // A is never set, so row 4 holds only ID and S.
            t.C.SetFieldValue(s, 2, false, nullptr);
            t.C.InternalPost(true);
            ASSERT_EQ(t.C.ErrorCode(), 0);
        }
        // If the wide constant were narrowed into '?', the = would find row 4 and the <> would
        // drop it; the expected {} and {4} rule out both.
        EXPECT_EQ(RowsOfText(*session, u"S = '\u4E2D'"), (std::set<int32_t>{})) << indexed;
        EXPECT_EQ(RowsOfText(*session, u"S <> '\u4E2D'"), (std::set<int32_t>{4})) << indexed;
        // The literal '?' does find row 4, which shows the row is there and that the empty answer
        // above comes from the constant.
        EXPECT_EQ(RowsOfText(*session, u"S = '?'"), (std::set<int32_t>{4})) << indexed;
    }
}

TEST(ExpressionOnTable, LocateFindsTheNullRow) {
    voztest::TempFolder dir;
    const std::string path = dir.Path("e.voz");
    CreateDatabaseFile(path);
    auto session = Connected(path);
    CreateTableE(*session, true, false);
    InsertRows(*session);
    voz_local_test::TableCursor t(*session, "E");
    // IndexOnA is set here, so the NULL key is looked up with an index on A present; the NULL row
    // is row 2.
    ASSERT_TRUE(t.C.Locate("A", rtl::Variant::Null(), false, false));
    EXPECT_EQ(t.Id(), 2);
    ASSERT_TRUE(t.C.Locate("S", rtl::Variant(std::string("b")), false, false));
    EXPECT_EQ(t.Id(), 3);
}

// The three texts fail in three different ways (an unfinished condition, an unknown column, blank
// text), and each is expected to raise its own native error.
TEST(ExpressionOnTable, ABadFilterTextLeavesNoFilter) {
    voztest::TempFolder dir;
    const std::string path = dir.Path("e.voz");
    CreateDatabaseFile(path);
    auto session = Connected(path);
    CreateTableE(*session, false, false);
    InsertRows(*session);
    voz_local_test::TableCursor t(*session, "E");
    EXPECT_EQ(NativeErrorOf([&] { t.C.ActivateFilters(u"A > 1 AND", false, false); }), 30069);
    EXPECT_EQ(NativeErrorOf([&] { t.C.ActivateFilters(u"NOSUCH = 1", false, false); }), 30115);
    EXPECT_EQ(NativeErrorOf([&] { t.C.ActivateFilters(u" ", false, false); }), 30119);
    // After all three failures no filter is left in place, so a bad text never leaves part of a
    // filter behind.
    EXPECT_FALSE(t.C.IsFilterApplied());
}

}  // namespace
}  // namespace voz_test

namespace voz_test {
namespace {

// The program's Lunar look-up: the table of days (Year, Month, Day of the
// Solar calendar, GDay of the Lunar one) indexed on (Year, Month, Day), and
// the filter the program writes for one day. Year, Month and Day are
// reserved words that name columns here.
TEST(ExpressionOnTable, TheLunarLookUpIsServedByTheIndex) {
    for (bool indexed : {true, false}) {
        voztest::TempFolder dir;
        const std::string path = dir.Path("m.voz");
        CreateDatabaseFile(path);
        auto session = Connected(path);
        {
            TVOZFieldDefs fields;
            TVOZIndexDefs indexes;
            TVOZConstraintDefs constraints;
            // The four smallint columns are numbered 0 to 3 in this order; GDay is field 3, which
            // the read loop fetches.
            for (const char* name : {"Year", "Month", "Day", "GDay"}) {
                TVOZFieldDef* f = fields.AddCreated();
                f->SetName(name);
                f->SetFieldDefDataType(aftSmallint, 0);
                f->RecalcInternalSizes();
            }
            if (indexed) {
                TVOZIndexDef* ymd = indexes.AddCreated();
                ymd->SetName("IYMD");
                ymd->AssignByNames({"Year", "Month", "Day"}, {"ASC", "ASC", "ASC"}, {"CASE", "CASE", "CASE"});
            }
            TVOZLocalCursor c;
            c.SetSession(session.get());
            c.SetTableName("tbMain");
            c.CreateTable(fields, indexes, constraints, false);
        }
        voz_local_test::TableCursor t(*session, "tbMain");
        // Three years, three months and ten days make 90 rows; GDay is 100 * month + day, so month
        // 1, day 5 gives 105.
        for (int16_t year : {1402, 1403, 1404})
            for (int16_t month = 1; month <= 3; ++month)
                for (int16_t day = 1; day <= 10; ++day) {
                    t.C.InternalInsert();
                    t.C.InternalInitRecord(t.Buffer(), true);
                    // The GDay sum is computed as int, so it is cast back to int16_t for the
                    // array.
                    const int16_t values[] = {year, month, day, static_cast<int16_t>(100 * month + day)};
                    for (int32_t i = 0; i < 4; ++i) {
                        TVOZVariant v;
                        v.SetDataAsSignedInt16(values[i]);
                        t.C.SetFieldValue(v, i, false, nullptr);
                    }
                    t.C.InternalPost(true);
                    ASSERT_EQ(t.C.ErrorCode(), 0);
                }
        // The conjuncts come as Day, Month, Year, the reverse of the index's column order, so the
        // index must be chosen whatever order the conjuncts take.
        t.C.ActivateFilters(u"Day = 5 and Month = 1 and Year = 1403", false, false);
        // Only the disk reads made while the filtered rows are read are counted, as the difference
        // of two readings of the counter.
        const int64_t before = DiskRecordReads();
        std::vector<int32_t> found;
        t.First();
        while (t.Next() == grrOK) {
            TVOZVariant gday;
            t.C.GetFieldValue(gday, 3, true);
            found.push_back(gday.AsInteger());
        }
        const int64_t reads = DiskRecordReads() - before;
        t.C.DeactivateFilters();
        EXPECT_EQ(found, std::vector<int32_t>{105}) << indexed;
        // With the index only the one matching record is read; without it, at least each of the 90
        // rows is read and tested.
        if (indexed)
            EXPECT_EQ(reads, 1);
        else
            EXPECT_GE(reads, 90);
    }
}

}  // namespace
}  // namespace voz_test
