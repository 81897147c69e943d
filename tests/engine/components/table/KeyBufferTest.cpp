// Key searches and ranges as the table component hands them to the engine
// cursor, on a real table: index AB on (A, B) over the rows (1,1), (1,2),
// (2,1), (3,5), (4,0).

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "engine/components/table/VOZKeyBuffer.h"
#include "tests/engine/components/EngineTables.h"

using namespace voz;
using voz_components_test::EngineDatabase;
using voz_components_test::OpenTable;

namespace {

using KeyRows = std::vector<std::vector<int32_t>>;

// Each test gets table T freshly created with index AB, the cursor set to AB, and five initialised
// key buffers whose roles the comment on keys gives.
class KeyBuffers : public ::testing::Test {
protected:
    void SetUp() override {
        TVOZAdvFieldDefs fields;
        fields.Add("A", aftInteger);
        fields.Add("B", aftInteger);
        TVOZAdvIndexDefs indexes;
        indexes.Add("AB", "A;B");
        database.CreateTable("T", fields, indexes);
        table = std::make_unique<OpenTable>(database.Session(), "T");
        // The rows go in out of key order, so every ordered result below comes from index AB and
        // not from insertion order; each insert must report 0.
        for (auto [a, b] : std::vector<std::pair<int32_t, int32_t>>{{3, 5}, {1, 2}, {4, 0}, {1, 1}, {2, 1}})
            ASSERT_EQ(table->InsertInts({a, b}), 0);
        // The index is set before the keys are made, so NewKey allocates and initialises every
        // buffer while AB is the cursor's index.
        table->C.SetIndexName("AB");
        for (auto& k : keys) k = NewKey();
    }

    struct FreeKey {
        void operator()(uint8_t* p) const { MemoryManager().FreeMem(p); }
    };
    using Key = std::unique_ptr<uint8_t, FreeKey>;

    Key NewKey() {
        Key k(table->C.AllocateKeyRecordBuffer());
        // A new key is initialised at once, so the current-range buffers keys[3] and keys[4] are
        // in their initial state when they are first handed to Apply.
        table->C.InternalInitKeyBuffer(k.get());
        return k;
    }
    // Writes the values into the key (the rest stay NULL) with a field
    // count (0: every column) and the exclusive flag.
    void Fill(uint8_t* key, std::vector<int32_t> values, int32_t count, bool exclusive = false) {
        // Clearing first means no value survives from an earlier fill: filling {2} after {1, 2}
        // leaves B NULL, not 2.
        table->C.InternalInitKeyBuffer(key);
        for (size_t i = 0; i < values.size(); ++i) {
            TVOZVariant v;
            v.SetDataAsSignedInt32(values[i]);
            table->C.SetFieldValue(v, static_cast<int32_t>(i), false, key);
        }
        // The header is written after the values. A count of 0 is read as both columns of AB, so
        // {1, 2} with 0 compares A and B, while {1} with 1 compares A only.
        TVOZKeyHeader h(key, table->C.KeyOffset());
        h.SetModified(true);
        h.SetFieldCount(count);
        h.SetExclusive(exclusive);
    }
    // Where the cursor stands after a search: the record, or nothing.
    std::optional<std::vector<int32_t>> Find(std::vector<int32_t> values, int32_t count, TVOZSearchCondition c,
                                             bool exclusive = false) {
        Fill(keys[0].get(), values, count, exclusive);
        // The 2 is the column count of AB, the same value the header test reads back for count 0.
        // On a failed search the record is not read, so the position test below sees only what the
        // cursor kept.
        if (!FindKeyOnCursor(table->C, keys[0].get(), 2, c)) return std::nullopt;
        EXPECT_EQ(table->C.GetRecordBuffer(grmCurrent), grrOK);
        return table->Current();
    }
    bool Apply() {
        // Hands over the edited bounds and the current-range buffers. The result is true when the
        // range changed and false when the edited bounds equal the ones in force, as the
        // unchanged-range test shows.
        return ApplyKeyRange(table->C, keys[1].get(), keys[2].get(), keys[3].get(), keys[4].get(), 2);
    }

    EngineDatabase database;
    std::unique_ptr<OpenTable> table;
    // Lookup, range start, range end, current range start, current range end.
    Key keys[5];
};

}  // namespace

TEST_F(KeyBuffers, HeaderFieldsSitAtTheKeyOffset) {
    uint8_t* key = keys[0].get();
    TVOZKeyHeader h(key, table->C.KeyOffset());
    h.SetModified(true);
    h.SetExclusive(true);
    // Four distinct bytes make the stored order visible: they come out from offset 2 as 4, 3, 2,
    // 1, lowest byte first.
    h.SetFieldCount(0x01020304);
    const uint8_t* p = key + table->C.KeyOffset();
    // The header fills the last keyheader::Size bytes: the modified flag at offset 0, the
    // exclusive flag at 1, and the field count at 2 to 5.
    EXPECT_EQ(table->C.KeyBufferSize(), table->C.KeyOffset() + keyheader::Size);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], 1);
    EXPECT_EQ(std::vector<uint8_t>(p + 2, p + 6), (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(h.CursorFieldCount(2), 0x01020304);
    h.SetFieldCount(0);
    EXPECT_EQ(h.CursorFieldCount(2), 2);  // 0: every column of the index
}

TEST_F(KeyBuffers, SearchesCompareTheKeysLeadingColumns) {
    using R = std::optional<std::vector<int32_t>>;
    struct Case {
        const char* What;
        std::vector<int32_t> Values;
        int32_t Count;
        TVOZSearchCondition Condition;
        bool Exclusive;
        R Expected;
    };
    // For {1} with count 1, both (1,1) and (1,2) match and the first in index order wins. {2, 2}
    // is absent, so scGreaterEqual moves on to (3,5). {3} with count 1 and exclusive skips every
    // row with A = 3 and stops at (4,0).
    const std::vector<Case> cases = {
        {"both columns", {1, 2}, 0, scEqual, false, R{{1, 2}}},
        {"first column only", {2}, 1, scEqual, false, R{{2, 1}}},
        {"first column, first of equals", {1}, 1, scEqual, false, R{{1, 1}}},
        {"missing key", {2, 2}, 0, scEqual, false, std::nullopt},
        {"nearest: equal", {3, 5}, 0, scGreaterEqual, false, R{{3, 5}}},
        {"nearest: next greater", {2, 2}, 0, scGreaterEqual, false, R{{3, 5}}},
        {"nearest exclusive: strictly greater", {3, 5}, 0, scGreater, true, R{{4, 0}}},
        {"nearest on a prefix", {3}, 1, scGreater, true, R{{4, 0}}},
        {"nearest past the greatest key", {9}, 1, scGreaterEqual, false, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Find(c.Values, c.Count, c.Condition, c.Exclusive), c.Expected) << c.What;
}

TEST_F(KeyBuffers, ASearchThatFindsNothingLeavesTheCursorWhereItWas) {
    ASSERT_TRUE(Find({2}, 1, scEqual).has_value());
    // (2, 9) falls between (2,1) and (3,5) and matches nothing; the read that follows must still
    // give the (2,1) that the first search found.
    EXPECT_FALSE(Find({2, 9}, 0, scEqual).has_value());
    ASSERT_EQ(table->C.GetRecordBuffer(grmCurrent), grrOK);
    EXPECT_EQ(table->Current(), (std::vector<int32_t>{2, 1}));
}

TEST_F(KeyBuffers, RangesShowTheRowsBetweenTheirBounds) {
    struct Case {
        const char* What;
        std::vector<int32_t> Start, End;
        int32_t StartCount, EndCount;
        bool StartExclusive, EndExclusive;
        KeyRows Expected;
    };
    // An exclusive end drops the rows equal to that bound on its compared columns. So (1,2) to
    // (3,5) keeps only (2,1), and an exclusive start of A = 2 drops (2,1). A from 5 lies past the
    // greatest key, so that range is empty yet still applied.
    const std::vector<Case> cases = {
        {"A from 1 to 2", {1}, {2}, 1, 1, false, false, {{1, 1}, {1, 2}, {2, 1}}},
        {"A = 1", {1}, {1}, 1, 1, false, false, {{1, 1}, {1, 2}}},
        {"(1,2) to (3,5)", {1, 2}, {3, 5}, 0, 0, false, false, {{1, 2}, {2, 1}, {3, 5}}},
        {"exclusive both ends", {1, 2}, {3, 5}, 0, 0, true, true, {{2, 1}}},
        {"A from 2 to 4, start exclusive", {2}, {4}, 1, 1, true, false, {{3, 5}, {4, 0}}},
        {"nothing between", {5}, {9}, 1, 1, false, false, {}},
    };
    // The cases run on one cursor with no reset, and each Apply replaces the last range. Apply is
    // true every time because no case repeats the bounds of the case before it.
    for (const Case& c : cases) {
        Fill(keys[1].get(), c.Start, c.StartCount, c.StartExclusive);
        Fill(keys[2].get(), c.End, c.EndCount, c.EndExclusive);
        EXPECT_TRUE(Apply()) << c.What;
        EXPECT_EQ(table->Rows(), c.Expected) << c.What;
        EXPECT_EQ(table->C.GetRecordCount(), static_cast<int64_t>(c.Expected.size())) << c.What;
    }
    table->C.ResetRange();
    EXPECT_EQ(table->Rows().size(), 5u);
    EXPECT_EQ(table->C.GetRecordCount(), 5);
}

TEST_F(KeyBuffers, ApplyingAnUnchangedRangeChangesNothing) {
    Fill(keys[1].get(), {1}, 1);
    Fill(keys[2].get(), {2}, 1);
    EXPECT_TRUE(Apply());
    EXPECT_FALSE(Apply());
    const size_t size = static_cast<size_t>(table->C.KeyBufferSize());
    // After an Apply the bounds in force are byte copies of the edited ones, which is why the
    // second Apply sees no change.
    EXPECT_EQ(std::memcmp(keys[1].get(), keys[3].get(), size), 0);
    EXPECT_EQ(std::memcmp(keys[2].get(), keys[4].get(), size), 0);
}

// The range in force lives in the current-range buffers: a new start or end
// being edited changes nothing until it is applied.
TEST_F(KeyBuffers, EditingTheRangeAfterApplyingItChangesNothingUntilItIsAppliedAgain) {
    Fill(keys[1].get(), {1}, 1);
    Fill(keys[2].get(), {2}, 1);
    ASSERT_TRUE(Apply());
    const KeyRows applied = {{1, 1}, {1, 2}, {2, 1}};
    ASSERT_EQ(table->Rows(), applied);
    // Only the edited buffers change here; the current-range buffers still hold A from 1 to 2.
    Fill(keys[1].get(), {3}, 1);
    Fill(keys[2].get(), {4}, 1);
    EXPECT_EQ(table->Rows(), applied);
    EXPECT_TRUE(Apply());
    EXPECT_EQ(table->Rows(), (KeyRows{{3, 5}, {4, 0}}));
}

TEST_F(KeyBuffers, TheSharedLockIsGivenBackAfterTheStepAndAfterItsFailure) {
    int32_t ran = 0;
    RunUnderSharedTableLock(table->C, [&] { ++ran; });
    // The step's exception comes out of RunUnderSharedTableLock to the caller, and the call after
    // it still runs its step, so ran ends at 2.
    EXPECT_THROW(RunUnderSharedTableLock(table->C, [&] { throw std::runtime_error("step"); }), std::runtime_error);
    RunUnderSharedTableLock(table->C, [&] { ++ran; });
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(table->C.UnlockTable(ltS, true));  // nothing left held
}
