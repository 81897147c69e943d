// The record bitmap of a cursor: counts, record numbers, growing, searching.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/VOZBaseEngine.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::NativeErrorOf;

namespace {

// Record (n, 0) is bit n; an index position is numbered by the first item's
// entry number (a one-level index).
struct BitTable : TVOZRecordBitmapTable {
    int32_t GetRecordManagerTableState() override { return state; }
    int64_t GetBitmapRecNoByRecordID(const TVOZPageItemID& Id) override { return Id.PageNo; }
    TVOZPageItemID GetRecordIDByBitmapRecNo(int64_t No) override { return {static_cast<int32_t>(No), 0}; }
    int64_t GetBitmapRecNoByIndexPosition(int32_t, const TVOZKeyPath& Pos) override { return Pos.Items[0].EntryNo; }
    void GetIndexPositionByBitmapRecNo(int32_t, TVOZKeyPath& Pos, int64_t No) override {
        Pos.Clear();
        Pos.AddItem(1, static_cast<int32_t>(No), 0);
    }
    int32_t state = 0;
};

TVOZPageItemID Rec(int32_t n) { return {n, 0}; }
TVOZKeyPath Pos(int32_t n) {
    TVOZKeyPath p;
    p.AddItem(1, n, 0);
    return p;
}

// Ten bits with 2, 5 and 7 set.
struct Bits257 {
    Bits257() : bitmap(&table) {
        bitmap.SetSize(10);
        for (int32_t n : {2, 5, 7}) bitmap.ShowRecord(Rec(n));
    }
    BitTable table;
    TVOZRecordBitmap bitmap;
};

TEST(RecordBitmap, CountsAndRecordNumbersOfBits257) {
    Bits257 b;
    EXPECT_EQ(b.bitmap.GetSize(), 10);
    EXPECT_EQ(b.bitmap.GetRecordCount(), 3);
    struct Case {
        int32_t Bit;
        int64_t RecNo;
    };
    // A clear bit numbers as the record that would stand there.
    for (const Case& c : {Case{2, 1}, Case{5, 2}, Case{7, 3}, Case{0, 1}, Case{6, 3}, Case{9, 4}, Case{10, -1},
                          Case{-1, -1}, Case{1000, -1}}) {
        EXPECT_EQ(b.bitmap.GetRecNoByRecordID(Rec(c.Bit)), c.RecNo) << c.Bit;
        EXPECT_EQ(b.bitmap.GetRecNoByIndexPos(7, Pos(c.Bit)), c.RecNo) << c.Bit;
    }
    EXPECT_EQ(b.bitmap.GetRecordIDByRecNo(1), Rec(2));
    EXPECT_EQ(b.bitmap.GetRecordIDByRecNo(3), Rec(7));
    TVOZKeyPath p;
    b.bitmap.GetIndexPosByRecNo(7, p, 2);
    EXPECT_EQ(p.Items[0].EntryNo, 5);
    for (int64_t bad : {int64_t{0}, int64_t{4}, int64_t{-1}}) {
        EXPECT_EQ(NativeErrorOf([&] { b.bitmap.GetRecordIDByRecNo(bad); }), 10428) << bad;
        EXPECT_EQ(NativeErrorOf([&] { b.bitmap.GetIndexPosByRecNo(7, p, bad); }), 10428) << bad;
    }
    for (int32_t n = -2; n < 12; ++n) {
        const bool set = n == 2 || n == 5 || n == 7;
        EXPECT_EQ(b.bitmap.IsRecordVisible(Rec(n)), set) << n;
        EXPECT_EQ(b.bitmap.IsRecordVisible(7, Pos(n)), set) << n;
    }
}

TEST(RecordBitmap, ShowingBeyondTheEndGrowsAndHidingClears) {
    Bits257 b;
    b.bitmap.ShowRecord(Rec(20));
    EXPECT_EQ(b.bitmap.GetSize(), 21);
    EXPECT_TRUE(b.bitmap.IsRecordVisible(Rec(20)));
    EXPECT_EQ(b.bitmap.GetRecNoByRecordID(Rec(20)), 4);
    b.bitmap.HideRecord(Rec(5));
    EXPECT_EQ(b.bitmap.GetRecordCount(), 3);
    EXPECT_EQ(b.bitmap.GetRecNoByRecordID(Rec(7)), 2);
    b.bitmap.ShowRecord(7, Pos(30));
    EXPECT_EQ(b.bitmap.GetSize(), 31);
    // A bit that cannot exist is never visible, and cannot be shown.
    b.bitmap.HideRecord(Rec(-1));
    EXPECT_EQ(NativeErrorOf([&] { b.bitmap.ShowRecord(Rec(-1)); }), 10395);
    EXPECT_EQ(NativeErrorOf([&] { b.bitmap.SetSize(int64_t{1} << 40); }), 10395);
    b.bitmap.SetAllBits();
    EXPECT_EQ(b.bitmap.GetRecordCount(), 31);
}

TEST(RecordBitmap, ARecordNumberedChangeEmptiesAnIndexNumberedBitmap) {
    for (bool show : {true, false}) {
        Bits257 b;
        b.bitmap.SetActive(true);
        b.bitmap.SetIndexBased(true);
        if (show)
            b.bitmap.ShowRecord(Rec(3));
        else
            b.bitmap.HideRecord(Rec(2));
        EXPECT_FALSE(b.bitmap.Active());
        EXPECT_EQ(b.bitmap.GetSize(), 0);
        EXPECT_EQ(b.bitmap.GetRecordCount(), 0);
    }
}

TEST(RecordBitmap, FindingVisibleRecords) {
    Bits257 b;
    struct Case {
        bool Restart, Forward;
        int32_t From;
        int32_t Found;  // -1: none
    };
    const Case cases[] = {
        {true, true, 0, 2},   {true, false, 0, 7}, {false, true, 2, 5},  {false, true, 5, 7},
        {false, true, 7, -1}, {false, false, 5, 2}, {false, false, 2, -1}, {false, true, 3, 5},
        {false, false, 50, 7},  // from a record past the end, going back
        {false, true, 50, -1},
    };
    for (const Case& c : cases) {
        TVOZPageItemID found{-9, 0};
        EXPECT_EQ(b.bitmap.FindRecord(c.Restart, c.Forward, found, Rec(c.From)), c.Found != -1) << c.From;
        if (c.Found != -1) {
            EXPECT_EQ(found, Rec(c.Found)) << c.From;
        }
        TVOZKeyPath pos;
        EXPECT_EQ(b.bitmap.FindRecord(c.Restart, c.Forward, 7, pos, Pos(c.From)), c.Found != -1) << c.From;
        if (c.Found != -1) {
            EXPECT_EQ(pos.Items[0].EntryNo, c.Found) << c.From;
        }
    }
    BitTable table;
    TVOZRecordBitmap empty(&table);
    TVOZPageItemID found;
    TVOZKeyPath pos;
    EXPECT_FALSE(empty.FindRecord(true, true, found, Rec(0)));
    EXPECT_FALSE(empty.FindRecord(true, false, 7, pos, Pos(0)));
    empty.SetSize(8);
    EXPECT_FALSE(empty.FindRecord(true, true, found, Rec(0)));
}

TEST(RecordBitmap, StateAndLifecycle) {
    BitTable table;
    table.state = 4;
    TVOZRecordBitmap bitmap(&table);
    EXPECT_FALSE(bitmap.Active());
    EXPECT_FALSE(bitmap.IndexBased());
    EXPECT_EQ(bitmap.TableState(), -1);
    EXPECT_TRUE(bitmap.GetOutdated());
    bitmap.SetTableState(4);
    EXPECT_FALSE(bitmap.GetOutdated());
    table.state = 5;
    EXPECT_TRUE(bitmap.GetOutdated());
    bitmap.SetActive(true);
    bitmap.SetSize(4);
    bitmap.Clear();
    EXPECT_FALSE(bitmap.Active());
    EXPECT_EQ(bitmap.GetSize(), 0);
    std::string message;
    EXPECT_EQ(NativeErrorOf([] { TVOZRecordBitmap nil(nullptr); }, &message), 10425);
    EXPECT_EQ(message, "Nil pointer occured - Native error: 10425");
}

}  // namespace

// A cursor that finds a few records far into a large table keeps the bits
// of their span only, and answers everything as a bitmap of every bit
// would: a model of every bit is put through shows and hides above, inside
// and below the kept span (the first far one, then ones moving it down),
// sizes set smaller and larger, all bits set and a clear, and after each
// step the counts, record numbers, visibility and the searches in both
// directions are compared at the bits around every set one, the ends and
// the kept span's edges, and a spread of others.
TEST(RecordBitmap, KeepsTheSpanOfItsRecordsAndAnswersAsAWholeBitmap) {
    BitTable table;
    TVOZRecordBitmap bitmap(&table);
    std::vector<bool> model;  // its size is the bitmap's
    const auto show = [&](int32_t n, bool v) {
        if (n >= static_cast<int32_t>(model.size())) model.resize(static_cast<size_t>(n) + 1, false);
        model[static_cast<size_t>(n)] = v;
        if (v)
            bitmap.ShowRecord(Rec(n));
        else
            bitmap.HideRecord(Rec(n));
    };
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        const int32_t size = static_cast<int32_t>(model.size());
        ASSERT_EQ(bitmap.GetSize(), size);
        std::vector<int32_t> set;
        for (int32_t n = 0; n < size; ++n)
            if (model[static_cast<size_t>(n)]) set.push_back(n);
        ASSERT_EQ(bitmap.GetRecordCount(), static_cast<int64_t>(set.size()));
        const size_t every = set.size() < 1000 ? 1 : 97;
        std::vector<int32_t> probes = {-1, 0, 1, size - 1, size, size + 1};
        for (const int64_t edge : {bitmap.Base(), bitmap.Base() + bitmap.Bitmap().Size()})
            for (int64_t d = -2; d <= 2; ++d) probes.push_back(static_cast<int32_t>(edge + d));
        for (size_t i = 0; i < set.size(); i += every) {
            ASSERT_EQ(bitmap.GetRecordIDByRecNo(int64_t(i) + 1), Rec(set[i])) << i;
            for (int32_t d = -2; d <= 2; ++d) probes.push_back(set[i] + d);
        }
        for (int32_t n = 0; n < size; n += 1009) probes.push_back(n);
        for (const int32_t n : probes) {
            const bool inside = n >= 0 && n < size;
            ASSERT_EQ(bitmap.IsRecordVisible(Rec(n)), inside && model[static_cast<size_t>(n)]) << n;
            const auto at = std::lower_bound(set.begin(), set.end(), n);  // first set bit >= n
            ASSERT_EQ(bitmap.GetRecNoByRecordID(Rec(n)), inside ? (at - set.begin()) + 1 : -1) << n;
            TVOZPageItemID found{-9, 0};
            // Forward: the first set bit after n; from before the start the
            // first, from past the end none.
            const auto next = std::upper_bound(set.begin(), set.end(), n);
            const bool forward = n < size && next != set.end();
            ASSERT_EQ(bitmap.FindRecord(false, true, found, Rec(n)), forward) << n;
            if (forward) {
                ASSERT_EQ(found, Rec(*next)) << n;
            }
            // Back: the last set bit before n; from past the end the last,
            // from before the start none.
            const bool back = n >= 0 && at != set.begin();
            ASSERT_EQ(bitmap.FindRecord(false, false, found, Rec(n)), back) << n;
            if (back) {
                ASSERT_EQ(found, Rec(n >= size ? set.back() : *(at - 1))) << n;
            }
        }
    };
    // One record far into the table keeps no more than a word of bits.
    show(100000, true);
    check("one far record");
    EXPECT_LE(bitmap.Bitmap().Size(), 64);
    show(100070, true);
    show(99990, true);
    check("a record below the kept span");
    EXPECT_LE(bitmap.Bitmap().Size(), 400);
    for (const int32_t n : {99000, 90000, 100500, 50000, 99999, 100001}) show(n, true);
    check("records further down and up");
    show(99990, false);
    show(200, false);  // below the kept span: clear already
    show(100600, false);
    check("hidden inside, below and past the end");
    bitmap.SetSize(99995);
    model.resize(99995);
    check("cut inside the span");
    bitmap.SetSize(40000);
    model.resize(40000);
    check("cut below the span");
    bitmap.SetSize(45000);
    model.resize(45000, false);
    show(44000, true);
    show(41000, true);
    check("grown again, records shown");
    bitmap.SetAllBits();
    std::fill(model.begin(), model.end(), true);
    check("all bits");
    bitmap.Clear();
    model.clear();
    check("cleared");
    show(70, true);
    show(3, true);
    check("near the start");
}
