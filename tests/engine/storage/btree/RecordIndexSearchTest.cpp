// The record index's range scans, range estimates and distinct filtering.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tests/engine/storage/btree/RecordIndexFixture.h"
#include "tests/support/EngineErrors.h"

using namespace voz_btree_test;
using voz_test::NativeErrorOf;

namespace {

using Condition = std::unique_ptr<TVOZScanSearchCondition>;

Condition Cond(const IndexFixture& f, TVOZSearchCondition op, int32_t k) {
    auto c = std::make_unique<TVOZScanSearchCondition>();
    c->Condition = op;
    c->KeyFieldCount = 1;
    c->IndexID = 7;
    const Bytes record = f.Record(k);
    std::memcpy(c->AllocKeyRecordBuffer(static_cast<int32_t>(record.size())), record.data(), record.size());
    return c;
}

// The keys a scan meets from its restart to its end.
std::vector<int32_t> Scan(IndexFixture& f, bool forward, const TVOZScanSearchCondition* start,
                          const TVOZScanSearchCondition* end) {
    auto info = f.index->CreateSearchInfo();
    std::vector<int32_t> keys;
    TVOZPageItemID id;
    for (bool restart = true; keys.size() < 50; restart = false) {
        if (!f.index->FindRecord(Session, restart, forward, start, end, nullptr, id, info.get())) break;
        keys.push_back(f.KeyOf(id));
    }
    f.index->FreeSearchInfo(info);
    EXPECT_EQ(info, nullptr);
    return keys;
}

struct ScanCase {
    const char* Name;
    bool Forward;
    TVOZSearchCondition StartOp;  // scNone: no start condition
    int32_t Start;
    TVOZSearchCondition EndOp;  // scNone: no end condition
    int32_t End;
    std::vector<int32_t> Keys;
};

TEST(RecordIndexSearch, RangeScansOnKeys12234) {
    IndexFixture f({1, 2, 2, 3, 4});
    const ScanCase cases[] = {
        {"from 2 to 3", true, scGreaterEqual, 2, scLowerEqual, 3, {2, 2, 3}},
        {"from 3 down to 2", false, scLowerEqual, 3, scGreaterEqual, 2, {3, 2, 2}},
        {"equal 2", true, scEqual, 2, scNone, 0, {2, 2}},
        {"equal 2 backward", false, scEqual, 2, scNone, 0, {2, 2}},
        {"whole index", true, scNone, 0, scNone, 0, {1, 2, 2, 3, 4}},
        {"whole index backward", false, scNone, 0, scNone, 0, {4, 3, 2, 2, 1}},
        {"open range", true, scGreater, 2, scLower, 4, {3}},
        {"start only", true, scGreater, 2, scNone, 0, {3, 4}},
        {"nothing above", true, scGreaterEqual, 5, scNone, 0, {}},
        {"one key", true, scGreaterEqual, 3, scLowerEqual, 3, {3}},
        // A start beyond the end: the first entry found lies outside the range.
        {"start beyond end", true, scGreaterEqual, 4, scLowerEqual, 1, {}},
        {"start beyond end backward", false, scLowerEqual, 1, scGreaterEqual, 3, {}},
    };
    for (const ScanCase& c : cases) {
        Condition start = c.StartOp == scNone ? nullptr : Cond(f, c.StartOp, c.Start);
        Condition end = c.EndOp == scNone ? nullptr : Cond(f, c.EndOp, c.End);
        EXPECT_EQ(Scan(f, c.Forward, start.get(), end.get()), c.Keys) << c.Name;
        EXPECT_EQ(f.index->KeyRef()->CompareFieldCount(), 1) << c.Name;
    }
}

TEST(RecordIndexSearch, TheFirstStepIsCheckedAgainstTheEndOfTheRange) {
    IndexFixture f({1, 2, 2, 3, 4, 6});
    const Condition start = Cond(f, scGreaterEqual, 5), end = Cond(f, scLowerEqual, 3);
    auto info = f.index->CreateSearchInfo();
    TVOZPageItemID id{-5, 0};
    EXPECT_FALSE(f.index->FindRecord(Session, true, true, start.get(), end.get(), nullptr, id, info.get()));
    EXPECT_EQ(id, (TVOZPageItemID{-5, 0}));
}

TEST(RecordIndexSearch, GoingOnFromTheCursorsRecord) {
    IndexFixture f({1, 2, 2, 3, 4});
    const Condition start = Cond(f, scGreaterEqual, 2), end = Cond(f, scLowerEqual, 3);
    struct Case {
        int32_t CursorRecord;  // record number (= id) the cursor stands on
        std::vector<int32_t> Keys;
    };
    // Before the range the scan begins with its first entry; inside, after the record.
    for (const Case& c : {Case{1, {2, 2, 3}}, Case{2, {2, 3}}, Case{3, {3}}, Case{4, {}}}) {
        auto info = f.index->CreateSearchInfo();
        TVOZPageItemID id = f.Id(c.CursorRecord);
        const Bytes record = f.table.Records.at(id);
        std::vector<int32_t> keys;
        while (keys.size() < 10 &&
               f.index->FindRecord(Session, false, true, start.get(), end.get(), record.data(), id, info.get()))
            keys.push_back(f.KeyOf(id));
        EXPECT_EQ(keys, c.Keys) << c.CursorRecord;
    }
}

TEST(RecordIndexSearch, SearchStateErrors) {
    IndexFixture f({1, 2});
    TVOZPageItemID id;
    EXPECT_EQ(NativeErrorOf([&] { f.index->FindRecord(Session, true, true, nullptr, nullptr, nullptr, id, nullptr); }),
              20077);
    auto info = f.index->CreateSearchInfo();
    ASSERT_TRUE(f.index->FindRecord(Session, true, true, nullptr, nullptr, nullptr, id, info.get()));
    EXPECT_EQ(NativeErrorOf([&] { f.index->FindRecord(Session, true, true, nullptr, nullptr, nullptr, id, info.get()); }),
              20078);
    const auto& state = dynamic_cast<const TVOZBTreeSearchInfo&>(*info);
    EXPECT_TRUE(state.Started);
    EXPECT_TRUE(state.GoForward);
}

// The index keeps a search state given back for the next search: what a
// search left in it (started, its positions, the leaf's ids it read ahead)
// must not reach the next one, nor may two searches at once share one.
TEST(RecordIndexSearch, ASearchStateGivenBackIsTakenAgainAsNew) {
    IndexFixture f({}, false, 512);
    for (int32_t i = 0; i < 200; ++i) f.Add(i % 50);
    const Condition lo = Cond(f, scGreaterEqual, 10), hi = Cond(f, scLowerEqual, 12);
    auto first = f.index->CreateSearchInfo();
    auto& state = *first->AsBTree();
    state.ReadsLeafIDs = true;
    TVOZPageItemID id;
    ASSERT_TRUE(f.index->FindRecord(Session, true, true, lo.get(), hi.get(), nullptr, id, first.get()));
    ASSERT_TRUE(state.Started);
    const TVOZIndexSearchInfo* given = first.get();
    f.index->FreeSearchInfo(first);
    EXPECT_EQ(first, nullptr);

    auto again = f.index->CreateSearchInfo();
    EXPECT_EQ(again.get(), given) << "the state given back is the one taken next";
    ASSERT_NE(again->AsBTree(), nullptr);
    EXPECT_TRUE(again->AsBTree()->IsAsNew());
    // Taken while the first is out, a second state is another one, and the
    // two searches keep their own places.
    auto other = f.index->CreateSearchInfo();
    EXPECT_NE(other.get(), again.get());
    std::vector<int32_t> keys, otherKeys;
    TVOZPageItemID a, b;
    for (bool restart = true; keys.size() < 20; restart = false) {
        const bool more = f.index->FindRecord(Session, restart, true, lo.get(), hi.get(), nullptr, a, again.get());
        const bool otherMore =
            f.index->FindRecord(Session, restart, false, hi.get(), lo.get(), nullptr, b, other.get());
        ASSERT_EQ(more, otherMore);
        if (!more) break;
        keys.push_back(f.KeyOf(a));
        otherKeys.push_back(f.KeyOf(b));
    }
    EXPECT_EQ(keys, (std::vector<int32_t>{10, 10, 10, 10, 11, 11, 11, 11, 12, 12, 12, 12}));
    EXPECT_EQ(otherKeys, (std::vector<int32_t>{12, 12, 12, 12, 11, 11, 11, 11, 10, 10, 10, 10}));
    f.index->FreeSearchInfo(other);
    f.index->FreeSearchInfo(again);
    // Scans through the kept state find what fresh ones do.
    EXPECT_EQ(Scan(f, true, lo.get(), hi.get()), keys);
    EXPECT_EQ(Scan(f, false, hi.get(), lo.get()), otherKeys);
}

// A state given back keeps the room of its range's end for the next scan:
// each scan in turn through that kept state is bounded by its own end, or
// by none, never by the end of the scan before it.
TEST(RecordIndexSearch, ScansInTurnThroughTheKeptStateKeepNoEndOfTheLast) {
    IndexFixture f({}, false, 512);
    for (int32_t k = 0; k < 40; ++k) f.Add(k);
    const auto keys = [](int32_t from, int32_t to) {
        std::vector<int32_t> v;
        for (int32_t k = from; from <= to ? k <= to : k >= to; k += from <= to ? 1 : -1) v.push_back(k);
        return v;
    };
    const ScanCase cases[] = {
        {"a short range", true, scGreaterEqual, 10, scLowerEqual, 12, keys(10, 12)},
        {"no conditions after it", true, scNone, 0, scNone, 0, keys(0, 39)},
        {"a range read backward", false, scLowerEqual, 30, scGreaterEqual, 27, keys(30, 27)},
        {"a start only", true, scGreater, 35, scNone, 0, keys(36, 39)},
        {"an end that is not found", true, scGreaterEqual, 5, scLower, 0, {}},
        {"a range after it", true, scGreaterEqual, 20, scLower, 23, keys(20, 22)},
        {"an equality missing", false, scEqual, 99, scNone, 0, {}},
        {"no conditions backward", false, scNone, 0, scNone, 0, keys(39, 0)},
    };
    // Twice through, so that every case follows another one.
    for (int round = 0; round < 2; ++round)
        for (const ScanCase& c : cases) {
            Condition start = c.StartOp == scNone ? nullptr : Cond(f, c.StartOp, c.Start);
            Condition end = c.EndOp == scNone ? nullptr : Cond(f, c.EndOp, c.End);
            EXPECT_EQ(Scan(f, c.Forward, start.get(), end.get()), c.Keys) << c.Name << " round " << round;
        }
}

// Every search starts from the root, lent through a memo of the page, and
// reads the record id of the entry it found on the leaf its descent noted:
// memo and note must give way when their page changes (a split moves the
// tree down a level, deletes merge leaves and empty it again) and the
// searches find what the index holds at every size. Debug builds check
// that every page recalled is the one the cache would lend.
TEST(RecordIndexSearch, SearchesFollowTheRootAsTheTreeGrowsAndShrinks) {
    IndexFixture f({}, false, 512);
    std::vector<TVOZPageItemID> ids;
    const auto expectKeys = [&](int32_t count, const char* when) {
        for (int32_t k : {0, count / 2, count - 1, count}) {
            const Condition eq = Cond(f, scEqual, k);
            const std::vector<int32_t> want = k < count ? std::vector<int32_t>{k} : std::vector<int32_t>{};
            EXPECT_EQ(Scan(f, true, eq.get(), nullptr), want) << when << " " << count << " key " << k;
        }
    };
    for (int32_t i = 0; i < 600; ++i) {
        ids.push_back(f.Add(i));
        if (i % 37 == 0 || i == 599) expectKeys(i + 1, "growing");
    }
    for (int32_t i = 599; i >= 1; --i) {
        const TVOZPageItemID id = ids[static_cast<size_t>(i)];
        f.index->DeleteRecord(Session, f.table.Records.at(id).data(), id);
        f.table.Records.erase(id);
        if (i % 41 == 0 || i == 1) expectKeys(i, "shrinking");
    }
}

TEST(RecordIndexSearch, RangeEstimateStaysWithinTheTable) {
    IndexFixture f({}, false, 512);
    for (int32_t i = 0; i < 100; ++i) f.Add(i);
    struct Case {
        int32_t From, To;
        int64_t TableCount;
        int64_t Low, High;  // the estimate lies in [Low, High] (leaves fill unevenly)
    };
    const Case cases[] = {
        {20, 59, 100, 30, 50}, {0, 99, 100, 90, 100}, {0, 99, 10, 8, 10},
        {80, 10, 100, 0, 0},  // an empty range never counts below 0
        {500, 900, 100, 0, 0}, {-9, -1, 100, 0, 0},   {0, 99, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Condition lo = Cond(f, scGreaterEqual, c.From), hi = Cond(f, scLowerEqual, c.To);
        for (bool swap : {false, true}) {
            const int64_t n = swap ? f.index->GetApproxRangeRecordCount(Session, c.TableCount, *hi, *lo)
                                   : f.index->GetApproxRangeRecordCount(Session, c.TableCount, *lo, *hi);
            EXPECT_GE(n, c.Low) << c.From << ".." << c.To;
            EXPECT_LE(n, c.High) << c.From << ".." << c.To;
        }
    }
    IndexFixture four({1, 2, 2, 3});
    const Condition lo = Cond(four, scGreaterEqual, 2), hi = Cond(four, scLowerEqual, 3);
    const int64_t n = four.index->GetApproxRangeRecordCount(Session, 4, *lo, *hi);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 4);
    four.index->DropIndex(Session);
    EXPECT_EQ(NativeErrorOf([&] { four.index->GetApproxRangeRecordCount(Session, 4, *lo, *hi); }), 20125);
}

// An equality's entry found by one search is the first entry a new scan of
// that equality meets, read either way, over leaves that split runs of
// equal keys (an index made unique over repeated values holds those).
TEST(RecordIndexSearch, AnEqualEntryIsTheFirstEntryAScanMeets) {
    IndexFixture f({}, false, 512);
    for (int32_t k = 0; k < 300; k += 2) f.Add(k);
    for (int32_t i = 0; i < 60; ++i) f.Add(101);
    struct Case {
        const char* Name;
        int32_t Key;
        bool Forward;
        bool ThreeValued;
    };
    const Case cases[] = {
        {"a key in the middle", 150, true, false},
        {"the lowest key", 0, true, false},
        {"the highest key read backward", 298, false, false},
        {"a key between two", 151, true, false},
        {"below every key", -5, true, false},
        {"above every key", 400, false, false},
        {"the first of a run of equal keys", 101, true, false},
        {"the last of that run read backward", 101, false, false},
        {"a three-valued equality", 40, true, true},
    };
    for (const Case& c : cases) {
        const Condition equal = Cond(f, scEqual, c.Key);
        equal->ThreeValuedLogic = c.ThreeValued;
        const std::vector<int32_t> scanned = Scan(f, c.Forward, equal.get(), nullptr);
        auto info = f.index->CreateSearchInfo();
        TVOZPageItemID first;
        const bool scanFound = f.index->FindRecord(Session, true, c.Forward, equal.get(), nullptr, nullptr, first, info.get());
        f.index->FreeSearchInfo(info);
        TVOZKeyPath position;
        TVOZPageItemID id{-3, 0};
        const bool found = f.index->FindEqualEntry(Session, c.Forward, *equal, position, id);
        EXPECT_EQ(found, !scanned.empty()) << c.Name;
        EXPECT_EQ(found, scanFound) << c.Name;
        if (!found) {
            EXPECT_EQ(id, (TVOZPageItemID{-3, 0})) << c.Name;
            continue;
        }
        EXPECT_EQ(id, first) << c.Name;
        EXPECT_EQ(f.KeyOf(id), c.Key) << c.Name;
        // The path leads to that very entry.
        TVOZPageItemID atPath;
        f.index->GetRecordIDByIndexPosition(Session, position, atPath);
        EXPECT_EQ(atPath, id) << c.Name;
        EXPECT_EQ(f.index->KeyRef()->CompareFieldCount(), 1) << c.Name;
    }
    const Condition equal = Cond(f, scEqual, 10);
    f.index->DropIndex(Session);
    TVOZKeyPath position;
    TVOZPageItemID id;
    EXPECT_EQ(NativeErrorOf([&] { f.index->FindEqualEntry(Session, true, *equal, position, id); }), 20078);
}

// The record id of an equality's entry is read while its search holds the
// leaf: after the record is deleted and its key added again under another
// id (the leaf changed in between), the search gives the new id, on the
// first leaf, one inside and the last, either way.
TEST(RecordIndexSearch, AnEqualEntryFoundAgainGivesTheIdItsLeafHoldsNow) {
    IndexFixture f({}, false, 512);
    for (int32_t k = 0; k < 600; ++k) f.Add(k);
    struct Case {
        const char* Name;
        int32_t Key;
        bool Forward;
    };
    const Case cases[] = {
        {"the first leaf", 0, true},
        {"a leaf inside", 313, true},
        {"a leaf inside read backward", 314, false},
        {"the last leaf read backward", 599, false},
    };
    for (const Case& c : cases) {
        const Condition equal = Cond(f, scEqual, c.Key);
        TVOZKeyPath position;
        TVOZPageItemID before;
        ASSERT_TRUE(f.index->FindEqualEntry(Session, c.Forward, *equal, position, before)) << c.Name;
        ASSERT_EQ(f.KeyOf(before), c.Key) << c.Name;
        // The record stays in the table's map, so the next one added gets
        // an id of its own.
        f.index->DeleteRecord(Session, f.table.Records.at(before).data(), before);
        TVOZPageItemID gone{-3, 0};
        EXPECT_FALSE(f.index->FindEqualEntry(Session, c.Forward, *equal, position, gone)) << c.Name;
        EXPECT_EQ(gone, (TVOZPageItemID{-3, 0})) << c.Name;
        const TVOZPageItemID added = f.Add(c.Key);
        ASSERT_NE(added, before) << c.Name;
        TVOZPageItemID after;
        ASSERT_TRUE(f.index->FindEqualEntry(Session, c.Forward, *equal, position, after)) << c.Name;
        EXPECT_EQ(after, added) << c.Name;
        TVOZPageItemID atPath;
        f.index->GetRecordIDByIndexPosition(Session, position, atPath);
        EXPECT_EQ(atPath, added) << c.Name;
    }
}

// An index-numbered bitmap with every entry of the index shown.
struct DistinctFixture {
    DistinctFixture() : f({}, false, 4096, true), numbering(*f.index), bitmap(&numbering) {
        f.Add(1, 1);  // A, 1
        f.Add(1, 2);  // A, 2
        f.Add(2, 1);  // B, 1
        bitmap.SetIndexBased(true);
        TVOZKeyPath p;
        EXPECT_TRUE(f.index->GetFirstPosition(Session, p));
        do bitmap.ShowRecord(7, p);
        while (f.index->GetNextPosition(Session, p));
    }
    bool Visible(int32_t record) {
        TVOZKeyPath p;
        EXPECT_TRUE(f.index->GetIndexPosition(Session, f.Id(record), f.table.Records.at(f.Id(record)).data(), p));
        return bitmap.IsRecordVisible(7, p);
    }
    void Hide(int32_t record) {
        TVOZKeyPath p;
        EXPECT_TRUE(f.index->GetIndexPosition(Session, f.Id(record), f.table.Records.at(f.Id(record)).data(), p));
        bitmap.HideRecord(7, p);
    }
    IndexFixture f;
    IndexBitmapTable numbering;
    TVOZRecordBitmap bitmap;
};

TEST(RecordIndexSearch, DistinctKeepsTheFirstVisibleRecordOfEachKey) {
    DistinctFixture d;
    d.f.index->ApplyDistinctToRecordBitmap(Session, &d.bitmap, 1);
    EXPECT_TRUE(d.Visible(1));
    EXPECT_FALSE(d.Visible(2));
    EXPECT_TRUE(d.Visible(3));
    EXPECT_EQ(d.bitmap.GetRecordCount(), 2);
    EXPECT_EQ(d.f.index->KeyRef()->CompareFieldCount(), 2);

    DistinctFixture filtered;
    filtered.Hide(1);
    filtered.f.index->ApplyDistinctToRecordBitmap(Session, &filtered.bitmap, 1);
    EXPECT_FALSE(filtered.Visible(1));
    EXPECT_TRUE(filtered.Visible(2));
    EXPECT_TRUE(filtered.Visible(3));

    // On both columns every key differs.
    DistinctFixture both;
    both.f.index->ApplyDistinctToRecordBitmap(Session, &both.bitmap, 2);
    EXPECT_EQ(both.bitmap.GetRecordCount(), 3);
    EXPECT_EQ(NativeErrorOf([&] { both.f.index->ApplyDistinctToRecordBitmap(Session, nullptr, 1); }), 20076);
}

TEST(RecordIndexSearch, DistinctOverManyLeaves) {
    IndexFixture f({}, false, 512, true);
    for (int32_t i = 0; i < 1000; ++i) f.Add(i % 40, i);
    IndexBitmapTable numbering(*f.index);
    TVOZRecordBitmap bitmap(&numbering);
    TVOZKeyPath p;
    ASSERT_TRUE(f.index->GetFirstPosition(Session, p));
    do bitmap.ShowRecord(7, p);
    while (f.index->GetNextPosition(Session, p));
    ASSERT_EQ(bitmap.GetRecordCount(), 1000);
    f.index->ApplyDistinctToRecordBitmap(Session, &bitmap, 1);
    EXPECT_EQ(bitmap.GetRecordCount(), 40);
    // The one left of each key is its first in index order (smallest S).
    for (int32_t k = 0; k < 40; ++k) {
        const TVOZPageItemID id = f.Id(k + 1);  // record k + 1 holds (k, k)
        ASSERT_TRUE(f.index->GetIndexPosition(Session, id, f.table.Records.at(id).data(), p));
        EXPECT_TRUE(bitmap.IsRecordVisible(7, p)) << k;
    }
}

}  // namespace
