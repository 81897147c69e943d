// The record search of the table data: cursor reads of a restricted view,
// Locate, FindKey, counts and record numbers, the bitmap of a cursor.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "tests/engine/storage/core/SearchFixture.h"
#include "tests/support/EngineErrors.h"

using namespace voz_search_test;
using voz_test::NativeErrorOf;

namespace {

constexpr int32_t ID = 0, X = 1;

// Table (ID, X), a unique index on ID and a plain one on X; IDs 1..n with
// X = ID mod 7, every seventh X NULL.
struct Numbers : SearchFixture {
    explicit Numbers(int32_t n = 50)
        : SearchFixture({"ID", "X"}, {{"PK", {{"ID", false}}, true}, {"XI", {{"X", false}}}}) {
        ShareIndexDefs();
        for (int32_t i = 1; i <= n; ++i) Insert({i, i % 7 == 0 ? Null : Value(i % 7)});
    }
};

std::vector<Value> Ids(std::initializer_list<int32_t> ids) { return std::vector<Value>(ids.begin(), ids.end()); }

TEST(RecordSearch, AnEqualityOnAUniqueIndexReadsExactlyOneRecord) {
    Numbers t(200);
    t.Filter().Add(ID, scEqual, 5);
    t.First();
    t.Records().reads = 0;
    ASSERT_EQ(t.table->GetRecordBuffer(&t.cursor, grmNext), grrOK);
    EXPECT_EQ(t.Current(ID), 5);
    EXPECT_EQ(t.Records().reads, 1);
    // Locate takes the same road.
    ConjunctFilter locate(t.Defs());
    locate.Add(ID, scEqual, 17);
    t.Records().reads = 0;
    t.cursor.SetFilterExpression(nullptr);
    ASSERT_TRUE(t.table->Locate(&t.cursor, &locate));
    EXPECT_EQ(t.Current(ID), 17);
    EXPECT_EQ(t.Records().reads, 1);
}

// The search stops at the one record: the cursor's bitmap takes no bit for
// it (a bitmap reaches as far as the record's number, so one bit would cost
// the size of the table), and the reads that need the view build it then.
TEST(RecordSearch, AnEqualityOnAUniqueIndexLeavesTheBitmapToTheReadsThatNeedIt) {
    Numbers t(200);
    t.Filter().Add(ID, scEqual, 150);
    t.First();
    ASSERT_EQ(t.table->GetRecordBuffer(&t.cursor, grmNext), grrOK);
    EXPECT_EQ(t.Current(ID), 150);
    if (const TVOZRecordBitmap* bitmap = t.cursor.RecordBitmap()) {
        EXPECT_FALSE(bitmap->Active());
        EXPECT_EQ(bitmap->GetSize(), 0);
    }
    EXPECT_EQ(t.table->GetRecordBuffer(&t.cursor, grmNext), grrEOF);
    EXPECT_EQ(t.table->GetRecordCount(&t.cursor), 1);
    t.table->SetRecNo(&t.cursor, 1);
    ASSERT_EQ(t.table->GetRecordBuffer(&t.cursor, grmCurrent), grrOK);
    EXPECT_EQ(t.Current(ID), 150);
    EXPECT_EQ(t.table->GetRecNo(&t.cursor), 1);
}

TEST(RecordSearch, AFilterMatchingNothingAnswersEndOfFileAndLeavesTheCursorBeforeTheFirstRecord) {
    Numbers t;
    t.Filter().Add(ID, scGreater, 1000);
    t.First();
    EXPECT_EQ(t.table->GetRecordBuffer(&t.cursor, grmNext), grrEOF);
    EXPECT_TRUE(t.cursor.FirstPosition);
    EXPECT_FALSE(t.cursor.LastPosition);
    EXPECT_EQ(t.table->GetRecordCount(&t.cursor), 0);
}

TEST(RecordSearch, ARecordThatLeftTheFilterAnswersErrorOnReread) {
    Numbers t;
    t.Filter().Add(ID, scLowerEqual, 10);
    t.First();
    ASSERT_EQ(t.table->GetRecordBuffer(&t.cursor, grmNext), grrOK);
    const TVOZPageItemID at = t.cursor.CurrentRecordID;
    // Another cursor moves the record out of the view.
    t.Update(at, {500, 1});
    EXPECT_EQ(t.table->GetRecordBuffer(&t.cursor, grmCurrent), grrError);
    EXPECT_EQ(t.cursor.CurrentRecordID, at);
}

TEST(RecordSearch, FilteredViewsReadTheSameRowsWithAndWithoutIndexesInEveryOrder) {
    struct Case {
        const char* Name;
        std::vector<std::tuple<int32_t, TVOZSearchCondition, Value, bool>> Conjuncts;
    };
    const Case cases[] = {
        {"x < 5 three-valued", {{X, scLower, 5, true}}},
        {"x <= 3 three-valued", {{X, scLowerEqual, 3, true}}},
        {"x < 5 two-valued", {{X, scLower, 5, false}}},
        {"x > 2 and x <= 5", {{X, scGreater, 2, true}, {X, scLowerEqual, 5, true}}},
        {"x >= 3 and x <= 3", {{X, scGreaterEqual, 3, true}, {X, scLowerEqual, 3, true}}},
        {"id between", {{ID, scGreaterEqual, 10, true}, {ID, scLower, 20, true}, {X, scLower, 4, true}}},
        {"x = NULL two-valued", {{X, scEqual, Null, false}}},
        {"x = NULL three-valued", {{X, scEqual, Null, true}}},
        {"id = 9", {{ID, scEqual, 9, true}}},
    };
    for (const Case& c : cases) {
        // The rows a plain reading of every record accepts, in ID order.
        Numbers plain;
        std::vector<Value> expected;
        {
            ConjunctFilter probe(plain.Defs());
            for (const auto& [f, op, v, three] : c.Conjuncts) probe.Add(f, op, v, three);
            for (const auto& slot : plain.Records().slots) {
                probe.AssignCursorBuffer(slot->data(), false);
                if (probe.GetResult()) expected.push_back(plain.Field(slot->data(), ID));
            }
        }
        for (const char* order : {"", "PK", "XI"}) {
            Numbers t;
            t.SetIndex(order);
            for (const auto& [f, op, v, three] : c.Conjuncts) t.Filter().Add(f, op, v, three);
            std::vector<Value> forward = t.ReadAll(ID);
            std::vector<Value> backward = t.ReadAll(ID, false);
            std::reverse(backward.begin(), backward.end());
            EXPECT_EQ(forward, backward) << c.Name << " order " << order;
            std::sort(forward.begin(), forward.end());
            EXPECT_EQ(forward, expected) << c.Name << " order " << order;
            EXPECT_EQ(t.table->GetRecordCount(&t.cursor), static_cast<int64_t>(expected.size()))
                << c.Name << " order " << order;
        }
    }
}

TEST(RecordSearch, ARangeStartAndAFilterThatCannotBothHoldFindNothingWithoutReading) {
    Numbers t;
    t.SetIndex("PK");
    Bytes start = t.Record({20, 0});
    start.resize(static_cast<size_t>(t.cursor.KeyBufferSize()), 0);
    t.cursor.ApplyRange(start.data(), nullptr, 1, 0, true, false);
    t.Filter().Add(ID, scLower, 20);
    t.First();
    t.Records().reads = 0;
    EXPECT_EQ(t.table->GetRecordBuffer(&t.cursor, grmNext), grrEOF);
    EXPECT_EQ(t.Records().reads, 0);
    t.cursor.ResetRange();
}

TEST(RecordSearch, RangesOfTheCursorsIndexReadInIndexOrder) {
    Numbers t;
    t.SetIndex("XI");
    Bytes low = t.Record({0, 2}), high = t.Record({0, 3});
    low.resize(static_cast<size_t>(t.cursor.KeyBufferSize()), 0);
    high.resize(low.size(), 0);
    t.cursor.ApplyRange(low.data(), high.data(), 1, 1, false, false);
    std::vector<Value> xs = t.ReadAll(X);
    EXPECT_EQ(xs.size(), 14u);
    EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
    EXPECT_EQ(xs.front(), 2);
    EXPECT_EQ(xs.back(), 3);
    EXPECT_EQ(t.table->GetRecordCount(&t.cursor), 14);
    t.cursor.ResetRange();
}

TEST(RecordSearch, RecordNumbersOfARestrictedView) {
    Numbers t;
    t.Filter().Add(ID, scGreater, 40);  // IDs 41..50
    t.First();
    EXPECT_EQ(t.table->GetRecNo(&t.cursor), -1);
    t.table->SetRecNo(&t.cursor, 3);
    ASSERT_EQ(t.table->GetRecordBuffer(&t.cursor, grmCurrent), grrOK);
    EXPECT_EQ(t.Current(ID), 43);
    EXPECT_EQ(t.table->GetRecNo(&t.cursor), 3);
    // Beyond the last record: the last one.
    t.table->SetRecNo(&t.cursor, 99);
    ASSERT_EQ(t.table->GetRecordBuffer(&t.cursor, grmCurrent), grrOK);
    EXPECT_EQ(t.Current(ID), 50);
    EXPECT_EQ(t.table->GetRecNo(&t.cursor), 10);
    // In the order of the X index, NULL first.
    t.SetIndex("XI");
    t.table->SetRecNo(&t.cursor, 1);
    ASSERT_EQ(t.table->GetRecordBuffer(&t.cursor, grmCurrent), grrOK);
    EXPECT_EQ(t.Current(ID), 42);  // X of 41..50: 6 NULL 1 2 3 4 5 6 NULL 1
    EXPECT_EQ(t.table->GetRecNo(&t.cursor), 1);
}

TEST(RecordSearch, RecordNumbersOfAnUnrestrictedView) {
    Numbers t;
    t.SetIndex("PK");
    t.table->SetRecNo(&t.cursor, 7);
    ASSERT_EQ(t.table->GetRecordBuffer(&t.cursor, grmCurrent), grrOK);
    EXPECT_EQ(t.Current(ID), 7);
    EXPECT_EQ(t.table->GetRecNo(&t.cursor), 7);
    t.First();
    EXPECT_EQ(t.table->GetRecNo(&t.cursor), -1);
}

TEST(RecordSearch, FindKeyNeedsAnIndexAndKeepsThePositionWhenNothingIsFound) {
    Numbers t;
    EXPECT_EQ(NativeErrorOf([&] { t.table->FindKey(&t.cursor, scEqual); }), 20258);
    t.SetIndex("PK");
    Bytes key = t.Record({12, 0});
    key.resize(static_cast<size_t>(t.cursor.KeyBufferSize()), 0);
    t.cursor.SetKeyBuffer(key.data());
    t.cursor.SetKeyFieldCount(1);
    ASSERT_TRUE(t.table->FindKey(&t.cursor, scGreaterEqual));
    EXPECT_EQ(t.cursor.CurrentRecordID, (TVOZPageItemID{12, 0}));
    const Bytes missing = t.Record({1000, 0});
    std::memcpy(key.data(), missing.data(), missing.size());
    EXPECT_FALSE(t.table->FindKey(&t.cursor, scEqual));
    EXPECT_EQ(t.cursor.CurrentRecordID, (TVOZPageItemID{12, 0}));
    t.cursor.SetKeyBuffer(nullptr);
}

// A key search builds its condition in room kept with the table: each
// search's answer is its own key's, whatever searches came before it, on
// whichever index, and a search that a record filter makes in the middle
// of another (the room taken) or a search that throws leaves the next one
// right.
struct KeySearchCase {
    const char* index;
    TVOZSearchCondition condition;
    std::vector<Value> key;  // a record whose index columns are the key
    bool found;
    int32_t field;  // the field of the found record that is checked
    int32_t value;
};

Bytes KeyOf(Numbers& t, const std::vector<Value>& Values) {
    Bytes key = t.Record(Values);
    key.resize(std::max(key.size(), static_cast<size_t>(t.cursor.KeyBufferSize())), 0);
    return key;
}

// The field of the record the cursor stands on.
Value FoundField(Numbers& t, int32_t FieldNo) {
    return t.Field(t.Records().slots.at(static_cast<size_t>(t.cursor.CurrentRecordID.PageNo) - 1)->data(), FieldNo);
}

TEST(KeySearchRoom, EachKeySearchAnswersForItsOwnKeyWhateverSearchesCameBefore) {
    const std::vector<KeySearchCase> cases = {
        {"PK", scEqual, {12, 0}, true, ID, 12},
        {"PK", scGreaterEqual, {0, 0}, true, ID, 1},
        {"PK", scEqual, {1000, 0}, false, ID, 0},
        {"PK", scGreater, {49, 0}, true, ID, 50},
        {"XI", scEqual, {0, 3}, true, X, 3},
        // A search reads forward from the start: the first record under the
        // bound, and none under the lowest key.
        {"PK", scLowerEqual, {7, 0}, true, ID, 1},
        {"PK", scLower, {1, 0}, false, ID, 0},
        {"XI", scGreater, {0, 5}, true, X, 6},
        {"PK", scEqual, {33, 0}, true, ID, 33},
    };
    Numbers t;
    // Forward, then backward: no case follows the same one twice.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t n = 0; n < cases.size(); ++n) {
            const KeySearchCase& c = cases[pass == 0 ? n : cases.size() - 1 - n];
            SCOPED_TRACE(testing::Message() << c.index << " " << static_cast<int>(c.condition) << " case " << n);
            t.SetIndex(c.index);
            Bytes key = KeyOf(t, c.key);
            t.cursor.SetKeyBuffer(key.data());
            t.cursor.SetKeyFieldCount(1);
            t.cursor.CurrentRecordID = {2, 0};
            EXPECT_EQ(t.table->FindKey(&t.cursor, c.condition), c.found);
            if (c.found)
                EXPECT_EQ(FoundField(t, c.field), c.value);
            else
                EXPECT_EQ(t.cursor.CurrentRecordID, (TVOZPageItemID{2, 0}));
            t.cursor.SetKeyBuffer(nullptr);
        }
    }
}

TEST(KeySearchRoom, AKeySearchInsideAnothersRecordFilterAndAThrowingOneLeaveTheNextRight) {
    Numbers t;
    t.SetIndex("PK");
    Bytes outer = KeyOf(t, {20, 0});
    Bytes inner = KeyOf(t, {5, 0});
    bool nested = false;
    std::vector<Value> innerFound;
    t.cursor.FilterRecord = [&](uint8_t* Buffer, void*) {
        if (nested) return true;
        // A search of the same table while the outer one holds the room.
        nested = true;
        const TVOZCursorPosition saved{t.cursor.FirstPosition, t.cursor.LastPosition, t.cursor.CurrentRecordID};
        t.cursor.SetKeyBuffer(inner.data());
        if (t.table->FindKey(&t.cursor, scEqual)) innerFound.push_back(FoundField(t, ID));
        t.cursor.SetKeyBuffer(outer.data());
        t.cursor.RestorePosition(&saved);
        nested = false;
        return t.Field(Buffer, ID) == 20;
    };
    t.cursor.SetKeyBuffer(outer.data());
    t.cursor.SetKeyFieldCount(1);
    ASSERT_TRUE(t.table->FindKey(&t.cursor, scEqual));
    EXPECT_EQ(FoundField(t, ID), 20);
    EXPECT_EQ(innerFound, std::vector<Value>{5});

    // A filter that throws ends the search; the next one finds its record.
    t.cursor.FilterRecord = [](uint8_t*, void*) -> bool { throw std::runtime_error("refused"); };
    EXPECT_THROW(t.table->FindKey(&t.cursor, scEqual), std::runtime_error);
    t.cursor.FilterRecord = nullptr;
    t.cursor.SetKeyBuffer(inner.data());
    ASSERT_TRUE(t.table->FindKey(&t.cursor, scEqual));
    EXPECT_EQ(FoundField(t, ID), 5);
    t.cursor.SetKeyBuffer(nullptr);
}

TEST(RecordSearch, LocateRefusesANilExpressionAndRestoresThePositionWhenNothingIsFound) {
    Numbers t;
    EXPECT_EQ(NativeErrorOf([&] { t.table->Locate(&t.cursor, nullptr); }), 10272);
    t.cursor.FirstPosition = false;
    t.cursor.CurrentRecordID = {4, 0};
    ConjunctFilter none(t.Defs());
    none.Add(ID, scEqual, 999);
    EXPECT_FALSE(t.table->Locate(&t.cursor, &none));
    EXPECT_EQ(t.cursor.CurrentRecordID, (TVOZPageItemID{4, 0}));
    EXPECT_FALSE(t.cursor.FirstPosition);
}

TEST(RecordSearch, TheRecordFilterSeesACopyWithTheRecordIdInItsBookmark) {
    Numbers t(10);
    std::vector<TVOZPageItemID> seen;
    int dataset = 0;
    t.cursor.Dataset = &dataset;
    t.cursor.FilterRecord = [&](uint8_t* Buffer, void* Dataset) {
        EXPECT_EQ(Dataset, &dataset);
        for (const auto& slot : t.Records().slots) EXPECT_NE(Buffer, slot->data());
        const TVOZPageItemID id = TVOZPageItemID::LoadFrom(Buffer + t.cursor.BookmarkOffset());
        seen.push_back(id);
        return t.Field(Buffer, ID) == id.PageNo && id.PageNo % 2 == 0;
    };
    EXPECT_EQ(t.ReadAll(ID), Ids({2, 4, 6, 8, 10}));
    EXPECT_FALSE(seen.empty());
    t.cursor.FilterRecord = nullptr;
}

TEST(RecordSearch, TheBitmapOfAViewWithoutConditionsShowsOnlyLiveSlots) {
    // A table numbered by slots with free slots: a view restricted only by
    // the record filter reads records, a view that wants every record lets
    // the engine set the live slots.
    for (bool shortcut : {true, false}) {
        Numbers t(12);
        t.table->liveSlotsShortcut = shortcut;
        t.Delete({3, 0});
        t.Delete({7, 0});
        TVOZRecordBitmap bitmap(t.table.get());
        TVOZPageItemID found;
        t.First();
        EXPECT_FALSE(t.table->FindRecord(&t.cursor, nullptr, nullptr, true, true, found, &bitmap, true));
        EXPECT_TRUE(bitmap.Active());
        EXPECT_EQ(bitmap.GetRecordCount(), 10) << shortcut;
        EXPECT_FALSE(bitmap.IsRecordVisible(TVOZPageItemID{3, 0}));
        EXPECT_FALSE(bitmap.IsRecordVisible(TVOZPageItemID{7, 0}));
        EXPECT_TRUE(bitmap.IsRecordVisible(TVOZPageItemID{12, 0}));
        EXPECT_EQ(t.table->showAllCalls, 1);
    }
}

TEST(RecordSearch, TheCursorsBitmapIsBuiltOnceAndRebuiltWhenTheTableChanges) {
    Numbers t;
    t.Filter().Add(X, scEqual, 3);
    EXPECT_EQ(t.table->GetRecordCount(&t.cursor), 7);
    ASSERT_NE(t.cursor.RecordBitmap(), nullptr);
    EXPECT_TRUE(t.cursor.RecordBitmap()->Active());
    t.Records().reads = 0;
    // Reads of the view come from the bitmap: only the record found is read.
    std::vector<Value> ids = t.ReadAll(ID);
    EXPECT_EQ(ids, Ids({3, 10, 17, 24, 31, 38, 45}));
    EXPECT_EQ(t.Records().reads, 7);
    t.Insert({51, 3});
    EXPECT_TRUE(t.cursor.RecordBitmap()->GetOutdated());
    EXPECT_EQ(t.table->GetRecordCount(&t.cursor), 8);
    // The build keeps the cursor where it stood.
    t.cursor.FirstPosition = false;
    t.cursor.CurrentRecordID = {10, 0};
    t.Insert({52, 3});
    EXPECT_EQ(t.table->GetRecordCount(&t.cursor), 9);
    EXPECT_EQ(t.cursor.CurrentRecordID, (TVOZPageItemID{10, 0}));
    EXPECT_EQ(t.cursor.CurrentRecordBuffer(), t.current);
}

TEST(RecordSearch, ADistinctViewShowsOneRecordPerKey) {
    Numbers t(30);
    t.SetIndex("XI");
    t.cursor.SetDistinctFieldCount(1);
    // X of 1..30: NULL and 1..6; one record each.
    EXPECT_EQ(t.table->GetRecordCount(&t.cursor), 7);
    t.cursor.DisableRecordBitmap();
    // Step by step without a bitmap the distinct condition moves past
    // equal keys.
    t.cursor.SetRecordBitmap(nullptr);
    std::vector<Value> xs;
    t.First();
    while (xs.size() < 20) {
        auto* bitmap = t.cursor.RecordBitmap();
        if (bitmap) bitmap->Clear();
        if (t.table->GetRecordBuffer(&t.cursor, grmNext) != grrOK) break;
        xs.push_back(t.Current(X));
    }
    EXPECT_EQ(xs, (std::vector<Value>{Null, 1, 2, 3, 4, 5, 6}));
}

// An equality on a one-column index, read in record order: each step goes
// on from the entry of the record it found last, without reading that
// record again to find its entry, and sees the table as it is when the
// table changed between steps.
TEST(RecordSearch, StepsOfAnEqualityGoOnFromTheLastEntryAndSeeChangesBetweenThem) {
    Numbers t(60);
    t.Filter().Add(X, scEqual, 3);
    t.First();
    std::vector<Value> ids;
    const auto step = [&] {
        if (t.table->GetRecordBuffer(&t.cursor, grmNext) != grrOK) return false;
        ids.push_back(t.Current(ID));
        return true;
    };
    ASSERT_TRUE(step());
    t.Records().reads = 0;
    ASSERT_TRUE(step());
    EXPECT_EQ(t.Records().reads, 1);
    // The next match goes, one moves out of the range and one comes in at
    // the end, and the index's own neighbours change.
    t.Delete(TVOZPageItemID{17, 0});
    t.Update(TVOZPageItemID{24, 0}, {24, 4});
    t.Update(TVOZPageItemID{9, 0}, {9, 3});
    t.Insert({61, 3});
    t.Insert({62, 2});
    while (ids.size() < 20 && step()) {}
    EXPECT_EQ(ids, Ids({3, 10, 31, 38, 45, 52, 59, 61}));
    // Backwards from the end, and a restart, read the same rows.
    EXPECT_EQ(t.ReadAll(ID, false), Ids({61, 59, 52, 45, 38, 31, 10, 9, 3}));
    EXPECT_EQ(t.ReadAll(ID), Ids({3, 9, 10, 31, 38, 45, 52, 59, 61}));
}

// A step of an equality on a one-column index whose other conditions need
// the record reads the records up to its answer, not the rest of the
// range: the equal keys lie in record id order.
TEST(RecordSearch, AStepOfAnEqualityWithFurtherConditionsReadsNoFurtherThanItsAnswer) {
    Numbers t(700);
    t.Filter().Add(X, scEqual, 3);
    t.Filter().Add(ID, scGreater, 0);
    t.First();
    std::vector<int64_t> reads;
    for (int i = 0; i < 5; ++i) {
        t.Records().reads = 0;
        ASSERT_EQ(t.table->GetRecordBuffer(&t.cursor, grmNext), grrOK);
        EXPECT_EQ(t.Current(ID), 3 + 7 * i);
        reads.push_back(t.Records().reads);
    }
    EXPECT_LE(*std::max_element(reads.begin(), reads.end()), 3);
}

// The entry a step goes on from is kept only while the table's change
// stamp holds: the index changed through the table moves the stamp and the
// step finds its way afresh; an index changed behind the table's back, its
// stamp left as it was, stops a debug build rather than let the step go on
// from an entry that leads to another record.
TEST(RecordSearchDeathTest, AKeptEntryIsTakenOnlyWhileTheTableStampHolds) {
    const auto twoSteps = [](Numbers& t) {
        t.Filter().Add(X, scEqual, 3);
        t.First();
        for (int32_t id : {3, 10}) {
            ASSERT_EQ(t.table->GetRecordBuffer(&t.cursor, grmNext), grrOK);
            ASSERT_EQ(t.Current(ID), id);
        }
    };
    {
        Numbers t(60);
        twoSteps(t);
        t.Delete(TVOZPageItemID{3, 0});
        ASSERT_EQ(t.table->GetRecordBuffer(&t.cursor, grmNext), grrOK);
        EXPECT_EQ(t.Current(ID), 17);
    }
#ifdef NDEBUG
    GTEST_SKIP() << "the kept entry is checked against its record in a debug build";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto behindItsBack = [&] {
        Numbers t(60);
        twoSteps(t);
        const Bytes r = *t.Records().slots.at(2);
        t.Indexes().OpenIndex(t.ids[1])->DeleteRecord(1, r.data(), TVOZPageItemID{3, 0});
        t.table->GetRecordBuffer(&t.cursor, grmNext);
    };
    EXPECT_DEATH(behindItsBack(), "kept index position");
#endif
}

}  // namespace
