// Filters evaluated by the storage engine on a real disk table: each
// filter gives the same rows whether an index serves it or every record
// is tested, NULL keys included.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "engine/sql/VOZExpressions.h"
#include "tests/engine/sql/expr/ExprTestValues.h"
#include "tests/engine/storage/TempDir.h"
#include "tests/engine/storage/cursor/LocalDiskFixture.h"
#include "tests/support/SqlRuntimeEnvironment.h"

namespace voz_test {
namespace {

using voz_local_test::Connected;
using voz_local_test::CreateDatabaseFile;

// Table E (ID Integer primary key, A Integer, S String 10) holding
// (1, 1, 'a'), (2, NULL, NULL), (3, 3, 'b'), with the indexes asked for.
void CreateTableE(TVOZLocalSession& Session, bool IndexOnA, bool IndexOnS) {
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
        is->AssignByNames({"S"}, {"DESC"}, {"CASE"});
    }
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
    const Row rows[] = {{1, 1, "a"}, {2, -1, nullptr}, {3, 3, "b"}};
    for (const Row& r : rows) {
        t.C.InternalInsert();
        t.C.InternalInitRecord(t.Buffer(), true);
        TVOZVariant id, a, s;
        id.SetDataAsSignedInt32(r.id);
        if (r.a >= 0) a.SetDataAsSignedInt32(r.a);
        if (r.s) s.SetDataAsAnsiString(r.s);
        t.C.SetFieldValue(id, 0, false, nullptr);
        t.C.SetFieldValue(a, 1, false, nullptr);
        t.C.SetFieldValue(s, 2, false, nullptr);
        t.C.InternalPost(true);
        ASSERT_EQ(t.C.ErrorCode(), 0);
    }
}

using FilterMaker = std::function<TVOZExprNodePtr(TVOZCursor*)>;

std::set<int32_t> RowsOf(TVOZLocalSession& Session, const FilterMaker& Make) {
    voz_local_test::TableCursor t(Session, "E");
    TVOZSQLExpression filter(Make(&t.C));
    t.C.SetSQLFilter(&filter, nullptr, nullptr);
    std::set<int32_t> ids;
    t.First();
    while (t.Next() == grrOK) ids.insert(t.Id());
    t.C.SetSQLFilterExpression(nullptr);
    // Every node taken out for a scan came back.
    EXPECT_EQ(filter.ExtractedNodeCount(), 0);
    return ids;
}

TEST(ExpressionOnTable, FiltersGiveTheSameRowsWithAndWithoutAnIndex) {
    auto A = [](TVOZCursor* c) { return std::make_unique<TVOZExprNodeField>(c, "A", ""); };
    auto S = [](TVOZCursor* c) { return std::make_unique<TVOZExprNodeField>(c, "S", ""); };
    struct Case {
        const char* what;
        FilterMaker make;
        std::set<int32_t> rows;
    };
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
    for (int layout = 0; layout < 4; ++layout) {
        voztest::TempDir dir;
        const std::string path = dir.Path("e.voz");
        CreateDatabaseFile(path);
        auto session = Connected(path);
        CreateTableE(*session, layout & 1, layout & 2);
        InsertRows(*session);
        for (const Case& c : cases) EXPECT_EQ(RowsOf(*session, c.make), c.rows) << c.what << ", indexes " << layout;
    }
}

}  // namespace
}  // namespace voz_test
