// The conditions an SQL filter gives a cursor's view are made once and
// taken again by the steps that follow while the filter's key, the
// cursor's count of filter settings and the table's definitions hold; a
// step after any of them changed makes them afresh.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/storage/core/SearchFixture.h"

using namespace voz_search_test;

namespace kept_filter_conditions_test {
namespace {

constexpr int32_t ID = 0, X = 1;

// Table (ID, X), a unique index on ID and a plain one on X; IDs 1..n with
// X = ID mod 7.
struct Numbers : SearchFixture {
    explicit Numbers(int32_t n)
        : SearchFixture({"ID", "X"}, {{"PK", {{"ID", false}}, true}, {"XI", {{"X", false}}}}) {
        ShareIndexDefs();
        for (int32_t i = 1; i <= n; ++i) Insert({i, i % 7});
    }
    void UseFilter(ConjunctFilter& F) {
        cursor.SetSQLFilterExpression(&F);
        cursor.DisableRecordBitmap();
    }
};

std::vector<Value> Ids(std::initializer_list<int32_t> ids) { return std::vector<Value>(ids.begin(), ids.end()); }

// A debug build makes the conditions afresh at every take to compare them
// with the kept ones: only a release build shows them made once.
void ExpectMadeOnce(const ConjunctFilter& F) {
#ifdef NDEBUG
    EXPECT_EQ(F.made, 1);
#else
    EXPECT_GE(F.made, 1);
#endif
}

TEST(KeptFilterConditions, StepsTakeTheConditionsAgainAndSeeTheTableChangedBetweenThem) {
    Numbers t(30);
    ConjunctFilter f(t.Defs());
    f.Add(X, scEqual, 3);
    t.UseFilter(f);
    t.First();
    ASSERT_EQ(t.table->GetRecordBuffer(&t.cursor, grmNext), grrOK);
    EXPECT_EQ(t.Current(ID), 3);
    // Another writer's records between two steps: the kept conditions ask
    // nothing of the table's contents.
    t.Insert({4, 3});
    t.Delete(TVOZPageItemID{10, 0});
    std::vector<Value> rest;
    while (t.table->GetRecordBuffer(&t.cursor, grmNext) == grrOK) rest.push_back(t.Current(ID));
    EXPECT_EQ(rest, Ids({17, 24, 4}));
    ExpectMadeOnce(f);
}

// Each change the key covers: a constant changed in place (a statement's
// new parameter value), the filter set again, a conjunct added, a
// conjunct's column and operator.
TEST(KeptFilterConditions, EveryChangeOfWhatTheConditionsAreMadeOfIsSeenAtTheNextStep) {
    Numbers t(30);
    ConjunctFilter f(t.Defs());
    Conjunct* x = f.Add(X, scEqual, 3);
    t.UseFilter(f);
    EXPECT_EQ(t.ReadAll(ID), Ids({3, 10, 17, 24}));
    x->constant = 5;
    EXPECT_EQ(t.ReadAll(ID), Ids({5, 12, 19, 26}));
    // A filter set again may be another one at the same address, whatever
    // its key says: the setting alone makes the conditions anew.
    f.keyValues = false;
    EXPECT_EQ(t.ReadAll(ID), Ids({5, 12, 19, 26}));
    x->constant = 6;
    t.UseFilter(f);
    EXPECT_EQ(t.ReadAll(ID), Ids({6, 13, 20, 27}));
    f.Add(ID, scGreater, 13);
    EXPECT_EQ(t.ReadAll(ID), Ids({20, 27}));
    x->fieldNo = ID;
    x->op = scLowerEqual;
    EXPECT_EQ(t.ReadAll(ID), Ids({}));
}

// A step that goes on from a record compares its view's key with the kept
// one where the parts stand (or writes it, for a filter that cannot tell
// so): a change between two steps, with no start again, is seen by the
// step after it.
TEST(KeptFilterConditions, AStepThatGoesOnSeesAChangeMadeSinceTheLastStep) {
    struct TCase {
        const char* What;
        std::function<void(Numbers& T, ConjunctFilter& F, Conjunct& X)> Change;
        Value Next;
    };
    const TCase cases[] = {
        {"nothing", [](Numbers&, ConjunctFilter&, Conjunct&) {}, 10},
        {"a constant changed in place", [](Numbers&, ConjunctFilter&, Conjunct& X) { X.constant = 5; }, 5},
        {"an operator changed", [](Numbers&, ConjunctFilter&, Conjunct& X) { X.op = scGreater; }, 4},
        {"a conjunct added", [](Numbers&, ConjunctFilter& F, Conjunct&) { F.Add(ID, scGreater, 20); }, 24},
        {"the filter set again", [](Numbers& T, ConjunctFilter& F, Conjunct&) { T.UseFilter(F); }, 10},
    };
    for (const bool inPlace : {true, false}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.What) + (inPlace ? ", compared in place" : ", written"));
            Numbers t(30);
            ConjunctFilter f(t.Defs());
            f.comparesInPlace = inPlace;
            Conjunct* x = f.Add(X, scEqual, 3);
            t.UseFilter(f);
            t.First();
            ASSERT_EQ(t.table->GetRecordBuffer(&t.cursor, grmNext), grrOK);
            ASSERT_EQ(t.Current(ID), 3);
            c.Change(t, f, *x);
            ASSERT_EQ(t.table->GetRecordBuffer(&t.cursor, grmNext), grrOK);
            EXPECT_EQ(t.Current(ID), c.Next);
        }
    }
}

// The step after a point look-up through the unique index answers from
// the entry that follows, not from the index being unique: equal keys it
// holds anyway (written so, or by a batch without the check) are read, and
// so are those another writer adds between the steps, and an entry
// another writer takes away is not.
TEST(KeptFilterConditions, TheStepAfterAPointLookUpAnswersFromTheNextEntry) {
    Numbers t(30);
    const TVOZPageItemID second = t.Insert({5, 40});
    ConjunctFilter f(t.Defs());
    Conjunct* id = f.Add(ID, scEqual, 5);
    t.UseFilter(f);
    std::vector<Value> xs;
    for (const bool forward : {true, false}) {
        xs = t.ReadAll(X, forward);
        std::sort(xs.begin(), xs.end());
        EXPECT_EQ(xs, Ids({5, 40}));
    }
    id->constant = 6;
    t.First();
    ASSERT_EQ(t.table->GetRecordBuffer(&t.cursor, grmNext), grrOK);
    EXPECT_EQ(t.Current(X), 6);
    t.Insert({6, 41});
    ASSERT_EQ(t.table->GetRecordBuffer(&t.cursor, grmNext), grrOK);
    EXPECT_EQ(t.Current(X), 41);
    EXPECT_NE(t.table->GetRecordBuffer(&t.cursor, grmNext), grrOK);
    id->constant = 5;
    t.First();
    ASSERT_EQ(t.table->GetRecordBuffer(&t.cursor, grmNext), grrOK);
    const Value first = t.Current(X);
    t.Delete(first == 5 ? second : TVOZPageItemID{5, 0});
    EXPECT_NE(t.table->GetRecordBuffer(&t.cursor, grmNext), grrOK);
    // A step whose entries fail the filter's other conjunct walks on
    // within the equality and no further, however many it passes over.
    for (int32_t x = 50; x < 60; ++x) t.Insert({7, x});
    t.Insert({8, 99});
    id->constant = 7;
    f.Add(X, scGreaterEqual, 58);
    t.First();
    ASSERT_EQ(t.table->GetRecordBuffer(&t.cursor, grmNext), grrOK);
    xs = {t.Current(X)};
    while (t.table->GetRecordBuffer(&t.cursor, grmNext) == grrOK) xs.push_back(t.Current(X));
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, Ids({58, 59}));
}

// A filter whose key leaves out its constants lets the kept conditions
// outlive a change of value: a debug build, making them afresh at every
// take, stops there rather than answer for the old value.
TEST(KeptFilterConditionsDeathTest, ConditionsKeptPastAChangeTheKeyMissedStopADebugBuild) {
#ifdef NDEBUG
    GTEST_SKIP() << "kept conditions are compared with fresh ones in a debug build";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto behindItsBack = [] {
        Numbers t(30);
        ConjunctFilter f(t.Defs());
        f.keyValues = false;
        Conjunct* x = f.Add(X, scEqual, 3);
        t.UseFilter(f);
        t.ReadAll(ID);
        x->constant = 5;
        t.ReadAll(ID);
    };
    EXPECT_DEATH(behindItsBack(), "kept conditions differ");
#endif
}

}  // namespace
}  // namespace kept_filter_conditions_test
