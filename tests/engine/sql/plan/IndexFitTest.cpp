// A leaf's noted answers to whether an index of its table fits an ordering:
// given again only while the table's definitions and the ordering are the
// ones it was noted for, asked of the table again when an index is made or
// dropped behind its back, and a prepared ORDER BY keeps ordering right
// across such a change.
#include <gtest/gtest.h>

#include "engine/sql/plan/VOZIndexFit.h"
#include "engine/sql/query/VOZQuery.h"
#include "tests/engine/sql/plan/PlanFixture.h"

namespace {

using namespace voz_plan_test;

class IndexFitTest : public PlanTest {};

TEST_F(IndexFitTest, GivenAgainOnlyForTheDefinitionsAndOrderingItWasNotedFor) {
    MakeTable("T", {{1, "b", false, 1}, {2, "a", false, 2}});
    std::unique_ptr<TVOZTable> table = TableComponent("T");
    table->Open();
    const TVOZIndexFit::TList name{"NAME"}, id{"ID"}, asc{"ASC"}, desc{"DESC"}, cs{"CASE"};
    TVOZIndexFit fit;
    EXPECT_FALSE(fit.Fits(*table, name, asc, cs));
    EXPECT_FALSE(fit.Fits(*table, name, asc, cs));
    EXPECT_EQ(fit.Takes(), 1);
    // Another ordering is asked of the table.
    EXPECT_TRUE(fit.Fits(*table, id, asc, cs));
    EXPECT_EQ(fit.Takes(), 0);
    EXPECT_FALSE(fit.Fits(*table, id, desc, cs));
    EXPECT_EQ(fit.Takes(), 0);
    EXPECT_FALSE(fit.Fits(*table, name, asc, cs));

    // An index made, then dropped, behind the noted answer's back.
    Exec(u"CREATE INDEX IXNAME ON T (NAME)");
    EXPECT_TRUE(fit.Fits(*table, name, asc, cs));
    EXPECT_EQ(fit.Takes(), 0);
    EXPECT_TRUE(fit.Fits(*table, name, asc, cs));
    EXPECT_EQ(fit.Takes(), 1);
    Exec(u"DROP INDEX T.IXNAME");
    EXPECT_FALSE(fit.Fits(*table, name, asc, cs));
    EXPECT_EQ(fit.Takes(), 0);
}

// The index read backwards: a table whose definitions hold none for the
// ordering answers "none" again without a look while its definitions and
// the ordering stay; one that holds one is asked every time (its keys
// decide), and an index made or dropped behind the noted answer's back is
// seen.
TEST_F(IndexFitTest, InReverseNotesOnlyDefinitionsWithoutSuchAnIndex) {
    MakeTable("T", {{1, "b", false, 1}, {2, "a", false, 2}});
    std::unique_ptr<TVOZTable> table = TableComponent("T");
    table->Open();
    const TVOZIndexFit::TList name{"NAME"}, id{"ID"}, desc{"DESC"}, cs{"CASE"};
    TVOZIndexFit fit;
    struct TCase {
        const char16_t* Change;
        const TVOZIndexFit::TList* Fields;
        std::string Expected;
        int32_t Takes;
    };
    const TCase cases[] = {
        {u"", &name, "", 0},
        {u"", &name, "", 1},
        {u"", &name, "", 2},
        // The primary index read backwards: asked every time.
        {u"", &id, "PK_T", 0},
        {u"", &id, "PK_T", 0},
        {u"", &name, "", 0},
        {u"", &name, "", 1},
        {u"CREATE UNIQUE INDEX UXNAME ON T (NAME)", &name, "UXNAME", 0},
        {u"", &name, "UXNAME", 0},
        {u"DROP INDEX T.UXNAME", &name, "", 0},
        {u"", &name, "", 1},
    };
    for (const TCase& c : cases) {
        if (*c.Change) Exec(c.Change);
        SCOPED_TRACE(rtl::WideToCp1256(c.Change) + " " + c.Fields->front());
        EXPECT_EQ(fit.InReverse(*table, *c.Fields, desc, cs), c.Expected);
        EXPECT_EQ(fit.ReverseTakes(), c.Takes);
    }
    // The forward question keeps its own note.
    EXPECT_FALSE(fit.Fits(*table, name, desc, cs));
    EXPECT_EQ(fit.Takes(), 0);
    EXPECT_EQ(fit.InReverse(*table, name, desc, cs), "");
    EXPECT_EQ(fit.ReverseTakes(), 2);
}

// Neither way: the question a leaf asks before it hands its ordering up,
// noted as one answer only where both answers it joins are noted (no index
// to read backwards), and asked of the table again after any other
// question or when an index comes or goes behind its back.
TEST_F(IndexFitTest, NoneFitsIsNotedOnlyWhereBothOfItsAnswersAre) {
    MakeTable("T", {{1, "b", false, 1}, {2, "a", false, 2}});
    std::unique_ptr<TVOZTable> table = TableComponent("T");
    table->Open();
    const TVOZIndexFit::TList name{"NAME"}, id{"ID"}, asc{"ASC"}, desc{"DESC"}, cs{"CASE"};
    TVOZIndexFit fit;
    struct TCase {
        const char16_t* Change;
        const TVOZIndexFit::TList* Fields;
        const TVOZIndexFit::TList* AscDesc;
        bool Expected;
        int32_t Takes;  // of the forward question, which a noted answer counts too
    };
    const TCase cases[] = {
        {u"", &name, &desc, true, 0},
        {u"", &name, &desc, true, 1},
        {u"", &name, &desc, true, 2},
        // The primary index, forwards and backwards.
        {u"", &id, &asc, false, 0},
        {u"", &id, &desc, false, 0},
        {u"", &name, &desc, true, 0},
        {u"", &name, &desc, true, 1},
        {u"CREATE INDEX IXNAME ON T (NAME)", &name, &desc, true, 0},
        {u"", &name, &asc, false, 0},
        {u"CREATE UNIQUE INDEX UXNAME ON T (NAME)", &name, &desc, false, 0},
        {u"", &name, &desc, false, 1},
        {u"DROP INDEX T.UXNAME", &name, &desc, true, 0},
        {u"", &name, &desc, true, 1},
    };
    for (const TCase& c : cases) {
        if (*c.Change) Exec(c.Change);
        SCOPED_TRACE(rtl::WideToCp1256(c.Change) + " " + c.Fields->front() + " " + c.AscDesc->front());
        EXPECT_EQ(fit.NoneFits(*table, *c.Fields, *c.AscDesc, cs), c.Expected);
        EXPECT_EQ(fit.Takes(), c.Takes);
    }
}

// A prepared SELECT ordered by a column keeps its plan between runs; an
// index on that column made or dropped between runs changes whether the
// leaf orders its rows or hands the order up, and every run orders right.
TEST_F(IndexFitTest, APreparedOrderByStaysRightAsItsIndexComesAndGoes) {
    MakeTable("T", {{1, "c", false, 1}, {2, "a", false, 2}, {3, "d", false, 3}, {4, "b", false, 4}});
    Exec(u"CREATE INDEX IXNAME ON T (NAME)");
    TVOZQuery q;
    q.SetDatabaseName("D");
    q.SQL().SetText(u"SELECT ID, NAME FROM T WHERE ID >= :low ORDER BY NAME");
    q.Prepare();
    const auto run = [&](int32_t Low) {
        q.ParamByName("low").SetAsInteger(Low);
        q.Open();
        std::string names;
        for (; !q.Eof(); q.Next()) names += q.FieldByName("NAME").AsString();
        q.Close();
        return names;
    };
    for (const char16_t* change : {u"", u"DROP INDEX T.IXNAME", u"CREATE INDEX IXNAME ON T (NAME)"}) {
        if (*change) Exec(change);
        SCOPED_TRACE(rtl::WideToCp1256(change));
        EXPECT_EQ(run(1), "abcd");
        EXPECT_EQ(run(2), "abd");
        EXPECT_EQ(run(3), "bd");
    }
}

}  // namespace
