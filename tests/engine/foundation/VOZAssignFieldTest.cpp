/*
 * Exercises AssignField, which copies one dataset field's value into another field of the same or
 * a different type. The fixture opens two in-memory datasets whose columns mostly share names and
 * appends one row to each, so every test reads and writes a single pending row; S and D look
 * fields up by name on the source and the destination. The cases cover typed copies, text and
 * code-page conversions, UTF-16 bytes into and out of a BLOB, a graphic header dropped from BLOB
 * copies, a conversion that throws, and NULL sources clearing the destination.
 */
#include <gtest/gtest.h>

#include "engine/foundation/VOZTypesRoutines.h"
#include "tests/support/ArrayDataSet.h"

namespace voz {
namespace {

using db::Variant;
using db::test::ArrayDataSet;

// A source row and a destination row in insert state, with the columns
// each case needs.
class AssignFieldTest : public ::testing::Test {
protected:
    // Each dataset is opened before its row is appended; the tests only set and read fields on
    // that appended row and never post it.
    AssignFieldTest() {
        src.Open();
        dest.Open();
        src.Append();
        dest.Append();
    }
    db::TField& S(const char* n) { return src.FieldByName(n); }
    db::TField& D(const char* n) { return dest.FieldByName(n); }
    // The two layouts differ in one column: the source has D as a date, the destination DT as a
    // date-time; the other nine names are the same on both sides.
    ArrayDataSet src{{{"VB", db::ftVarBytes, 8}, {"L", db::ftLargeint}, {"WM", db::ftWideMemo}, {"BL", db::ftBlob},
                      {"W", db::ftWideString, 10}, {"I", db::ftInteger}, {"S", db::ftString, 10}, {"F", db::ftFloat},
                      {"D", db::ftDate}, {"M", db::ftMemo}}};
    ArrayDataSet dest{{{"VB", db::ftVarBytes, 8}, {"L", db::ftLargeint}, {"WM", db::ftWideMemo}, {"BL", db::ftBlob},
                       {"W", db::ftWideString, 10}, {"I", db::ftInteger}, {"S", db::ftString, 10}, {"F", db::ftFloat},
                       {"DT", db::ftDateTime}, {"M", db::ftMemo}}};
};

TEST_F(AssignFieldTest, ConvertsAcrossTypes) {
    S("VB").SetAsBytes({1, 2, 0, 3});
    AssignField(S("VB"), D("VB"));
    EXPECT_EQ(D("VB").AsBytes(), (std::vector<uint8_t>{1, 2, 0, 3}));

    // 1 << 33 needs more than 32 bits, so the copy checks that the high bits survive; as decimal
    // text the same value is 8589934592.
    S("L").SetAsLargeInt(int64_t{1} << 33);
    AssignField(S("L"), D("L"));
    EXPECT_EQ(D("L").AsLargeInt(), int64_t{1} << 33);
    AssignField(S("L"), D("S"));  // the generic assignment through the value
    EXPECT_EQ(D("S").AsString(), "8589934592");

    S("WM").SetAsWideString(u"\u06A9\u062A\u0627\u0628");
    AssignField(S("WM"), D("W"));
    EXPECT_EQ(D("W").AsWideString(), u"\u06A9\u062A\u0627\u0628");

    S("M").SetAsString("\xD3\xE1\xC7\xE3");
    AssignField(S("M"), D("WM"));  // 8-bit memo text into a wide memo
    EXPECT_EQ(D("WM").AsWideString(), u"\u0633\u0644\u0627\u0645");

    S("W").SetAsWideString(u"\u0633\u0644");
    AssignField(S("W"), D("BL"));  // UTF-16 bytes into a BLOB
    // Each UTF-16 code unit is stored low byte first, so U+0633 becomes 33 06 and U+0644 becomes
    // 44 06.
    EXPECT_EQ(D("BL").AsBytes(), (std::vector<uint8_t>{0x33, 0x06, 0x44, 0x06}));
    AssignField(D("BL"), S("W"));  // and back: the BLOB read as UTF-16
    EXPECT_EQ(S("W").AsWideString(), u"\u0633\u0644");

    S("I").SetAsInteger(-5);
    AssignField(S("I"), D("L"));
    EXPECT_EQ(D("L").AsLargeInt(), -5);
    S("F").SetAsFloat(2.5);
    AssignField(S("F"), D("S"));
    EXPECT_EQ(D("S").AsString(), "2.5");
    // Copying from a date field into a date-time field must give back the same whole number, with
    // no fraction added.
    S("D").SetAsDateTime(43545);
    AssignField(S("D"), D("DT"));
    EXPECT_EQ(D("DT").AsDateTime(), 43545.0);
    S("S").SetAsString("12x");
    EXPECT_THROW(AssignField(S("S"), D("I")), db::EDatabaseError);  // cannot be converted
}

TEST_F(AssignFieldTest, BlobCopySkipsTheGraphicHeader) {
    // The first eight bytes are a header whose fifth byte, 4, equals the length of the picture
    // bytes that follow; that match is what makes the copy keep only the picture.
    const std::vector<uint8_t> picture = {0xFF, 0xD8, 0xFF, 0xE0};
    std::vector<uint8_t> framed = {1, 0, 0, 1, 4, 0, 0, 0};
    framed.insert(framed.end(), picture.begin(), picture.end());
    S("BL").SetAsBytes(framed);
    AssignField(S("BL"), D("BL"));
    EXPECT_EQ(D("BL").AsBytes(), picture);
    // A header whose length does not match is data, copied whole.
    framed[4] = 5;
    // With the length byte set to 5 while only four bytes follow, the whole twelve-byte buffer
    // lands in the memo unchanged.
    S("BL").SetAsBytes(framed);
    AssignField(S("BL"), D("M"));
    EXPECT_EQ(D("M").AsBytes(), framed);
}

// A NULL source clears the destination, whichever case applies; a NULL
// source never turns into 0 in a Largeint destination.
TEST_F(AssignFieldTest, NullClears) {
    // Fill puts a non-NULL value into the destination first, so that clearing it can be seen.
    struct Case { const char* Src; const char* Dest; std::function<void(db::TField&)> Fill; };
    const Case cases[] = {
        {"VB", "VB", [](db::TField& f) { f.SetAsBytes({1}); }},
        {"L", "L", [](db::TField& f) { f.SetAsLargeInt(1); }},
        {"WM", "W", [](db::TField& f) { f.SetAsWideString(u"x"); }},
        {"BL", "BL", [](db::TField& f) { f.SetAsBytes({1}); }},
        {"W", "BL", [](db::TField& f) { f.SetAsBytes({1}); }},
        {"BL", "W", [](db::TField& f) { f.SetAsWideString(u"x"); }},
        {"I", "L", [](db::TField& f) { f.SetAsLargeInt(1); }},
        {"S", "S", [](db::TField& f) { f.SetAsString("x"); }},
        {"F", "I", [](db::TField& f) { f.SetAsInteger(1); }},
    };
    for (const Case& c : cases) {
        // Names the source and destination pair in any failure message from this iteration.
        SCOPED_TRACE(std::string(c.Src) + " -> " + c.Dest);
        c.Fill(D(c.Dest));
        ASSERT_FALSE(D(c.Dest).IsNull());
        // The source is never set in this test, so every source column is still NULL when it is
        // copied.
        ASSERT_TRUE(S(c.Src).IsNull());
        AssignField(S(c.Src), D(c.Dest));
        EXPECT_TRUE(D(c.Dest).IsNull());
    }
}

}  // namespace
}  // namespace voz
