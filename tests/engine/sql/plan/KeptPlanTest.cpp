// The plan of a prepared SELECT kept between runs, taken again only with a
// table of the very definitions it was built over and for the settings it
// was built for; anything else leaves the table with the caller, who then
// builds a plan afresh.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/sql/plan/VOZKeptPlan.h"
#include "engine/sql/plan/VOZResultTableKeep.h"
#include "engine/sql/query/VOZPlanOperators.h"
#include "engine/sql/query/VOZQuery.h"
#include "platform/rtl/CodePage.h"
#include "tests/engine/sql/plan/PlanFixture.h"

namespace {

using namespace voz_plan_test;

class KeptPlanTest : public PlanTest {
protected:
    // T's ID and NAME through a projection that copies them into a result
    // table, as a prepared SELECT ID, NAME FROM T plans them; ordered by
    // Order (names joined by ";", those of Desc descending) where one is
    // given.
    std::unique_ptr<TVOZAO> Plan(const std::string& Order = "", const std::string& Desc = "") {
        TVOZFields list(2);
        list[0].FieldName = "ID";
        list[1].FieldName = "NAME";
        auto leaf = std::make_unique<TVOZAOTable>("T", "", nullptr, TableComponent("T"), true);
        leaf->SetResultFields(list, false);
        if (!Order.empty()) leaf->SetIndex(Order, Desc, "");
        std::unique_ptr<TVOZAO> root = MakeTableExprAO(std::move(leaf));
        root->SetResultFields(list, false);
        return root;
    }
    // Runs Root as a statement's root, its locks taken and let go; the
    // names of its rows.
    std::vector<std::string> Run(TVOZAO& Root, int32_t Column = 1) {
        Root.SetResultKeep(&Keep);
        EXPECT_TRUE(Root.OpenTables());
        EXPECT_TRUE(Root.LockTables());
        Root.Execute(true, nullptr, nullptr);
        EXPECT_TRUE(Root.UnlockTables());
        return ColumnTexts(Root, Column);
    }
    // Kept taken with Table as it is now, run as Run runs a root, and
    // parked again: the texts of the rows' column Column, and (Result) the
    // result table the run filled.
    std::vector<std::string> RunTakenAgain(TVOZKeptPlan& Kept, const TVOZKeptPlanStamp& Stamp,
                                           const std::string& Table = "T", int32_t Column = 1,
                                           const TVOZTable** Result = nullptr) {
        std::unique_ptr<TVOZTable> table = TableComponent(Table);
        table->Open();
        std::unique_ptr<TVOZAO> root = Kept.Take(Stamp, table);
        EXPECT_TRUE(root) << "a kept plan refused";
        if (!root) return {};
        std::vector<std::string> texts = Run(*root, Column);
        if (Result) *Result = root->ResultDataset();
        EXPECT_TRUE(Kept.Park(std::move(root)));
        return texts;
    }
    std::unique_ptr<TVOZTable> OpenT() {
        std::unique_ptr<TVOZTable> table = TableComponent("T");
        table->Open();
        return table;
    }

    // T of the rows one and two, planned, run once and parked under Stamp;
    // nil where the plan is not kept or not parked.
    // (Result) the result table that run filled.
    std::unique_ptr<TVOZKeptPlan> ParkedAfterFirstRun(const TVOZKeptPlanStamp& Stamp, TVOZTable** Result = nullptr) {
        MakeTable("T", {{1, "one", false, 1.5}, {2, "two", false, 2.5}});
        std::unique_ptr<TVOZAO> root = Plan();
        std::unique_ptr<TVOZKeptPlan> kept = TVOZKeptPlan::Prepare(*root, Stamp);
        if (!kept) return nullptr;
        EXPECT_EQ(Run(*root), (std::vector<std::string>{"one", "two"}));
        if (Result) *Result = root->ResultDataset();
        return kept->Park(std::move(root)) ? std::move(kept) : nullptr;
    }

    TVOZResultTableKeep Keep;
};

TEST_F(KeptPlanTest, TakenOnlyWithATableOfItsDefinitionsAndForItsSettings) {
    const TVOZKeptPlanStamp stamp{"D", "", false, false};
    std::unique_ptr<TVOZKeptPlan> kept = ParkedAfterFirstRun(stamp);
    ASSERT_TRUE(kept);

    // Rows added between runs are in the next run's snapshot.
    Exec(u"INSERT INTO T VALUES (3, 'three', 3)");
    std::unique_ptr<TVOZTable> same = OpenT();
    for (const TVOZKeptPlanStamp& other :
         {TVOZKeptPlanStamp{"D", "S2", false, false}, TVOZKeptPlanStamp{"D", "", true, false},
          TVOZKeptPlanStamp{"D", "", false, true}, TVOZKeptPlanStamp{"E", "", false, false}}) {
        EXPECT_FALSE(kept->Take(other, same));
        EXPECT_TRUE(same);
    }
    std::unique_ptr<TVOZAO> root = kept->Take(stamp, same);
    ASSERT_TRUE(root);
    EXPECT_FALSE(same);
    EXPECT_EQ(Run(*root), (std::vector<std::string>{"one", "two", "three"}));
    ASSERT_TRUE(kept->Park(std::move(root)));
    EXPECT_EQ(kept->Takes(), 1);

    // A table whose definitions changed, however it reaches the plan, is
    // not taken; one dropped and made again with the same columns neither.
    Exec(u"ALTER TABLE T ADD (EXTRA INTEGER)");
    std::unique_ptr<TVOZTable> altered = OpenT();
    EXPECT_FALSE(kept->Take(stamp, altered));
    EXPECT_TRUE(altered);
    altered.reset();
    Exec(u"DROP TABLE T");
    MakeTable("T", {{1, "one", false, 1.5}});
    std::unique_ptr<TVOZTable> remade = OpenT();
    EXPECT_FALSE(kept->Take(stamp, remade));
    EXPECT_TRUE(remade);
    EXPECT_EQ(kept->Takes(), 1);
    EXPECT_TRUE(kept->Parked());
}

// The leaf's filter waits with the plan when it is made of columns,
// values, comparisons and AND, OR, NOT, IS NULL, which a run leaves as it
// found them, and serves the next run; any other goes with its run, and
// the next run's leaf takes WHERE afresh.
TEST_F(KeptPlanTest, OnlyAFilterARunLeavesAsItFoundItWaitsWithThePlan) {
    MakeTable("T", {{1, "one", false, 1.5}, {2, "two", false, 2.5}, {3, "three", true, 0}});
    const TVOZKeptPlanStamp stamp{"D", "", false, false};
    const std::vector<std::string> expected{"two", "three"};
    for (const auto& [text, kept] : std::vector<std::pair<std::u16string, bool>>{
             {u"ID > 1 AND NOT (NAME = 'one') OR V IS NULL", true},
             // A prefix pattern is parsed as a comparison of the prefix.
             {u"NAME LIKE 't%'", true},
             {u"NAME LIKE '_w%' OR NAME LIKE '_h%'", false},
             {u"ID IN (2, 3)", false},
             {u"ID + 0 > 1", false},
             {u"ID BETWEEN 2 AND 3", false}}) {
        SCOPED_TRACE(rtl::WideToCp1256(text));
        std::unique_ptr<TVOZAO> root = Plan();
        std::unique_ptr<TVOZKeptPlan> plan = TVOZKeptPlan::Prepare(*root, stamp);
        ASSERT_TRUE(plan);
        TVOZKeptPlan::LeafOf(*root).SetFilter(Condition(text));
        EXPECT_EQ(Run(*root), expected);
        ASSERT_TRUE(plan->Park(std::move(root)));
        for (int run = 0; run < 2; ++run) {
            std::unique_ptr<TVOZTable> table = OpenT();
            root = plan->Take(stamp, table);
            ASSERT_TRUE(root);
            ASSERT_EQ(plan->GiveLeafKeptFilter(*root), kept);
            if (!kept) break;
            EXPECT_EQ(Run(*root), expected);
            ASSERT_TRUE(plan->Park(std::move(root)));
        }
    }
}

// A run that did not go through to its result is not kept, nor is another
// plan than the one the keep saw built.
TEST_F(KeptPlanTest, OnlyTheRootItSawBuiltAndRunThroughIsParked) {
    MakeTable("T", {{1, "one", false, 1.5}});
    std::unique_ptr<TVOZAO> root = Plan();
    std::unique_ptr<TVOZKeptPlan> kept = TVOZKeptPlan::Prepare(*root, TVOZKeptPlanStamp{"D", "", false, false});
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->Park(std::move(root)));
    EXPECT_FALSE(kept->Parked());
    std::unique_ptr<TVOZAO> another = Plan();
    Run(*another);
    EXPECT_FALSE(kept->Park(std::move(another)));
    EXPECT_FALSE(kept->Parked());
    // A bare leaf is no plan to keep.
    auto leaf = std::make_unique<TVOZAOTable>("T", "", nullptr, TableComponent("T"), true);
    EXPECT_FALSE(TVOZKeptPlan::Prepare(*leaf, TVOZKeptPlanStamp{}));
}

// A run copies its rows by the copy plan of the run before it only from and
// into the very cursors that plan was made for. Each run's leaf gets a new
// component of T: made while the last one still stands it lies elsewhere
// and the copy is planned afresh; made where the last one lay (its memory
// given back first) the plan may stand. Either way every run answers with
// its own snapshot, a NULL as NULL, and the parked root sets back the
// shape, the link sources and the order's lists its next run asks for.
TEST_F(KeptPlanTest, EachRunCopiesItsOwnRowsWhicheverComponentItsLeafReads) {
    const TVOZKeptPlanStamp stamp{"D", "", false, false};
    std::unique_ptr<TVOZKeptPlan> kept = ParkedAfterFirstRun(stamp);
    ASSERT_TRUE(kept);
    struct TStep {
        const char16_t* Change;
        bool Elsewhere;
        std::vector<std::string> Names;
    };
    const TStep steps[] = {
        {u"UPDATE T SET NAME = NULL WHERE ID = 1", false, {"NULL", "two"}},
        {u"INSERT INTO T VALUES (3, 'three', 3)", true, {"NULL", "two", "three"}},
        {u"UPDATE T SET NAME = 'uno' WHERE ID = 1", false, {"uno", "two", "three"}},
        {u"DELETE FROM T WHERE ID = 2", true, {"uno", "three"}},
        {u"UPDATE T SET NAME = NULL WHERE ID = 3", true, {"uno", "NULL"}},
        {u"DELETE FROM T WHERE ID = 1", false, {"NULL"}},
    };
    // Components that stand through a run, so that the next one is made
    // at another place.
    std::vector<std::unique_ptr<TVOZTable>> standing;
    for (const TStep& step : steps) {
        SCOPED_TRACE(rtl::WideToCp1256(step.Change));
        Exec(step.Change);
        if (step.Elsewhere) standing.push_back(OpenT());
        std::unique_ptr<TVOZTable> table = OpenT();
        std::unique_ptr<TVOZAO> root = kept->Take(stamp, table);
        ASSERT_TRUE(root);
        EXPECT_EQ(Run(*root), step.Names);
        ASSERT_TRUE(kept->Park(std::move(root)));
    }
    EXPECT_EQ(kept->Takes(), static_cast<int32_t>(std::size(steps)));
}

// A parked root holds the result table its run filled, emptied and open,
// for its next run, which fills that very table: the statement's keep holds
// nothing meanwhile. A root freed while parked gives the table to the keep,
// as a root that ends gives its own.
TEST_F(KeptPlanTest, AParkedRootFillsItsOwnResultTableAgainAndGivesItToTheKeepAtItsEnd) {
    const TVOZKeptPlanStamp stamp{"D", "", false, false};
    TVOZTable* result = nullptr;
    std::unique_ptr<TVOZKeptPlan> kept = ParkedAfterFirstRun(stamp, &result);
    ASSERT_TRUE(kept);
    ASSERT_TRUE(result);
    EXPECT_TRUE(Keep.Empty());
    const std::vector<std::pair<const char16_t*, std::vector<std::string>>> runs{
        {u"INSERT INTO T VALUES (3, 'three', 3)", {"one", "two", "three"}},
        {u"DELETE FROM T WHERE ID < 3", {"three"}},
        {u"DELETE FROM T", {}},
        {u"INSERT INTO T VALUES (4, 'four', 4)", {"four"}},
    };
    for (const auto& [change, names] : runs) {
        SCOPED_TRACE(rtl::WideToCp1256(change));
        Exec(change);
        const TVOZTable* filled = nullptr;
        EXPECT_EQ(RunTakenAgain(*kept, stamp, "T", 1, &filled), names);
        EXPECT_EQ(filled, result);
        EXPECT_TRUE(Keep.Empty());
    }
    kept.reset();
    EXPECT_EQ(Keep.KeptTable(), result);
    ASSERT_TRUE(Keep.KeptTable()->Active());
    EXPECT_EQ(Keep.KeptTable()->RecordCount(), 0);
}

// A kept plan ordered by a column reads every run's rows in that order,
// NULL among them, whatever rows the table holds at each: its rows are
// ordered in memory, compared straight from their records, and go in
// order into the result table its root holds from run to run.
TEST_F(KeptPlanTest, AnOrderedPlanReadsEveryRunInItsOrder) {
    MakeTable("T", {{1, "one", false, 1.5}, {2, "two", false, 2.5}, {3, "three", false, 3.5}});
    const TVOZKeptPlanStamp stamp{"D", "", false, false};
    std::unique_ptr<TVOZAO> root = Plan();
    root->SetIndex("NAME", "NAME", std::string());
    std::unique_ptr<TVOZKeptPlan> kept = TVOZKeptPlan::Prepare(*root, stamp);
    ASSERT_TRUE(kept);
    EXPECT_EQ(Run(*root), (std::vector<std::string>{"two", "three", "one"}));
    ASSERT_TRUE(kept->Park(std::move(root)));
    const std::vector<std::pair<const char16_t*, std::vector<std::string>>> runs{
        {u"INSERT INTO T VALUES (4, 'four', 4)", {"two", "three", "one", "four"}},
        {u"UPDATE T SET NAME = 'zero' WHERE ID = 1", {"zero", "two", "three", "four"}},
        {u"DELETE FROM T WHERE ID > 2", {"zero", "two"}},
        {u"UPDATE T SET NAME = NULL WHERE ID = 2", {"zero", "NULL"}},
    };
    for (const auto& [change, names] : runs) {
        SCOPED_TRACE(rtl::WideToCp1256(change));
        Exec(change);
        EXPECT_EQ(RunTakenAgain(*kept, stamp), names);
    }
    EXPECT_EQ(kept->Takes(), static_cast<int32_t>(runs.size()));
}

// A run moves the leaf's order up to the root, adds a hidden link there for
// an order column not shown, and points the shown links at its result
// table; parking sets back only what it changed (a debug build compares
// each link and list with the noted ones). Every run reads its own rows in
// the order asked, with and without an order (an order's column not shown:
// PreparedQueryTest).
TEST_F(KeptPlanTest, EveryRunOfAKeptPlanReadsItsColumnsInItsOrderWhateverTheRunBeforeChanged) {
    struct TCase {
        const char* Name;
        const char* Table;
        std::vector<std::string> Shown;
        const char* Order;  // with DESC; empty for none
        std::vector<std::string> First, Later;
    };
    const std::vector<TCase> cases{
        {"no order", "T1", {"ID", "NAME"}, "", {"1", "2", "3"}, {"1", "2", "4"}},
        {"order shown", "T2", {"ID", "NAME"}, "NAME", {"2", "3", "1"}, {"2", "4", "1"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        MakeTable(c.Table, {{1, "one", false, 1.5}, {2, "two", false, 2.5}, {3, "three", false, 3.5}});
        const TVOZKeptPlanStamp stamp{"D", "", false, false};
        TVOZFields list(c.Shown.size());
        for (size_t i = 0; i < c.Shown.size(); ++i) list[i].FieldName = c.Shown[i];
        auto leaf = std::make_unique<TVOZAOTable>(c.Table, "", nullptr, TableComponent(c.Table), true);
        leaf->SetResultFields(list, false);
        std::unique_ptr<TVOZAO> root = MakeTableExprAO(std::move(leaf));
        root->SetResultFields(list, false);
        if (*c.Order) root->SetIndex(c.Order, c.Order, std::string());
        std::unique_ptr<TVOZKeptPlan> kept = TVOZKeptPlan::Prepare(*root, stamp);
        ASSERT_TRUE(kept);
        EXPECT_EQ(Run(*root, 0), c.First);
        ASSERT_TRUE(kept->Park(std::move(root)));
        Exec(u"UPDATE " + rtl::Cp1256ToWide(c.Table) + u" SET ID = 4, NAME = 'seven' WHERE ID = 3");
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(run);
            EXPECT_EQ(RunTakenAgain(*kept, stamp, c.Table, 0), c.Later);
        }
    }
}

// A parked root whose next run has no keep of result tables (its shape then
// does not stand for one) lets the table it holds go and fills a new one,
// whose definitions that run asks afresh (a debug build checks every
// answer it takes).
TEST_F(KeptPlanTest, AParkedRootRunWithoutAKeepLetsItsTableGoAndFillsANewOne) {
    const TVOZKeptPlanStamp stamp{"D", "", false, false};
    std::unique_ptr<TVOZKeptPlan> kept = ParkedAfterFirstRun(stamp);
    ASSERT_TRUE(kept);
    Exec(u"UPDATE T SET NAME = 'uno' WHERE ID = 1");
    std::unique_ptr<TVOZTable> table = OpenT();
    std::unique_ptr<TVOZAO> root = kept->Take(stamp, table);
    ASSERT_TRUE(root);
    root->SetResultKeep(nullptr);
    ASSERT_TRUE(root->OpenTables());
    ASSERT_TRUE(root->LockTables());
    root->Execute(true, nullptr, nullptr);
    EXPECT_TRUE(root->UnlockTables());
    EXPECT_EQ(ColumnTexts(*root, 1), (std::vector<std::string>{"uno", "two"}));
    EXPECT_TRUE(Keep.Empty());
    // Parked again without a keep, it holds no table; the next run with
    // the keep makes one and holds that.
    ASSERT_TRUE(kept->Park(std::move(root)));
    const TVOZTable* result = nullptr;
    EXPECT_EQ(RunTakenAgain(*kept, stamp, "T", 1, &result), (std::vector<std::string>{"uno", "two"}));
    const TVOZTable* again = nullptr;
    EXPECT_EQ(RunTakenAgain(*kept, stamp, "T", 1, &again), (std::vector<std::string>{"uno", "two"}));
    EXPECT_TRUE(result);
    EXPECT_EQ(again, result);
}

// A setting changed on the parked result table's cursor while it waits, as
// an engine change that reached it would change it, is seen at the take: a
// debug build stops there; a release build deletes the table and the run
// makes a new one, with the run's own rows.
TEST_F(KeptPlanTest, AParkedResultTableChangedWhileItWaitsIsNotFilledAgain) {
    const TVOZKeptPlanStamp stamp{"D", "", false, false};
    TVOZTable* result = nullptr;
    std::unique_ptr<TVOZKeptPlan> kept = ParkedAfterFirstRun(stamp, &result);
    ASSERT_TRUE(kept);
    ASSERT_TRUE(result && result->Handle());
    result->Handle()->SetIndexReversed(true);
    std::unique_ptr<TVOZTable> table = OpenT();
    std::unique_ptr<TVOZAO> root = kept->Take(stamp, table);
    ASSERT_TRUE(root);
#ifndef NDEBUG
    EXPECT_DEATH(Run(*root), "changed while it was parked");
#else
    EXPECT_EQ(Run(*root), (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(root->ResultDataset()->Handle()->IndexReversed());
#endif
}

// A kept plan whose leaf has no index for its order hands the order up to
// its root at a take and parks it handed up for the next take. Each run
// gives the rows, in the order, that the plan built afresh gives, the
// table changed between runs. One whose table has an index for its order
// reads the rows off the index and is not parked.
TEST_F(KeptPlanTest, AnOrderParkedHandedUpGivesTheRowsOfAFreshPlan) {
    struct TCase {
        const char* Order;
        const char* Desc;
        bool Parked;
    };
    const TCase cases[] = {
        {"NAME", "NAME", true}, {"NAME", "", true}, {"V;NAME", "V", true}, {"ID", "ID", false}, {"ID", "", false}};
    // The change of T before each run.
    const std::vector<const char16_t*> runs{
        u"INSERT INTO T VALUES (3, 'three', 0.5)", u"UPDATE T SET NAME = 'uno' WHERE ID = 1",
        u"INSERT INTO T VALUES (4, 'four', 9)",    u"DELETE FROM T WHERE ID = 2",
        u"INSERT INTO T VALUES (5, 'five', 1)",    u"UPDATE T SET V = 7 WHERE ID = 3",
    };
    const TVOZKeptPlanStamp stamp{"D", "", false, false};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Order) + " desc " + c.Desc);
        MakeTable("T", {{1, "one", false, 1.5}, {2, "two", false, 2.5}});
        std::unique_ptr<TVOZAO> root = Plan(c.Order, c.Desc);
        std::unique_ptr<TVOZKeptPlan> kept = TVOZKeptPlan::Prepare(*root, stamp);
        ASSERT_TRUE(kept);
        Run(*root);
        EXPECT_EQ(kept->Park(std::move(root)), c.Parked);
        for (const char16_t* change : runs) {
            if (!c.Parked) break;
            SCOPED_TRACE(rtl::WideToCp1256(change));
            Exec(change);
            std::unique_ptr<TVOZAO> fresh = Plan(c.Order, c.Desc);
            const std::vector<std::string> expected = Run(*fresh);
            fresh.reset();
            std::unique_ptr<TVOZTable> table = OpenT();
            std::unique_ptr<TVOZAO> taken = kept->Take(stamp, table);
            ASSERT_TRUE(taken);
            EXPECT_EQ(Run(*taken), expected);
            ASSERT_TRUE(kept->Park(std::move(taken)));
        }
        EXPECT_EQ(kept->Takes(), c.Parked ? static_cast<int32_t>(runs.size()) : 0);
        kept.reset();
        Exec(u"DROP TABLE T");
    }
}

}  // namespace
