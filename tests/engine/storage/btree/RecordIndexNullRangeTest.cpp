// Range scans of the record index over keys that hold NULL: a range drawn
// from a three-valued comparison holds no NULL key, one drawn from a
// two-valued comparison keeps NULL lowest.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "tests/engine/storage/btree/RecordIndexFixture.h"

using namespace voz_btree_test;

namespace {

using Key = std::optional<int32_t>;
// Null is the NULL key: Record writes no value for it, and KeyOf returns it whenever the record's
// null flag for column 0 is set.
constexpr Key Null = std::nullopt;

// A table of records (K, S) and one index over K, ascending or descending.
struct NullKeyIndex {
    // Keys are added in the order given, and each record gets the id (table size + 1, 0). So with
    // keys {Null, 1, 3, 5} the record of key 3 has the id (3, 0), which
    // ContinuingFromARecordInsideTheRange relies on.
    NullKeyIndex(const std::vector<Key>& keys, bool descending) : pm(4096), host(pm, table) {
        table.Add("K", bftSignedInt32);
        table.Add("S", bftSignedInt32);
        def = MakeIndex({{"K", descending}});
        def->SetObjectID(7);
        index = std::make_unique<TVOZBTreeRecordIndex>(&host);
        index->CreateIndex(Session, *def, nullptr);
        for (const Key& k : keys) {
            const TVOZPageItemID id{static_cast<int32_t>(table.Records.size()) + 1, 0};
            // The record is stored in the table first, and the index is then given that stored
            // copy's bytes and id.
            table.Records[id] = Record(k);
            index->InsertRecord(Session, table.Records[id].data(), id);
        }
    }
    Bytes Record(const Key& k) const {
        Bytes r = table.NewRecord();
        // Only a present key is written; S is never set here, unlike in IndexFixture::Record.
        if (k) table.SetInt(r, 0, *k);
        return r;
    }
    Key KeyOf(const TVOZPageItemID& id) const {
        const Bytes& r = table.Records.at(id);
        // The null flag is checked before the bytes at the column's offset are read, because a
        // NULL record has no value set there.
        if (CheckNullFlag(0, r.data())) return Null;
        int32_t v;
        std::memcpy(&v, r.data() + table.Defs.GetDef(0)->MemoryOffset(), sizeof v);
        return v;
    }
    // Builds a one-field condition on index 7 whose key is a record built the same way as the
    // stored ones, so Null gives a condition on NULL. threeValued chooses whether NULL stays out
    // of the range (true) or sorts lowest (false).
    std::unique_ptr<TVOZScanSearchCondition> Cond(TVOZSearchCondition op, const Key& k, bool threeValued) const {
        auto c = std::make_unique<TVOZScanSearchCondition>();
        c->Condition = op;
        c->KeyFieldCount = 1;
        c->IndexID = 7;
        c->ThreeValuedLogic = threeValued;
        const Bytes record = Record(k);
        std::memcpy(c->AllocKeyRecordBuffer(static_cast<int32_t>(record.size())), record.data(), record.size());
        return c;
    }
    // The first call restarts from the conditions, and later calls continue through the search
    // info. The loop stops when FindRecord finds nothing or at 50 keys, which caps a scan that
    // would not end. end may be null.
    std::vector<Key> Scan(bool forward, const TVOZScanSearchCondition* start, const TVOZScanSearchCondition* end) {
        auto info = index->CreateSearchInfo();
        std::vector<Key> keys;
        TVOZPageItemID id;
        for (bool restart = true; keys.size() < 50; restart = false) {
            if (!index->FindRecord(Session, restart, forward, start, end, nullptr, id, info.get())) break;
            keys.push_back(KeyOf(id));
        }
        index->FreeSearchInfo(info);
        return keys;
    }

    MemoryPageManager pm;
    RecordTable table;
    IndexHost host;
    std::unique_ptr<TVOZIndexDef> def;
    std::unique_ptr<TVOZBTreeRecordIndex> index;
};

// One row of the table of expectations; Keys lists the keys in the order the scan must meet them.
struct NullCase {
    const char* Name;
    bool Descending;
    bool Forward;
    bool ThreeValued;
    TVOZSearchCondition StartOp;
    Key Start;
    TVOZSearchCondition EndOp;  // scNone: the start condition alone
    Key End;
    std::vector<Key> Keys;
};

TEST(RecordIndexNullRange, ThreeValuedRangesHoldNoNullKey) {
    const std::vector<Key> keys = {3, Null, 7, 1, Null, 5};
    // Index order: ascending NULL NULL 1 3 5 7; descending 7 5 3 1 NULL NULL.
    // A filter x < 5 on a descending column is an index-order scGreater 5.
    const NullCase cases[] = {
        {"asc x < 5", false, true, true, scLower, 5, scNone, 0, {1, 3}},
        {"asc x < 5 backward", false, false, true, scLower, 5, scNone, 0, {3, 1}},
        {"asc x <= 5", false, true, true, scLowerEqual, 5, scNone, 0, {1, 3, 5}},
        {"asc x <= 5 backward", false, false, true, scLowerEqual, 5, scNone, 0, {5, 3, 1}},
        {"asc x < 1", false, true, true, scLower, 1, scNone, 0, {}},
        {"asc x < 1 backward", false, false, true, scLower, 1, scNone, 0, {}},
        {"asc x > 3", false, true, true, scGreater, 3, scNone, 0, {5, 7}},
        {"asc two-valued x < 5 keeps NULL lowest", false, true, false, scLower, 5, scNone, 0, {Null, Null, 1, 3}},
        {"asc two-valued backward", false, false, false, scLowerEqual, 3, scNone, 0, {3, 1, Null, Null}},
        {"asc pair", false, true, true, scGreaterEqual, 3, scLower, 7, {3, 5}},
        {"asc x = NULL column", false, true, true, scEqual, Null, scNone, 0, {}},
        {"asc x > NULL column", false, true, true, scGreater, Null, scNone, 0, {}},
        {"asc two-valued = NULL", false, true, false, scEqual, Null, scNone, 0, {Null, Null}},
        {"desc x < 5", true, true, true, scGreater, 5, scNone, 0, {3, 1}},
        {"desc x < 5 backward", true, false, true, scGreater, 5, scNone, 0, {1, 3}},
        {"desc x <= 5", true, true, true, scGreaterEqual, 5, scNone, 0, {5, 3, 1}},
        {"desc x > 3", true, true, true, scLower, 3, scNone, 0, {7, 5}},
        {"desc two-valued x < 5", true, true, false, scGreater, 5, scNone, 0, {3, 1, Null, Null}},
        // 5 <= x <= 7 read backward: from the upper end in index order.
        {"desc pair", true, false, true, scLowerEqual, 5, scGreaterEqual, 7, {5, 7}},
        {"asc x = 3", false, true, true, scEqual, 3, scNone, 0, {3}},
        {"asc x = 1 backward", false, false, true, scEqual, 1, scNone, 0, {1}},
        {"asc x = 4 absent", false, true, true, scEqual, 4, scNone, 0, {}},
        {"asc x = 0 below every value", false, true, true, scEqual, 0, scNone, 0, {}},
        {"asc two-valued x = 1 next to NULL", false, true, false, scEqual, 1, scNone, 0, {1}},
        {"asc two-valued = 1, three-valued end", false, true, false, scEqual, 1, scLowerEqual, 1, {1}},
        {"desc x = 1 next to NULL", true, true, true, scEqual, 1, scNone, 0, {1}},
        {"desc x = 1 backward", true, false, true, scEqual, 1, scNone, 0, {1}},
        {"desc x = 8 above every value", true, true, true, scEqual, 8, scNone, 0, {}},
        {"desc x = 0 below every value", true, false, true, scEqual, 0, scNone, 0, {}},
    };
    // Each case builds its own index over the same keys, so no case sees another's search state.
    for (const NullCase& c : cases) {
        NullKeyIndex f(keys, c.Descending);
        auto start = f.Cond(c.StartOp, c.Start, c.ThreeValued);
        // A case with scNone passes a null end, so the scan is bounded only by its start
        // condition.
        auto end = c.EndOp == scNone ? nullptr : f.Cond(c.EndOp, c.End, c.ThreeValued);
        EXPECT_EQ(f.Scan(c.Forward, start.get(), end.get()), c.Keys) << c.Name;
        // The index key still compares on one field, K, after each scan.
        EXPECT_EQ(f.index->KeyRef()->CompareFieldCount(), 1) << c.Name;
    }
}

// Equal keys among NULL ones: an equality on a value finds exactly the
// entries of that value in either direction and order, however the NULL
// keys lie around them.
TEST(RecordIndexNullRange, AnEqualityOnAValueFindsItsEntriesAmongNullKeys) {
    // Three NULL keys and two each of 1 and 3, so in two-valued ascending order the 1s sit right
    // after the NULLs: NULL NULL NULL 1 1 3 3.
    const std::vector<Key> keys = {Null, 3, 1, Null, 3, 1, Null};
    for (const bool descending : {false, true})
        for (const bool forward : {false, true})
            for (const bool threeValued : {false, true}) {
                NullKeyIndex f(keys, descending);
                for (const Key k : {Key(1), Key(3)}) {
                    auto equal = f.Cond(scEqual, k, threeValued);
                    EXPECT_EQ(f.Scan(forward, equal.get(), nullptr), (std::vector<Key>{k, k}))
                        << *k << (descending ? " desc" : " asc") << (forward ? " forward" : " backward")
                        << (threeValued ? " three-valued" : " two-valued");
                }
                // 2 lies between the runs of 1 and 3 and is absent from the index.
                auto absent = f.Cond(scEqual, 2, threeValued);
                EXPECT_TRUE(f.Scan(forward, absent.get(), nullptr).empty());
                auto null = f.Cond(scEqual, Null, threeValued);
                // An equality on NULL finds all three NULL entries under two-valued logic, and
                // none under three-valued logic.
                EXPECT_EQ(f.Scan(forward, null.get(), nullptr).size(), threeValued ? 0u : 3u);
            }
}

TEST(RecordIndexNullRange, OneThreeValuedEndCutsTheWholeRange) {
    // A two-valued start that takes in NULL, a three-valued end: the range
    // is what both accept.
    NullKeyIndex f({Null, 1, 3, 5}, false);
    // Under two-valued logic, >= NULL takes in every key, because NULL sorts lowest.
    auto start = f.Cond(scGreaterEqual, Null, false);
    // The three-valued < 5 leaves out both NULL and 5, so together the two conditions leave only 1
    // and 3.
    auto end = f.Cond(scLower, 5, true);
    EXPECT_EQ(f.Scan(true, start.get(), end.get()), (std::vector<Key>{1, 3}));
    // Backward, the conditions are passed the other way round: the upper end comes first, as the
    // start of a scan from the high side.
    EXPECT_EQ(f.Scan(false, end.get(), start.get()), (std::vector<Key>{3, 1}));
}

TEST(RecordIndexNullRange, AllNullKeysGiveAnEmptyThreeValuedRange) {
    NullKeyIndex f({Null, Null, Null}, false);
    auto below = f.Cond(scLower, 5, true);
    EXPECT_TRUE(f.Scan(true, below.get(), nullptr).empty());
    // The estimate is given 3 records in all, with below as both ends. With every key NULL, the
    // three-valued range must count 0.
    EXPECT_EQ(f.index->GetApproxRangeRecordCount(Session, 3, *below, *below), 0);
    auto twoValued = f.Cond(scLower, 5, false);
    // Under two-valued logic, all three NULL keys sort below 5 and are found.
    EXPECT_EQ(f.Scan(true, twoValued.get(), nullptr).size(), 3u);
}

TEST(RecordIndexNullRange, TheEstimateLeavesOutNullKeys) {
    // 300 NULL keys and the values 0 to 99. A three-valued < 50 holds 50 keys, and a two-valued <
    // 50 holds 350. The bounds 100 and 300 leave room for the estimate's error while still telling
    // the two apart.
    std::vector<Key> keys(300, Null);
    for (int32_t i = 0; i < 100; ++i) keys.push_back(i);
    NullKeyIndex f(keys, false);
    auto threeValued = f.Cond(scLower, 50, true);
    auto twoValued = f.Cond(scLower, 50, false);
    const int64_t count = static_cast<int64_t>(keys.size());
    const int64_t without = f.index->GetApproxRangeRecordCount(Session, count, *threeValued, *threeValued);
    const int64_t with = f.index->GetApproxRangeRecordCount(Session, count, *twoValued, *twoValued);
    EXPECT_LT(without, 100);
    EXPECT_GT(with, 300);
}

// The estimate finds a range's end on the leaf of its start when it can,
// and reads there whether that entry holds a value: the count must be the
// one the scan meets, NULL keys on the leaf or not, either way round.
TEST(RecordIndexNullRange, TheEstimateOfARangeOnOneLeafCountsWhatTheScanMeets) {
    // Six NULL keys, then the values 1 to 20: 26 entries in all.
    std::vector<Key> keys(6, Null);
    for (int32_t i = 1; i <= 20; ++i) keys.push_back(i);
    struct Case {
        int32_t From, To;  // K >= From and K < To
    };
    // The ranges are: 3 to 9 (seven keys); 1 and 2 from a start below every value; all 20 values;
    // only 2; and 15 to 20 with an end above every value.
    const Case cases[] = {{3, 10}, {-5, 3}, {-5, 21}, {2, 3}, {15, 40}};
    for (bool descending : {false, true}) {
        NullKeyIndex f(keys, descending);
        for (bool threeValued : {true, false}) {
            for (const Case& c : cases) {
                auto from = f.Cond(scGreaterEqual, c.From, threeValued);
                auto to = f.Cond(scLower, c.To, threeValued);
                // On a descending index, the scan runs backward with to passed first, the same
                // order used in OneThreeValuedEndCutsTheWholeRange.
                const auto met = static_cast<int64_t>(
                    (descending ? f.Scan(false, to.get(), from.get()) : f.Scan(true, from.get(), to.get())).size());
                const int64_t estimate =
                    f.index->GetApproxRangeRecordCount(Session, static_cast<int64_t>(keys.size()), *from, *to);
                // The estimate may differ from the number of keys the scan meets by at most one.
                EXPECT_NEAR(static_cast<double>(estimate), static_cast<double>(met), 1.0)
                    << (descending ? "descending " : "ascending ") << (threeValued ? "three-valued " : "two-valued ")
                    << c.From << ".." << c.To;
            }
        }
    }
}

TEST(RecordIndexNullRange, ContinuingFromARecordInsideTheRange) {
    // The scan may go on from the cursor's record rather than restart: it
    // still stops before the NULL keys.
    NullKeyIndex f({Null, 1, 3, 5}, false);
    auto below = f.Cond(scLower, 5, true);
    // The id (3, 0) is the record of key 3, the third key added.
    const TVOZPageItemID three{3, 0};
    auto info = f.index->CreateSearchInfo();
    // id starts at the cursor's record. With restart false and that record's bytes, FindRecord
    // goes on from it instead of from the condition.
    TVOZPageItemID id = three;
    std::vector<Key> keys;
    // Backward from 3 under the three-valued x < 5, the next key is 1, and the NULL key after it
    // lies outside the range, so only 1 is met. The cap of 10 stops the loop if the scan did not
    // end.
    while (keys.size() < 10 &&
           f.index->FindRecord(Session, false, false, below.get(), nullptr, f.table.Records.at(three).data(), id,
                               info.get()))
        keys.push_back(f.KeyOf(id));
    f.index->FreeSearchInfo(info);
    EXPECT_EQ(keys, (std::vector<Key>{1}));
}

}  // namespace
