// Search conditions and the choice of scan: merging the conditions of one
// index, dropping duplicates, the two fixed rules and the cost estimate.

#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/storage/core/SearchFixture.h"
#include "tests/support/EngineErrors.h"

using namespace voz_search_test;
using voz_test::NativeErrorOf;

namespace {

constexpr int32_t K = 0, L = 1;

// Table (K, L): a unique index on K, a plain one on L, one on (K, L).
struct Keys : SearchFixture {
    explicit Keys(int32_t n = 0)
        : SearchFixture({"K", "L"}, {{"KU", {{"K", false}}, true}, {"LI", {{"L", false}}}, {"KL", {{"K", false}, {"L", false}}}}) {
        ShareIndexDefs();
        for (int32_t i = 1; i <= n; ++i) Insert({i, i % 10});
    }
    int32_t KU() const { return ids[0]; }
    int32_t LI() const { return ids[1]; }
    int32_t KL() const { return ids[2]; }
    std::unique_ptr<TVOZScanSearchCondition> Cond(int32_t Index, TVOZSearchCondition Op, std::vector<Value> Key,
                                                  bool ThreeValued = false) {
        auto c = std::make_unique<TVOZScanSearchCondition>();
        c->IndexID = Index;
        c->Condition = Op;
        c->ThreeValuedLogic = ThreeValued;
        // Key columns in index order: KL's are (K, L), LI's is L.
        std::vector<Value> record(2, Null);
        if (Index == LI()) {
            record[L] = Key.at(0);
        } else {
            for (size_t i = 0; i < Key.size(); ++i) record[i] = Key[i];
        }
        c->KeyFieldCount = static_cast<int32_t>(Key.size());
        const Bytes r = Record(record);
        std::memcpy(c->AllocKeyRecordBuffer(static_cast<int32_t>(r.size())), r.data(), r.size());
        return c;
    }
    Value KeyOf(const TVOZScanSearchCondition& c, int32_t FieldNo) const { return Field(c.KeyRecordBuffer, FieldNo); }
};

enum Outcome { Incompatible, Merged, Kept };

struct MergeCase {
    TVOZSearchCondition Op1;
    int32_t Key1;
    TVOZSearchCondition Op2;
    int32_t Key2;
    Outcome Result;
    TVOZSearchCondition MergedOp = scNone;
    int32_t MergedKey = 0;
};

TEST(ScanChoice, MergingTwoConditionsOfOneColumn) {
    const MergeCase cases[] = {
        {scEqual, 3, scEqual, 3, Merged, scEqual, 3},
        {scEqual, 3, scEqual, 4, Incompatible},
        {scEqual, 3, scLower, 5, Merged, scEqual, 3},
        {scEqual, 5, scLower, 5, Incompatible},
        {scEqual, 5, scGreater, 3, Merged, scEqual, 5},
        {scEqual, 5, scLowerEqual, 5, Merged, scEqual, 5},
        {scEqual, 6, scLowerEqual, 5, Incompatible},
        {scEqual, 4, scGreaterEqual, 5, Incompatible},
        {scLower, 5, scEqual, 3, Merged, scEqual, 3},
        {scLower, 5, scLower, 3, Merged, scLower, 3},
        {scLower, 3, scLower, 5, Merged, scLower, 3},
        {scLower, 5, scLowerEqual, 5, Merged, scLower, 5},
        {scLower, 5, scLowerEqual, 3, Merged, scLowerEqual, 3},
        {scLower, 5, scGreater, 3, Kept},
        {scLower, 3, scGreater, 5, Incompatible},
        {scLower, 3, scGreaterEqual, 3, Incompatible},
        {scGreater, 5, scLower, 3, Incompatible},
        {scGreater, 3, scGreater, 5, Merged, scGreater, 5},
        {scGreater, 5, scGreaterEqual, 5, Merged, scGreater, 5},
        {scGreater, 5, scLowerEqual, 5, Incompatible},
        {scLowerEqual, 5, scLower, 5, Kept},
        {scLowerEqual, 5, scLowerEqual, 3, Merged, scLowerEqual, 3},
        {scLowerEqual, 3, scGreaterEqual, 3, Merged, scEqual, 3},
        {scLowerEqual, 3, scGreaterEqual, 4, Incompatible},
        {scLowerEqual, 5, scEqual, 5, Merged, scEqual, 5},
        {scGreaterEqual, 3, scLowerEqual, 3, Merged, scEqual, 3},
        {scGreaterEqual, 5, scGreater, 5, Merged, scGreater, 5},
        {scGreaterEqual, 5, scGreater, 3, Merged, scGreaterEqual, 5},
        {scGreaterEqual, 5, scLower, 5, Incompatible},
        {scGreaterEqual, 5, scEqual, 3, Incompatible},
    };
    Keys t;
    for (const MergeCase& c : cases) {
        auto c1 = t.Cond(t.KU(), c.Op1, {c.Key1});
        auto c2 = t.Cond(t.KU(), c.Op2, {c.Key2});
        bool incompatible = true, merged = true;
        t.table->MergeAndCheckSearchConditionsCompatibility(*c1, *c2, incompatible, merged);
        const std::string name = std::to_string(c.Op1) + " " + std::to_string(c.Key1) + " / " +
                                 std::to_string(c.Op2) + " " + std::to_string(c.Key2);
        EXPECT_EQ(incompatible, c.Result == Incompatible) << name;
        EXPECT_EQ(merged, c.Result == Merged) << name;
        if (c.Result == Merged) {
            EXPECT_EQ(c1->Condition, c.MergedOp) << name;
            EXPECT_EQ(t.KeyOf(*c1, K), c.MergedKey) << name;
        }
    }
}

TEST(ScanChoice, MergingKeysOfDifferentLengths) {
    Keys t;
    // K = 3 on one column, (K, L) < (3, 5): the equality is shorter than a
    // strict bound, so they are not merged at all.
    TVOZScanSearchConditionArray a;
    a.AddCondition(*t.Cond(t.KL(), scEqual, {3}));
    a.AddCondition(*t.Cond(t.KL(), scLower, {3, 5}));
    bool incompatible = true;
    t.table->OptimizeSearchConditions(a, incompatible);
    EXPECT_FALSE(incompatible);
    EXPECT_EQ(a.Count(), 2);
    // (K, L) = (3, 5) and K <= 3: the longer equality.
    auto c1 = t.Cond(t.KL(), scLowerEqual, {3});
    auto c2 = t.Cond(t.KL(), scEqual, {3, 5});
    bool merged = false;
    t.table->MergeAndCheckSearchConditionsCompatibility(*c1, *c2, incompatible, merged);
    EXPECT_TRUE(merged);
    EXPECT_EQ(c1->Condition, scEqual);
    EXPECT_EQ(c1->KeyFieldCount, 2);
    // K < 3 and (K, L) < (3, 5): the shorter.
    c1 = t.Cond(t.KL(), scLower, {3, 5});
    c2 = t.Cond(t.KL(), scLower, {3});
    t.table->MergeAndCheckSearchConditionsCompatibility(*c1, *c2, incompatible, merged);
    EXPECT_TRUE(merged);
    EXPECT_EQ(c1->KeyFieldCount, 1);
}

TEST(ScanChoice, AMergeKeepsANullThatEitherConditionRefused) {
    Keys t;
    for (bool firstThreeValued : {false, true}) {
        auto c1 = t.Cond(t.KU(), scLower, {5}, firstThreeValued);
        auto c2 = t.Cond(t.KU(), scLower, {3}, !firstThreeValued);
        bool incompatible = false, merged = false;
        t.table->MergeAndCheckSearchConditionsCompatibility(*c1, *c2, incompatible, merged);
        ASSERT_TRUE(merged);
        EXPECT_EQ(t.KeyOf(*c1, K), 3);
        EXPECT_TRUE(c1->ThreeValuedLogic);
    }
    // A refusal over other key fields than the kept key's: (K, L) > (3, 1)
    // with K >= 2 refusing a NULL K keeps the longer key, which would then
    // refuse a NULL L too; (K, L) < (3, 5) refusing a NULL in either with
    // K < 3 keeps the shorter, which would let a NULL L in. Neither merges.
    struct TUnmerged {
        TVOZSearchCondition Op1;
        std::vector<Value> Key1;
        bool ThreeValued1;
        TVOZSearchCondition Op2;
        std::vector<Value> Key2;
        bool ThreeValued2;
    };
    const TUnmerged unmerged[] = {
        {scGreater, {3, 1}, false, scGreaterEqual, {2}, true},
        {scGreaterEqual, {2}, true, scGreater, {3, 1}, false},
        {scLower, {3, 5}, true, scLower, {3}, false},
        {scLower, {3}, false, scLower, {3, 5}, true},
    };
    for (const TUnmerged& u : unmerged) {
        auto c1 = t.Cond(t.KL(), u.Op1, u.Key1, u.ThreeValued1);
        auto c2 = t.Cond(t.KL(), u.Op2, u.Key2, u.ThreeValued2);
        bool incompatible = true, merged = true;
        t.table->MergeAndCheckSearchConditionsCompatibility(*c1, *c2, incompatible, merged);
        EXPECT_FALSE(incompatible);
        EXPECT_FALSE(merged);
        EXPECT_EQ(c1->KeyFieldCount, static_cast<int32_t>(u.Key1.size()));
        EXPECT_EQ(c1->ThreeValuedLogic, u.ThreeValued1);
    }
}

TEST(ScanChoice, OptimizingGroupsByIndexDropsDuplicatesAndFindsContradictions) {
    Keys t;
    ConjunctFilter filter(t.Defs());
    TVOZScanSearchConditionArray a;
    a.AddExpression(&filter);
    a.AddCondition(*t.Cond(t.LI(), scGreater, {1}));
    a.AddCondition(*t.Cond(t.KU(), scGreaterEqual, {2}));
    a.AddCondition(*t.Cond(t.LI(), scGreater, {1}));  // the same range twice
    a.AddCondition(*t.Cond(t.KU(), scLower, {9}));
    bool incompatible = true;
    t.table->OptimizeSearchConditions(a, incompatible);
    ASSERT_FALSE(incompatible);
    ASSERT_EQ(a.Count(), 4);
    EXPECT_EQ(a.Items[0]->IndexID, t.LI());
    EXPECT_EQ(a.Items[1]->IndexID, t.KU());
    EXPECT_EQ(a.Items[2]->IndexID, t.KU());
    EXPECT_EQ(a.Items[3]->Expression, &filter);

    // A range that starts after 20 and a filter below 20.
    TVOZScanSearchConditionArray b;
    b.AddCondition(*t.Cond(t.KU(), scGreater, {20}));
    b.AddCondition(*t.Cond(t.KU(), scLower, {20}));
    t.table->OptimizeSearchConditions(b, incompatible);
    EXPECT_TRUE(incompatible);
    EXPECT_EQ(b.Count(), 2);  // left as it was
    EXPECT_EQ(b.Items[0]->Condition, scGreater);

    // One condition per index, taken over without copies: the very
    // objects come back, index conditions first in their order, then the
    // expression, keys untouched.
    TVOZScanSearchConditionArray c;
    c.AddExpression(&filter);
    const TVOZScanSearchCondition* onKU = c.AddCondition(t.Cond(t.KU(), scEqual, {7}));
    c.AddCondition(t.Cond(t.LI(), scLowerEqual, {3}));
    incompatible = true;
    t.table->OptimizeSearchConditions(c, incompatible);
    ASSERT_FALSE(incompatible);
    ASSERT_EQ(c.Count(), 3);
    EXPECT_EQ(c.Items[0].get(), onKU);
    EXPECT_EQ(c.Items[0]->Condition, scEqual);
    EXPECT_EQ(t.KeyOf(*c.Items[0], K), 7);
    EXPECT_EQ(c.Items[1]->IndexID, t.LI());
    EXPECT_EQ(c.Items[1]->Condition, scLowerEqual);
    EXPECT_EQ(c.Items[2]->Expression, &filter);
}

TEST(ScanChoice, TheFixedRulesAndTheEstimate) {
    Keys t(1000);
    auto choose = [&](TVOZScanSearchConditionArray& a, int32_t currentIndex, bool forward = true) {
        int32_t start = -2, end = -2;
        t.table->ChooseScanConditions(1, a, currentIndex, TVOZPageItemID{}, forward, false, start, end);
        return std::make_pair(start, end);
    };
    {  // Nothing to choose from.
        TVOZScanSearchConditionArray a;
        EXPECT_EQ(choose(a, -1), std::make_pair(-1, -1));
    }
    {  // Rule 1: an equality on the unique one-column index, wherever it is.
        TVOZScanSearchConditionArray a;
        a.AddCondition(*t.Cond(t.LI(), scEqual, {4}));
        a.AddCondition(*t.Cond(t.KU(), scEqual, {5}));
        EXPECT_EQ(choose(a, t.LI()), std::make_pair(1, -1));
    }
    {  // Rule 2: a lone condition on the current index, however wide.
        TVOZScanSearchConditionArray a;
        a.AddCondition(*t.Cond(t.LI(), scGreaterEqual, {0}));
        EXPECT_EQ(choose(a, t.LI()), std::make_pair(0, -1));
    }
    {  // By estimate: a narrow range of K beats a wide one of L; the pair
       // is put in reading order.
        TVOZScanSearchConditionArray a;
        a.AddCondition(*t.Cond(t.LI(), scGreaterEqual, {1}));
        a.AddCondition(*t.Cond(t.KU(), scLower, {20}));
        a.AddCondition(*t.Cond(t.KU(), scGreater, {10}));
        EXPECT_EQ(choose(a, -1), std::make_pair(2, 1));
        EXPECT_EQ(choose(a, -1, false), std::make_pair(1, 2));
    }
    {  // A range holding nearly everything: reading all records is cheaper.
        TVOZScanSearchConditionArray a;
        a.AddCondition(*t.Cond(t.LI(), scGreaterEqual, {0}));
        a.AddCondition(*t.Cond(t.KU(), scGreater, {0}));
        EXPECT_EQ(choose(a, -1), std::make_pair(-1, -1));
    }
}

TEST(ScanChoice, ACandidateNoCheaperThanTheRecordCountIsNotChosen) {
    // An empty table: every estimate is 0 pages, as is the record count.
    Keys t;
    TVOZScanSearchConditionArray a;
    a.AddCondition(*t.Cond(t.LI(), scGreater, {1}));
    a.AddCondition(*t.Cond(t.KU(), scLower, {3}));
    int32_t start = -2, end = -2;
    t.table->ChooseScanConditionsWithMinScanCost(1, a, -1, TVOZPageItemID{}, false, start, end);
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);
}

// An estimate keeps with kept conditions what a range's scan leaves to test
// of a record, and takes it again only while they keep their shape and
// the record filter is what it was.
TEST(ScanChoice, AnEstimateTakesWhatARangesScanTestsOnlyFromConditionsOfTheSameShape) {
    Keys t(40);
    TVOZPreparedRangeConditions kept;
    TVOZScanSearchConditionArray& a = kept.Conditions;
    a.AddCondition(*t.Cond(t.KU(), scGreaterEqual, {3}));
    a.AddCondition(*t.Cond(t.KU(), scLower, {9}));
    enum Change { None, AddOther, DropOther };
    struct Step {
        const char* Name;
        Change Shape;
        bool FilterRecord;
        bool Reads;
    };
    const Step steps[] = {
        {"the range alone", None, false, false},
        {"a record filter comes", None, true, true},
        {"and goes", None, false, false},
        {"another index condition joins the conditions", AddOther, false, true},
        {"the same shape again", None, false, true},
        {"the other condition gone", DropOther, false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        if (step.Shape == AddOther) a.AddCondition(*t.Cond(t.LI(), scEqual, {4}));
        if (step.Shape == DropOther) a.Items.pop_back();
        if (step.Shape != None) kept.TakeStepKey();
        bool reads = !step.Reads;
        t.table->GetIndexScanCost(1, a, 0, 1, -1, step.FilterRecord, nullptr, &reads, &kept);
        EXPECT_EQ(reads, step.Reads);
        EXPECT_TRUE(kept.ReadsRecords.Known);
    }
}

TEST(ScanChoice, OtherConditionsNeedCheckingUnlessDrawnFromExpressionsOrEmptied) {
    Keys t;
    ConjunctFilter filter(t.Defs());
    TVOZScanSearchConditionArray a;
    a.AddExpression(&filter);
    a.AddCondition(*t.Cond(t.KU(), scGreater, {1}));
    auto drawn = t.Cond(t.LI(), scEqual, {1});
    drawn->CreatedFromExpression = true;
    a.AddCondition(*drawn);
    // The filter is empty, the other index condition is scanned.
    EXPECT_FALSE(t.table->NeedToCheckOtherConditions(a, 1, -1, false));
    EXPECT_TRUE(t.table->NeedToCheckOtherConditions(a, 1, -1, true));
    EXPECT_TRUE(t.table->NeedToCheckOtherConditions(a, 2, -1, false));
    filter.Add(K, scLower, 5);
    EXPECT_TRUE(t.table->NeedToCheckOtherConditions(a, 1, -1, false));
}

TEST(ScanChoice, AUniqueIndexIsUniquePrimaryOrLedByAnAutoincrement) {
    SearchFixture t({"A", "B"}, {{"AI", {{"A", false}}}, {"BI", {{"B", false}}, true}});
    EXPECT_FALSE(t.table->IsIndexUnique(t.ids[0]));
    EXPECT_TRUE(t.table->IsIndexUnique(t.ids[1]));
    t.table->FieldManager()->FieldDefs().GetDef(0)->SetAdvancedFieldType(aftAutoIncInteger);
    EXPECT_TRUE(t.table->IsIndexUnique(t.ids[0]));
    EXPECT_FALSE(t.table->IsIndexUnique(12345));
}

TEST(ScanChoice, AKeySearchNeedsTheCursorsIndex) {
    Keys t(3);
    TVOZScanSearchCondition key;
    key.IndexID = -1;
    key.Condition = scEqual;
    TVOZScanSearchConditionArray a;
    EXPECT_EQ(NativeErrorOf([&] { t.table->PrepareConditions(&t.cursor, a, &key, nullptr, true); }), 20258);
}

TEST(ScanChoice, AConditionNumberBeyondTheArrayIsRefused) {
    Keys t(3);
    TVOZScanSearchConditionArray a;
    TVOZPageItemID id;
    TVOZRecordScan scan(0, a, 0, -1, -1, id, false, true);
    EXPECT_EQ(NativeErrorOf([&] { t.table->FindRecordByScan(scan, id); }), 10382);
}

}  // namespace
