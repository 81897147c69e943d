/*
 * Tests pin the behaviour of the shared foundation types and containers. They cover the ordinal
 * values of several enumerations and the lock compatibility table, the ordering and 6-byte stored
 * form of page item ids, the packing of null flags, and generated temporary names. They also cover
 * the growable integer array's capacity steps and editing operations, and the bit array's rank and
 * select, searches, stream form, load errors and reuse after shrinking or emptying. The small
 * helpers at the top build arrays and capture saved stream bytes, so most checks compare exact
 * contents or exact bytes. Each test builds its own objects; only GetTemporaryName reads a random
 * source, and that source is swapped per block through ScopedRandom.
 */
#include <gtest/gtest.h>

#include "tests/support/EngineErrors.h"

#include <algorithm>
#include <functional>
#include <random>
#include <cstring>
#include <vector>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypes.h"
#include "platform/rtl/Random.h"

using namespace voz;

namespace {

// Copies only the first ItemCount entries, because Items is sized to the allocated capacity (440
// slots for 341 items in the growth test), and the slots past the count keep stale values that a
// comparison must not see.
std::vector<int32_t> Contents(const TVOZIntegerArray& a) {
    return std::vector<int32_t>(a.Items.begin(), a.Items.begin() + a.ItemCount);
}

// Uses the same constructor arguments as the other integer-array tests, so arrays built here grow
// in the same steps as the ones built by hand.
TVOZIntegerArray Make(std::initializer_list<int32_t> values) {
    TVOZIntegerArray a(0, 10, 100);
    for (int32_t v : values) a.Append(v);
    return a;
}

// A bit array of Size bits with the given bits set.
void Fill(TVOZBitsArray& b, int32_t size, std::initializer_list<int32_t> set) {
    // The size is set before any bit, because SetBit on a bit number at or past the size raises
    // native error 10395.
    b.SetSize(size);
    for (int32_t n : set) b.SetBit(n, true);
}

// The saved form is a 4-byte little-endian bit count, then a 4-byte set-bit count, then (size + 7)
// / 8 bytes of bits, with bit n in byte n / 8 at mask 1 << (n % 8): 10 bits with 0 and 9 set give
// 0A000000 02000000 01 02.
std::vector<uint8_t> Saved(const TVOZBitsArray& b) {
    TVOZMemoryStream s;
    b.SaveToStream(s);
    return std::vector<uint8_t>(s.Buffer(), s.Buffer() + s.Size());
}

}  // namespace

TEST(SharedTypes, EnumerationValuesAndLockTable) {
    EXPECT_EQ(doUNDEFINED, 0);
    EXPECT_EQ(doAND, 8);
    EXPECT_EQ(doSYSDATE, 40);
    EXPECT_EQ(doSQRT, 65);
    EXPECT_EQ(ltX, 6);
    EXPECT_EQ(scGreaterEqual, 5);
    EXPECT_EQ(bmtSynchronize, 5);
    EXPECT_EQ(dtefSecond, 5);

    // Spot checks of single cells: U with U is compatible, while X with IS and RW with S are not.
    EXPECT_TRUE(LocksCompatible[ltU][ltU]);
    EXPECT_FALSE(LocksCompatible[ltX][ltIS]);
    EXPECT_FALSE(LocksCompatible[ltRW][ltS]);
    // Symmetric; U admits all but X; X admits nothing; 28 compatible pairs.
    int yes = 0;
    // Walks every cell of the square table: each cell must equal its mirror, the U row is true
    // everywhere except the X column, and the X row is false everywhere.
    for (int a = 0; a < VOZLockTypeCount; ++a) {
        for (int b = 0; b < VOZLockTypeCount; ++b) {
            EXPECT_EQ(LocksCompatible[a][b], LocksCompatible[b][a]);
            yes += LocksCompatible[a][b];
        }
        EXPECT_EQ(LocksCompatible[ltU][a], a != ltX);
        EXPECT_FALSE(LocksCompatible[ltX][a]);
    }
    EXPECT_EQ(yes, 28);
    // 49 bytes is a 7 by 7 table of one-byte entries, which matches ltX = 6 being the last of
    // seven lock types.
    EXPECT_EQ(sizeof LocksCompatible, 49u);
}

TEST(SharedTypes, PageItemIdOrderAndStoredForm) {
    // Ordering compares the first field and then the second: (7,3) < (7,9) on the second field,
    // and (7,9) < (8,0) on the first.
    TVOZPageItemID a{7, 3}, b{7, 9}, c{8, 0};
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    uint8_t buf[6];
    // The first field is stored as 4 little-endian signed bytes (-2 gives FE FF FF FF) and the
    // second as 2 little-endian bytes (0xABCD gives CD AB), 6 bytes in all.
    TVOZPageItemID{-2, 0xABCD}.SaveTo(buf);
    const uint8_t expected[6] = {0xFE, 0xFF, 0xFF, 0xFF, 0xCD, 0xAB};
    EXPECT_EQ(std::memcmp(buf, expected, 6), 0);
    EXPECT_EQ(TVOZPageItemID::LoadFrom(buf), (TVOZPageItemID{-2, 0xABCD}));
}

TEST(SharedTypes, NullFlags) {
    uint8_t flags[3] = {0, 0, 0};
    // Flag n lives in byte n / 8 at mask 1 << (n % 8), so flag 23 is byte 2, mask 0x80, and flag 0
    // is byte 0, mask 0x01.
    SetNullFlag(true, 9, flags);  // byte 1, bit 1
    EXPECT_EQ(flags[1], 0x02);
    EXPECT_TRUE(CheckNullFlag(9, flags));
    EXPECT_FALSE(CheckNullFlag(8, flags));
    SetNullFlag(true, 0, flags);
    SetNullFlag(true, 23, flags);
    EXPECT_EQ(flags[0], 0x01);
    EXPECT_EQ(flags[2], 0x80);
    // Clearing flag 9 resets only its own bit; flag 0 in byte 0 stays set.
    SetNullFlag(false, 9, flags);
    EXPECT_EQ(flags[1], 0x00);
    EXPECT_TRUE(CheckNullFlag(0, flags));
}

TEST(SharedTypes, TemporaryNameIsPrefixAndBracedGuid) {
    std::u16string a = GetTemporaryName(u"TEMPORARY_TABLE_");
    // 54 characters are the 16-character prefix plus 38 for a braced GUID: 36 characters and two
    // braces, which sit at indexes 16 and 53.
    EXPECT_EQ(a.size(), 54u);
    EXPECT_EQ(a.substr(0, 16), u"TEMPORARY_TABLE_");
    EXPECT_EQ(a[16], u'{');
    EXPECT_EQ(a[53], u'}');
    EXPECT_NE(a, GetTemporaryName(u"TEMPORARY_TABLE_"));
    // The GUID comes from the injectable random source.
    rtl::SeededRandom r1(5), r2(5);
    std::u16string x, y;
    {
        rtl::ScopedRandom g(r1);
        x = GetTemporaryName(u"C");
    }
    {
        rtl::ScopedRandom g(r2);
        y = GetTemporaryName(u"C");
    }
    EXPECT_EQ(x, y);
}

TEST(IntegerArray, GrowthAndShrinkSteps) {
    // The expected capacities grow in steps of 20, 40 and 80, and then 100 each time once the step
    // reaches AllocBy, so 341 items end up in 440 slots.
    TVOZIntegerArray a(0, 10, 100);
    std::vector<int32_t> capacities;
    for (int32_t i = 0; i < 341; ++i) {
        a.Append(i);
        // Records a capacity only when it differs from the last one recorded, so the vector lists
        // each distinct capacity once.
        if (capacities.empty() || capacities.back() != a.AllocItemCount) capacities.push_back(a.AllocItemCount);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{20, 60, 140, 240, 340, 440}));
    EXPECT_EQ(a.AllocBy, 100);
    EXPECT_EQ(a.Items.size(), 440u);

    TVOZIntegerArray b(0, 10, 100);
    // SetSize allocates exactly the asked size (1000), with no step rounding, and zero-fills the
    // new slots.
    b.SetSize(1000);
    EXPECT_EQ(b.AllocItemCount, 1000);
    EXPECT_EQ(b[999], 0);  // new places are zero

    struct Step {
        int32_t newSize, capacity, deAllocBy;
    };
    TVOZIntegerArray c(0, 10, 100);
    for (int32_t i = 0; i < 240; ++i) c.Append(i);
    ASSERT_EQ(c.AllocItemCount, 240);
    // Shrinking from 240 to 100 cuts capacity to 100 and shows deAllocBy 20. Going on to 95 keeps
    // the 100 slots. Going to 70 cuts to 70 and deAllocBy is 40 from then on. Going to 0 frees
    // everything.
    for (Step s : {Step{100, 100, 20}, Step{95, 100, 20}, Step{70, 70, 40}, Step{0, 0, 40}}) {
        c.SetSize(s.newSize);
        EXPECT_EQ(c.ItemCount, s.newSize);
        EXPECT_EQ(c.AllocItemCount, s.capacity) << s.newSize;
        EXPECT_EQ(c.deAllocBy, s.deAllocBy) << s.newSize;
    }
}

TEST(IntegerArray, EditingOperations) {
    struct Case {
        const char* what;
        std::vector<int32_t> start;
        std::function<void(TVOZIntegerArray&)> op;
        std::vector<int32_t> expected;
    } cases[] = {
        {"insert past the end appends", {1, 2, 3}, [](auto& a) { a.Insert(5, 9); }, {1, 2, 3, 9}},
        {"insert into empty", {}, [](auto& a) { a.Insert(3, 9); }, {9}},
        {"insert in the middle", {1, 2, 3}, [](auto& a) { a.Insert(1, 9); }, {1, 9, 2, 3}},
        {"insert at the old count appends", {1, 2, 3}, [](auto& a) { a.Insert(3, 9); }, {1, 2, 3, 9}},
        {"insert before the last item", {1, 2, 3}, [](auto& a) { a.Insert(2, 9); }, {1, 2, 9, 3}},
        {"delete", {1, 2, 3, 4}, [](auto& a) { a.Delete(1); }, {1, 3, 4}},
        {"delete last", {1, 2, 3}, [](auto& a) { a.Delete(2); }, {1, 2}},
        {"move to itself", {1, 2, 3}, [](auto& a) { a.MoveTo(1, 1); }, {1, 2, 3}},
        {"swap neighbours", {1, 2, 3, 4}, [](auto& a) { a.MoveTo(2, 1); }, {1, 3, 2, 4}},
        {"swap neighbours up", {1, 2, 3, 4}, [](auto& a) { a.MoveTo(1, 2); }, {1, 3, 2, 4}},
        {"move back", {0, 1, 2, 3, 4, 5}, [](auto& a) { a.MoveTo(4, 1); }, {0, 4, 1, 2, 3, 5}},
        {"move forward ends before the target", {0, 1, 2, 3, 4, 5}, [](auto& a) { a.MoveTo(1, 4); },
         {0, 2, 3, 1, 4, 5}},
    };
    // Each case gets a fresh array, so no case sees capacity or leftover items from another.
    for (const auto& c : cases) {
        TVOZIntegerArray a(0, 10, 100);
        for (int32_t v : c.start) a.Append(v);
        c.op(a);
        EXPECT_EQ(Contents(a), c.expected) << c.what;
    }

    TVOZIntegerArray a = Make({5, 7, 5, 9});
    // IndexOf returns the first match: 5 is at indexes 0 and 2, so the answer is 0. A missing
    // value gives -1.
    EXPECT_EQ(a.IndexOf(5), 0);
    EXPECT_EQ(a.IndexOf(9), 3);
    EXPECT_EQ(a.IndexOf(4), -1);
    EXPECT_TRUE(a.IsValueExists(7));
    // After SetSize(2) the 9 still sits in Items past the count, but searches stop at ItemCount.
    a.SetSize(2);  // items beyond the count are not found
    EXPECT_FALSE(a.IsValueExists(9));
    int32_t out[3] = {0, 0, 0};
    // CopyTo(out, 1, 3) copies three items starting at index 1, so out receives 2, 3 and 4.
    Make({1, 2, 3, 4}).CopyTo(out, 1, 3);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[2], 4);
    // The target is built with different constructor arguments from the source, and Assign still
    // yields the source's contents.
    TVOZIntegerArray b(0, 1, 100);
    b.Assign(Make({8, 6, 4}));
    EXPECT_EQ(Contents(b), (std::vector<int32_t>{8, 6, 4}));
}

TEST(BitsArray, StreamFormRankAndSelect) {
    TVOZBitsArray b;
    Fill(b, 10, {0, 9});
    EXPECT_EQ(Saved(b), (std::vector<uint8_t>{0x0A, 0, 0, 0, 0x02, 0, 0, 0, 0x01, 0x02}));

    struct Rank {
        int32_t bitNo, rank;
    };
    // GetBitPositionByBitNo counts the set bits in [0, bitNo] and subtracts one. With bits 0 and 9
    // set, bits 0 to 8 give 1 - 1 = 0 and bit 9 gives 2 - 1 = 1.
    for (Rank r : {Rank{0, 0}, Rank{1, 0}, Rank{5, 0}, Rank{8, 0}, Rank{9, 1}}) EXPECT_EQ(b.GetBitPositionByBitNo(r.bitNo), r.rank);
    // GetBitNoByBitPosition is the inverse: position k gives the bit number of the (k+1)th set
    // bit.
    EXPECT_EQ(b.GetBitNoByBitPosition(0), 0);
    EXPECT_EQ(b.GetBitNoByBitPosition(1), 9);
    // Each kind of out-of-range argument has its own code: 10428 for a position past the set-bit
    // count, 10429 for a rank bit number at or past the size, 10394 for GetBit and 10395 for
    // SetBit.
    EXPECT_EQ(voz_test::NativeErrorOf([&] { b.GetBitNoByBitPosition(2); }), 10428);
    EXPECT_EQ(voz_test::NativeErrorOf([&] { b.GetBitPositionByBitNo(10); }), 10429);
    EXPECT_EQ(voz_test::NativeErrorOf([&] { b.GetBit(10); }), 10394);
    EXPECT_EQ(voz_test::NativeErrorOf([&] { b.SetBit(10, true); }), 10395);
    try {
        b.GetBit(12);
    } catch (const EVOZException& e) {
        // The message carries the bad bit number, the array size and the native code.
        EXPECT_STREQ(e.what(), "Invalid bit no = 12, number of bits = 10 - Native error: 10394");
    }

    // None set before bit 3 gives -1.
    TVOZBitsArray c;
    Fill(c, 20, {3, 11, 12, 19});
    // With bits 3, 11, 12 and 19 set, no set bit lies at or before 2, so the rank is -1. Bits 3,
    // 11 and 12 give 3 - 1 = 2 for bit 12, and position 3 is the fourth set bit, 19.
    EXPECT_EQ(c.GetBitPositionByBitNo(2), -1);
    EXPECT_EQ(c.GetBitPositionByBitNo(12), 2);
    EXPECT_EQ(c.GetBitNoByBitPosition(3), 19);
    EXPECT_EQ(c.GetNonZeroBitCount(), 4);

    Fill(b, 10, {});
    // SetAllBits stores the full bit count (10) as the set-bit count and writes whole 0xFF bytes.
    b.SetAllBits();
    EXPECT_EQ(Saved(b), (std::vector<uint8_t>{0x0A, 0, 0, 0, 0x0A, 0, 0, 0, 0xFF, 0xFF}));
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(b.GetBitNoByBitPosition(i), i);
        EXPECT_EQ(b.GetBitPositionByBitNo(i), i);
    }
}

TEST(BitsArray, SetBitCountsAndFind) {
    TVOZBitsArray b;
    Fill(b, 10, {2, 5});
    // Setting a bit that is already set leaves the count at 2, so the count tracks real changes
    // and not calls.
    b.SetBit(2, true);  // already set: no change
    EXPECT_EQ(b.NonZeroBitCount(), 2);
    b.SetBit(5, false);
    EXPECT_EQ(b.NonZeroBitCount(), 1);

    int32_t found = -1;
    // FindBit(value, found) returns the lowest bit equal to value: bit 2 for a set bit, and bit 0
    // for a clear one.
    EXPECT_TRUE(b.FindBit(true, found));
    EXPECT_EQ(found, 2);
    EXPECT_TRUE(b.FindBit(false, found));
    EXPECT_EQ(found, 0);
    // Find(first, forward, cur, found) looks only for set bits. With first true it starts at the
    // end facing the direction and ignores cur; with first false it starts one bit past cur in
    // that direction.
    EXPECT_TRUE(b.Find(true, true, 0, found));
    EXPECT_EQ(found, 2);
    EXPECT_FALSE(b.Find(false, true, 2, found));
    EXPECT_FALSE(b.Find(false, true, 9, found));  // nothing after the last bit
    b.SetBit(9, true);
    EXPECT_TRUE(b.Find(true, false, 0, found));   // backward from the last bit
    EXPECT_EQ(found, 9);
    EXPECT_TRUE(b.Find(false, false, 9, found));
    EXPECT_EQ(found, 2);
    EXPECT_FALSE(b.Find(false, false, 2, found));
    TVOZBitsArray empty;
    EXPECT_FALSE(empty.FindBit(false, found));
    EXPECT_FALSE(empty.Find(true, true, 0, found));
}

// Find against a bit-by-bit search, from every starting bit, both ways,
// over sparse and dense arrays whose sizes end inside a byte and a word,
// with set bits left over past the end of a shrunk array.
TEST(BitsArray, FindAgreesWithABitByBitSearch) {
    // The array is first made 11 bits longer than the size, with every bit in that tail set, and
    // then shrunk, so leftover bits lie just past the end and any search that strays over the end
    // would find them.
    std::mt19937 random(7);
    for (int32_t size : {1, 7, 8, 9, 63, 64, 65, 127, 128, 129, 200, 1000}) {
        for (int density : {0, 1, 30, 90}) {
            TVOZBitsArray b;
            b.SetSize(size + 11);
            for (int32_t i = 0; i < size + 11; ++i)
                if (static_cast<int>(random() % 100) < density || i >= size) b.SetBit(i, true);
            b.SetSize(size);
            std::vector<bool> bits;
            for (int32_t i = 0; i < size; ++i) bits.push_back(b.GetBit(i));
            // expected steps one bit at a time from From and stops outside [0, size), giving the
            // answer a correct Find must match.
            const auto expected = [&](int64_t From, int Step) -> int32_t {
                for (int64_t i = From; i >= 0 && i < size; i += Step)
                    if (bits[static_cast<size_t>(i)]) return static_cast<int32_t>(i);
                return -1;
            };
            for (bool forward : {true, false}) {
                int32_t found = -1;
                const int32_t first = expected(forward ? 0 : size - 1, forward ? 1 : -1);
                EXPECT_EQ(b.Find(true, forward, 0, found) ? found : -1, first) << size << " " << density;
                // cur runs from -1 to size so both edges are probed: from -1 forward the search
                // starts at bit 0, and from size backward it starts at bit size - 1.
                for (int32_t cur = -1; cur <= size; ++cur) {
                    found = -1;
                    const int32_t want = expected(forward ? int64_t(cur) + 1 : int64_t(cur) - 1, forward ? 1 : -1);
                    EXPECT_EQ(b.Find(false, forward, cur, found) ? found : -1, want)
                        << size << " " << density << " " << cur << (forward ? " forward" : " backward");
                }
            }
        }
    }
}

TEST(BitsArray, GrowingNeverShowsOldBits) {
    TVOZBitsArray b;
    Fill(b, 16, {3, 6, 7, 12});
    b.SetSize(4);  // keeps bit 3; bits 6 and 7 stay in the byte
    EXPECT_EQ(b.NonZeroBitCount(), 1);
    // Growing back to 16 must clear what was left in the partly used byte and beyond; the count
    // stays 1 and bits 6, 7 and 12 read clear.
    b.SetSize(16);
    EXPECT_EQ(b.NonZeroBitCount(), 1);
    EXPECT_EQ(b.GetNonZeroBitCount(), 1);
    for (int32_t i : {6, 7, 12}) EXPECT_FALSE(b.GetBit(i)) << i;

    // SetAllBits fills whole bytes; growing must not keep the extra ones.
    TVOZBitsArray c;
    Fill(c, 3, {});
    c.SetAllBits();
    // With size 3 and all bits set, the count stays 3 after growing to 12. Position 2 is bit 2,
    // and rank(11) is 3 - 1 = 2, so none of the 0xFF byte's spare bits came back.
    c.SetSize(12);
    EXPECT_EQ(c.GetNonZeroBitCount(), 3);
    EXPECT_EQ(c.NonZeroBitCount(), 3);
    EXPECT_EQ(c.GetBitNoByBitPosition(2), 2);
    EXPECT_EQ(c.GetBitPositionByBitNo(11), 2);

    // Shrinking recounts; size 0 resets, and the emptied array, like a new
    // one, has nothing to save.
    Fill(c, 40, {1, 30, 39});
    // Fill grows the array from 12 to 40 and keeps bits 0 to 2. Cutting to 31 drops bit 39 and
    // leaves four set bits.
    c.SetSize(31);
    EXPECT_EQ(c.NonZeroBitCount(), 4);  // 0, 1, 2, 30
    c.SetSize(0);
    EXPECT_EQ(c.NonZeroBitCount(), 0);
    TVOZMemoryStream s;
    // An emptied array raises 10399 when saved, the same as a never-sized array.
    EXPECT_EQ(voz_test::NativeErrorOf([&] { c.SaveToStream(s); }), 10399);
}

// Emptied, a small array keeps its buffer for the next fill (a query's
// record bitmap, run after run) and a large one gives it back; either way
// nothing set before the emptying shows again, SetAllBits' spill past the
// end included, and the saved form is the one a new array would have.
TEST(BitsArray, EmptiedAndFilledAgainShowsOnlyNewBits) {
    struct Case {
        int32_t size;
        bool keepsBuffer;
    };
    // The expected results put the line between 4096 bits, where the buffer is kept and Bits()
    // returns the same pointer, and 4097 bits, where it is freed and Bits() returns null.
    for (const Case& k : {Case{5, true}, Case{64, true}, Case{4096, true}, Case{4097, false}, Case{100000, false}}) {
        TVOZBitsArray b;
        b.SetSize(k.size);
        b.SetAllBits();
        const uint8_t* before = b.Bits();
        b.SetSize(0);
        EXPECT_EQ(b.Bits() != nullptr, k.keepsBuffer) << k.size;
        if (k.keepsBuffer) {
            EXPECT_EQ(b.Bits(), before) << k.size;
        }
        EXPECT_EQ(b.Size(), 0);
        EXPECT_EQ(b.NonZeroBitCount(), 0);
        int32_t found = -1;
        // Even with its buffer kept and full of ones, an emptied array finds no set bit.
        EXPECT_FALSE(b.Find(true, true, 0, found)) << k.size;

        Fill(b, 70, {2, 69});
        EXPECT_EQ(b.NonZeroBitCount(), 2) << k.size;
        EXPECT_EQ(b.GetNonZeroBitCount(), 2) << k.size;
        EXPECT_TRUE(b.Find(false, true, 2, found));
        EXPECT_EQ(found, 69) << k.size;

        TVOZBitsArray fresh;
        Fill(fresh, 70, {2, 69});
        // Matching byte for byte with a fresh array shows that no 0xFF from the earlier SetAllBits
        // survives in the kept buffer.
        EXPECT_EQ(Saved(b), Saved(fresh)) << k.size;
    }
}

// Grown a bit at a time (as a scan shows its records), the array keeps
// room past its end: cut and grown again, none of the bits once set there
// comes back, whether the room was kept or given back.
TEST(BitsArray, GrowingBitByBitIntoKeptRoomFindsClearBits) {
    for (int32_t cut : {1, 100, 700, 999}) {
        TVOZBitsArray b;
        for (int32_t i = 0; i < 1000; ++i) {
            // Growing by one bit and setting it, a thousand times, makes the array set bits in
            // whatever spare room it keeps past its end.
            b.SetSize(i + 1);
            b.SetBit(i, true);
        }
        ASSERT_EQ(b.NonZeroBitCount(), 1000);
        b.SetSize(cut);
        // Growing back to 3000 one bit at a time crosses the region that was set before the cut;
        // each newly exposed bit must read clear.
        for (int32_t i = cut; i < 3000; ++i) b.SetSize(i + 1);
        EXPECT_EQ(b.NonZeroBitCount(), cut) << cut;
        EXPECT_EQ(b.GetNonZeroBitCount(), cut) << cut;
        int32_t found = -1;
        EXPECT_FALSE(b.Find(false, true, cut - 1, found)) << cut << " found " << found;
        EXPECT_TRUE(b.Find(true, false, 0, found));
        EXPECT_EQ(found, cut - 1);
        const std::vector<uint8_t> saved = Saved(b);
        // 8 header bytes plus 3000 / 8 = 375 data bytes.
        ASSERT_EQ(saved.size(), 8u + 375u);
        // Starts after the bytes holding bits 0 to cut - 1, since (cut + 7) / 8 rounds up to whole
        // bytes, and requires every later byte to be zero.
        for (size_t i = 8 + static_cast<size_t>(cut + 7) / 8; i < saved.size(); ++i) EXPECT_EQ(saved[i], 0) << cut << " byte " << i;
    }
}

TEST(BitsArray, LoadFromStream) {
    TVOZBitsArray source;
    Fill(source, 21, {0, 4, 20});
    TVOZMemoryStream s;
    source.SaveToStream(s);
    // The stream must be rewound, because saving leaves the position at the end.
    s.SetPosition(0);
    TVOZBitsArray loaded;
    loaded.LoadFromStream(s);
    EXPECT_EQ(loaded.Size(), 21);
    EXPECT_EQ(loaded.NonZeroBitCount(), 3);
    EXPECT_TRUE(loaded.GetBit(20));
    // Set bits 0, 4 and 20 reload in order, so position 1 is bit 4.
    EXPECT_EQ(loaded.GetBitNoByBitPosition(1), 4);

    // An empty array has no buffer to save.
    TVOZBitsArray empty;
    EXPECT_EQ(voz_test::NativeErrorOf([&] { empty.SaveToStream(s); }), 10399);
    // Loading a bit count of 0 gives an empty array whatever the stored set-bit count.
    TVOZMemoryStream zero;
    // The bit count is 0 and the set-bit count is 5, with no bit bytes after them.
    const uint8_t zeroForm[8] = {0, 0, 0, 0, 5, 0, 0, 0};
    zero.Write(zeroForm, 8);
    zero.SetPosition(0);
    loaded.LoadFromStream(zero);
    EXPECT_EQ(loaded.Size(), 0);
    EXPECT_EQ(loaded.NonZeroBitCount(), 0);
}

TEST(BitsArray, CorruptStreamFormsRaiseTheLoadErrors) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t code;
    } cases[] = {
        {"short bit count", {0x0A, 0}, 10401},
        {"negative bit count", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 10401},
        {"short set-bit count", {0x0A, 0, 0, 0, 2}, 10426},
        {"set-bit count above the bit count", {0x0A, 0, 0, 0, 11, 0, 0, 0, 0xFF, 0x03}, 10426},
        {"negative set-bit count", {0x0A, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02}, 10426},
        {"set-bit count the bits do not bear out", {0x0A, 0, 0, 0, 0x05, 0, 0, 0, 0x01, 0x02}, 10426},
        {"bytes missing", {0x0A, 0, 0, 0, 0x02, 0, 0, 0, 0x01}, 10402},
        {"huge bit count, no bytes", {0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0, 0, 0, 0x01}, 10402},
    };
    for (const auto& c : cases) {
        TVOZBitsArray b;
        // Every case starts from a 5-bit array with bit 1 set, so the checks below can show that a
        // failed load left it untouched.
        Fill(b, 5, {1});
        TVOZMemoryStream s;
        s.Write(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        s.SetPosition(0);
        EXPECT_EQ(voz_test::NativeErrorOf([&] { b.LoadFromStream(s); }), c.code) << c.what;
        // The array keeps what it had.
        EXPECT_EQ(b.Size(), 5) << c.what;
        EXPECT_EQ(b.NonZeroBitCount(), 1) << c.what;
        EXPECT_EQ(b.GetBitNoByBitPosition(0), 1) << c.what;
    }
}

TEST(PointerList, KeepsInsertionOrder) {
    int a, b, c;
    TVOZSortedStringPtrArray l;
    // Items keep their position order, not pointer order: Add appends, Insert(1) places c between
    // b and a, and Delete(0) removes b so that c moves to index 0.
    l.Add(&b);
    l.Add(&a);
    l.Insert(1, &c);
    EXPECT_EQ(l.Count(), 3);
    EXPECT_EQ(l.Items(1), &c);
    EXPECT_EQ(l.IndexOf(&a), 2);
    l.Delete(0);
    EXPECT_EQ(l.IndexOf(&b), -1);
    EXPECT_EQ(l.Items(0), &c);
}

TEST(BlockHeaders, StoredFormsAndGrowth) {
    TVOZCompressedStreamBlockHeader h;
    h.CompressedSize = 0x1234;
    h.UncompressedSize = 102400;
    h.Crc32 = 0xCA6598D0;
    h.OffsetToNextHeader = 0x1234 + 20;
    uint8_t buf[20];
    // The stored header is 20 bytes: CompressedSize, UncompressedSize and Crc32 each as 4
    // little-endian bytes (102400 = 0x019000 gives 00 90 01 00), then OffsetToNextHeader from byte
    // 12 (0x1248 gives 48 12), with zeros up to byte 20.
    h.SaveTo(buf);
    const uint8_t expected[20] = {0x34, 0x12, 0, 0, 0x00, 0x90, 0x01, 0, 0xD0, 0x98,
                                  0x65, 0xCA, 0x48, 0x12, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(buf, expected, 20), 0);
    auto back = TVOZCompressedStreamBlockHeader::LoadFrom(buf);
    EXPECT_EQ(back.Crc32, h.Crc32);
    EXPECT_EQ(back.OffsetToNextHeader, h.OffsetToNextHeader);

    TVOZPartialTemporaryBLOBDescriptor d{3, 250000, 0x123456789A};
    d.SaveTo(buf);
    auto d2 = TVOZPartialTemporaryBLOBDescriptor::LoadFrom(buf);
    EXPECT_EQ(d2.NumBlocks, 3);
    EXPECT_EQ(d2.UncompressedSize, 250000);
    EXPECT_EQ(d2.CompressedSize, 0x123456789A);
    // CompressedSize starts at byte 12 of the descriptor, little-endian, and holds 0x123456789A, a
    // value wider than 32 bits.
    EXPECT_EQ(buf[12], 0x9A);

    TVOZCompressedStreamBlockHeadersArray list;
    std::vector<int64_t> capacities;
    for (int i = 0; i < 100; ++i) {
        list.AppendItem(h, i * 7);
        if (capacities.empty() || capacities.back() != list.AllocItemCount) capacities.push_back(list.AllocItemCount);
    }
    // The headers array grows in the same first steps as the integer array: 20, 60 and then 140.
    EXPECT_EQ(capacities, (std::vector<int64_t>{20, 60, 140}));
    EXPECT_EQ(list.Positions[99], 99 * 7);
    // SetSize(3) cuts the capacity and the Items vector to exactly 3.
    list.SetSize(3);
    EXPECT_EQ(list.AllocItemCount, 3);
    EXPECT_EQ(list.Items.size(), 3u);
}
