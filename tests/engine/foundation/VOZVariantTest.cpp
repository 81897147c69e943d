/*
 * Checks how TVOZVariant boxes store, convert, link, copy and serialise values, using gtest cases
 * on the VariantTest fixture. Hex renders a memory stream's bytes as space-separated uppercase
 * pairs, and Saved runs SaveToStream into a fresh stream and returns that rendering, so stream
 * tests compare exact bytes. The tests cover typed setters and getters, raw SetData, links that
 * borrow another buffer, Assign and OverwriteSameSize, casts and wide-to-ANSI reduction, and
 * finally the saved form with its read and write errors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/foundation/VOZVariant.h"
#include "tests/support/EngineErrors.h"
#include "tests/engine/foundation/StreamTestSupport.h"
#include "tests/engine/foundation/VariantTestSupport.h"

using namespace voz;
using voz_test::CappedStream;
using voz_test::ExpectError;

namespace {

// Size is reached through const_cast while Buffer is read on the const stream. Each byte is
// printed as two hex digits, with a zero added below 16: 7 gives "07" and 255 gives "FF".
std::string Hex(const TVOZMemoryStream& s) {
    std::ostringstream o;
    for (int64_t i = 0; i < const_cast<TVOZMemoryStream&>(s).Size(); ++i) {
        const unsigned b = s.Buffer()[i];
        o << (i ? " " : "") << (b < 16 ? "0" : "") << std::hex << std::uppercase << b;
    }
    return o.str();
}

std::string Saved(const TVOZVariant& v) {
    TVOZMemoryStream s;
    v.SaveToStream(s);
    return Hex(s);
}

}  // namespace

using TVOZVariantTest = voz_test::VariantTest;

// ---------------------------------------------------------------------------
// Setting and getting

TEST_F(TVOZVariantTest, NewBoxIsNull) {
    // A typed box starts NULL. Text getters give empty text, StrLen gives -1, and typed getters
    // raise 30016.
    TVOZVariant v(bftSignedInt32);
    EXPECT_TRUE(v.IsNull());
    EXPECT_EQ(v.AsAnsiString(), "");
    EXPECT_EQ(v.AsWideString(), u"");
    EXPECT_EQ(v.StrLen(), -1);
    ExpectError([&] { v.AsInteger(); }, 30016, "Value is Null - Native error: 30016");
    ExpectError([&] { v.AsTDateTime(); }, 30016, "Value is Null - Native error: 30016");
    ExpectError([&] { v.AsBoolean(); }, 30016, "Value is Null - Native error: 30016");
}

TEST_F(TVOZVariantTest, SettersKeepTheBoxType) {
    TVOZVariant v;
    v.SetAsInteger(7);  // an unknown box takes the setter's type
    EXPECT_EQ(v.DataType(), bftSignedInt32);
    EXPECT_EQ(v.AsInteger(), 7);
    EXPECT_EQ(v.DataSize(), 4);

    TVOZVariant s(bftSignedInt16);
    // The box stays Int16 and the value is cut: 70000 - 65536 = 4464.
    s.SetAsInteger(70000);
    EXPECT_EQ(s.DataType(), bftSignedInt16);
    EXPECT_EQ(s.AsSmallint(), 4464);

    TVOZVariant i(bftSignedInt32);
    // Double 2.7 set into an Int32 box truncates to 2, and it reads back as 2.0.
    i.SetAsDouble(2.7);
    EXPECT_EQ(i.AsInteger(), 2);
    EXPECT_EQ(i.AsDouble(), 2.0);

    TVOZVariant t(bftVarchar);
    // An empty text is stored as NULL. An integer set into a text box becomes its decimal text,
    // which also reads back as an integer.
    t.SetAsAnsiString("");
    EXPECT_TRUE(t.IsNull());
    EXPECT_EQ(t.StrLen(), -1);
    t.SetAsInteger(-42);
    EXPECT_EQ(t.DataType(), bftVarchar);
    EXPECT_EQ(t.AsAnsiString(), "-42");
    EXPECT_EQ(t.StrLen(), 3);
    EXPECT_EQ(t.AsInteger(), -42);
    t.SetAsWideString(u"");
    EXPECT_TRUE(t.IsNull());

    TVOZVariant w(bftWideVarchar);
    // Three wide characters take 8 bytes: three 2-byte units plus a 2-byte terminator.
    w.SetAsAnsiString("abc");
    EXPECT_EQ(w.StrLen(), 3);
    EXPECT_EQ(w.DataSize(), 8);
    EXPECT_EQ(w.AsWideString(), u"abc");

    TVOZVariant b(bftLogical);
    // true is stored as all 16 bits set. An integer 0 reads as false and prints as "False".
    b.SetAsBoolean(true);
    EXPECT_EQ(*static_cast<uint16_t*>(b.pData()), 0xFFFF);
    b.SetAsInteger(0);
    EXPECT_FALSE(b.AsBoolean());
    EXPECT_EQ(b.AsAnsiString(), "False");
}

TEST_F(TVOZVariantTest, TypedPropertiesRoundTrip) {
    TVOZVariant v;
    v.SetAsShortint(-5);
    EXPECT_EQ(v.AsShortint(), -5);
    // The same bytes are read at another signedness: Shortint -5 as Word is 65536 - 5 = 65531, and
    // Byte 200 as Shortint is 200 - 256 = -56.
    EXPECT_EQ(v.AsWord(), 65531);
    // Clear(bftUnknown) drops the value and the type, so the next setter picks the type again.
    v.Clear(bftUnknown);
    v.SetAsByte(200);
    EXPECT_EQ(v.AsByte(), 200);
    EXPECT_EQ(v.AsShortint(), -56);
    v.Clear(bftUnknown);
    v.SetAsLongWord(4000000000u);
    EXPECT_EQ(v.AsCardinal(), 4000000000u);
    EXPECT_EQ(v.AsInt64(), 4000000000LL);
    v.Clear(bftUnknown);
    v.SetAsInt64(INT64_MIN);
    EXPECT_EQ(v.AsAnsiString(), "-9223372036854775808");
    v.Clear(bftUnknown);
    v.SetAsExtended(1.5L);
    // Extended takes 10 bytes and still reads back exactly as a Single, since 1.5 fits.
    EXPECT_EQ(v.DataSize(), 10);
    EXPECT_EQ(v.AsExtended(), 1.5L);
    EXPECT_EQ(v.AsSingle(), 1.5f);
    v.Clear(bftUnknown);
    v.SetAsCurrency(1.23456);
    // Currency prints rounded to four places, "1.2346", while AsCurrency gives 1.23456 back.
    EXPECT_EQ(v.AsAnsiString(), "1.2346");
    EXPECT_EQ(v.AsCurrency(), 1.23456);

    const rtl::TDateTime moment = rtl::EncodeDate(2019, 3, 21) + rtl::EncodeTime(10, 15, 0, 0);
    TVOZVariant d;
    d.SetAsTDateTime(moment);
    EXPECT_EQ(d.DataType(), bftDateTime);
    // A TDateTime splits into a day number and milliseconds: 10:15 is (10 * 60 + 15) * 60000 =
    // 36900000 ms.
    EXPECT_EQ(d.AsVOZDateTime(), (TVOZDateTime{737139, 36900000}));
    EXPECT_EQ(d.AsTDateTime(), moment);
    EXPECT_EQ(d.AsVOZDate(), 737139);
    EXPECT_EQ(d.AsVOZTime(), 36900000);
    EXPECT_EQ(d.AsTDate(), rtl::EncodeDate(2019, 3, 21));
    EXPECT_DOUBLE_EQ(d.AsTTime(), rtl::EncodeTime(10, 15, 0, 0));
    EXPECT_EQ(d.AsAnsiString(), "2019-03-21 10:15:00");
    TVOZVariant t;
    t.SetAsTTime(rtl::EncodeTime(12, 0, 0, 0));
    // Noon is 12 * 3600000 = 43200000 ms.
    EXPECT_EQ(t.AsVOZTime(), 43200000);
    TVOZVariant day;
    day.SetAsTDate(rtl::EncodeDate(2000, 1, 1));
    EXPECT_EQ(day.AsVOZDate(), 730120);

    TVOZVariant s(bftVarchar);
    // A text box stores the formatted date-time, and the date-time getters parse it back into the
    // same parts.
    s.SetAsTDateTime(moment);
    EXPECT_EQ(s.AsAnsiString(), "2019-03-21 10:15:00");
    EXPECT_EQ(s.AsVOZDateTime(), (TVOZDateTime{737139, 36900000}));
    EXPECT_EQ(s.AsTDate(), rtl::EncodeDate(2019, 3, 21));

    TVOZVariant n(bftDouble);
    n.SetAsDouble(std::numeric_limits<double>::quiet_NaN());
    // NaN has no integer value, so the cast raises 30051.
    ExpectError([&] { n.AsInteger(); }, 30051, "Cannot cast from 'FLOAT' to 'INTEGER' - Native error: 30051");
    TVOZVariant clob;
    clob.SetData(const_cast<char*>("a\0b"), 3, bftClob, true);
    // The CLOB reads back as three bytes, including the embedded zero.
    EXPECT_EQ(clob.AsAnsiString(), std::string("a\0b", 3));
}

TEST_F(TVOZVariantTest, InPlaceSetterChecksTheBufferSize) {
    // A box whose bytes are too few for its type is given a new buffer, not
    // written past the end of its old one.
    TVOZVariant v;
    uint8_t two[2] = {1, 2};
    v.SetData(two, 2, bftSignedInt32, true);
    v.SetAsInteger(0x01020304);
    EXPECT_EQ(v.DataSize(), 4);
    // The new block is exactly the type's 4 bytes, as the memory manager reports.
    EXPECT_EQ(MemoryManager().GetMemoryBufferSize(v.pData()), 4);
    EXPECT_EQ(v.AsInteger(), 0x01020304);
    // The right size is overwritten in place.
    void* before = v.pData();
    v.SetAsInteger(9);
    EXPECT_EQ(v.pData(), before);
    EXPECT_EQ(v.AsInteger(), 9);
    // A value too short for its own type reads as a failed cast, not past
    // its end.
    v.SetData(two, 2, bftSignedInt64, true);
    ExpectError([&] { v.AsInt64(); }, 30051, "Cannot cast from 'LARGEINT' to 'LARGEINT' - Native error: 30051");
}

TEST_F(TVOZVariantTest, TheNamedOverwriteReusesOwnedBytesOfTheSameLengthOnly) {
    // A text as long as the one the box owns goes over its bytes (where
    // nothing links into them: a statement's parameter values); any other
    // length, an empty text, another type and a linked box take the way a
    // new value takes. Each step: the value, and whether its bytes must stay
    // where they were.
    struct Step {
        const char* Text;
        bool InPlace;
    };
    TVOZVariant v;
    v.SetAsAnsiString("abc");
    // "xyz" has the length of "abc" and goes in place. "pq" needs a new block. "rs" then matches
    // "pq". "" makes the box NULL. "tu" after NULL has no bytes to reuse. "vw" matches "tu" again.
    for (const Step& s : {Step{"xyz", true}, Step{"pq", false}, Step{"rs", true}, Step{"", false},
                          Step{"tu", false}, Step{"vw", true}}) {
        SCOPED_TRACE(s.Text);
        const void* before = v.pData();
        v.OverwriteSameSize(std::string(s.Text));
        if (s.InPlace) {
            EXPECT_EQ(v.pData(), before);
        }
        EXPECT_EQ(v.IsNull(), *s.Text == 0);
        if (*s.Text == 0) continue;
        EXPECT_EQ(v.AsAnsiString(), s.Text);
        // DataSize counts the terminator: "xyz" takes 4 bytes.
        EXPECT_EQ(v.DataSize(), static_cast<int32_t>(std::strlen(s.Text)) + 1);
        EXPECT_EQ(v.DataType(), bftVarchar);
    }
    TVOZVariant w;
    w.SetAsWideString(u"ab");
    const void* wide = w.pData();
    // "cd" over "ab" stays in place. "cde" is longer, so it gets a new 8-byte block.
    w.OverwriteSameSize(std::u16string(u"cd"));
    EXPECT_EQ(w.pData(), wide);
    EXPECT_EQ(w.AsWideString(), u"cd");
    w.OverwriteSameSize(std::u16string(u"cde"));
    EXPECT_EQ(w.AsWideString(), u"cde");
    EXPECT_EQ(w.DataSize(), 8);
    // A linked text is never written through.
    char lender[] = "abc";
    TVOZVariant link;
    link.SetData(lender, 4, bftVarchar, false);
    // The overwrite takes the new-value path, so the lender keeps "abc" and the box ends with its
    // own copy.
    link.OverwriteSameSize(std::string("xyz"));
    EXPECT_STREQ(lender, "abc");
    EXPECT_FALSE(link.IsDataLinked());
    EXPECT_EQ(link.AsAnsiString(), "xyz");
}

TEST_F(TVOZVariantTest, Variants) {
    struct Case {
        rtl::Variant in;
        TVOZBaseFieldType type;
    };
    const Case cases[] = {
        {rtl::Variant(int16_t{-3}), bftSignedInt16}, {rtl::Variant(int32_t{5}), bftSignedInt32},
        {rtl::Variant(1.5f), bftSingle}, {rtl::Variant(2.5), bftDouble}, {rtl::Variant::Currency(3.25), bftCurrency},
        {rtl::Variant::Date(43545.5), bftDateTime}, {rtl::Variant::OleStr(u"\u0641"), bftWideVarchar},
        {rtl::Variant(true), bftLogical}, {rtl::Variant(int8_t{-8}), bftSignedInt8},
        {rtl::Variant(uint8_t{8}), bftUnsignedInt8}, {rtl::Variant(uint16_t{9}), bftUnsignedInt16},
        {rtl::Variant(uint32_t{10}), bftUnsignedInt32}, {rtl::Variant(int64_t{-11}), bftSignedInt64},
        {rtl::Variant(std::u16string(u"x")), bftWideVarchar}, {rtl::Variant("abc"), bftVarchar},
    };
    // Each rtl::Variant kind maps to one box type, and AsVariant maps it back.
    for (const auto& c : cases) {
        TVOZVariant v;
        v.SetAsVariant(c.in);
        EXPECT_EQ(v.DataType(), c.type) << c.in.VarType();
        const rtl::Variant back = v.AsVariant();
        // Wide texts come back as OLE texts, every floating type and
        // currency as a double.
        if (c.in.VarType() == rtl::varUString) {
            EXPECT_EQ(back, rtl::Variant::OleStr(u"x"));
        } else if (c.in.VarType() == rtl::varSingle || c.in.VarType() == rtl::varCurrency) {
            EXPECT_EQ(back, rtl::Variant(c.in.AsDouble()));
        } else {
            EXPECT_EQ(back, c.in) << c.in.VarType();
        }
    }
    TVOZVariant v(bftSignedInt32);
    v.SetAsInteger(1);
    // A Null variant clears the value but keeps the box. A uint64 variant and a CLOB read as a
    // variant are refused, with 30113 and 30114 respectively.
    v.SetAsVariant(rtl::Variant::Null());
    EXPECT_TRUE(v.IsNull());
    EXPECT_TRUE(v.AsVariant().IsNull());
    ExpectError([&] { v.SetAsVariant(rtl::Variant(uint64_t{1})); }, 30113, "Unsupported Variant Type 21 - Native error: 30113");
    TVOZVariant clob;
    clob.SetData(const_cast<char*>("x"), 1, bftClob, true);
    ExpectError([&] { clob.AsVariant(); }, 30114, "Unsupported Variant Type MEMO - Native error: 30114");
}

// ---------------------------------------------------------------------------
// Raw data, links and casts

TEST_F(TVOZVariantTest, LinkedBoxesNeverTouchTheLendersBytes) {
    std::vector<char> lender = {'a', 'b', 'c'};  // a CLOB without terminator
    {
        TVOZVariant v;
        v.SetData(lender.data(), 3, bftClob, false);
        EXPECT_TRUE(v.IsDataLinked());
        EXPECT_EQ(v.pData(), lender.data());
        v.Cast(bftVarchar);  // grows by a terminator: into a copy
        EXPECT_FALSE(v.IsDataLinked());
        EXPECT_NE(v.pData(), lender.data());
        EXPECT_EQ(v.DataSize(), 4);
        EXPECT_EQ(v.AsAnsiString(), "abc");
        EXPECT_EQ(lender, (std::vector<char>{'a', 'b', 'c'}));
    }
    // number lends its 4 bytes to source. Assign with false shares that address, while Assign with
    // true takes a private copy of 41.
    int32_t number = 41;
    TVOZVariant source;
    source.SetData(&number, 4, bftSignedInt32, false);
    {
        TVOZVariant link, copy;
        link.Assign(source, false);
        copy.Assign(source, true);
        EXPECT_TRUE(link.IsDataLinked());
        EXPECT_EQ(link.pData(), &number);
        EXPECT_FALSE(copy.IsDataLinked());
        number = 42;
        EXPECT_EQ(link.AsInteger(), 42);  // sees the lender
        EXPECT_EQ(copy.AsInteger(), 41);
        link.SetAsInteger(5);  // a setter never writes through a link
        EXPECT_EQ(number, 42);
        EXPECT_FALSE(link.IsDataLinked());
        // Each relink to number comes before one change, showing that Add (42 + 42 = 84),
        // InvertValue (-42) and SetDataType (a 64-bit 42) each move the value into a copy and
        // leave number at 42.
        link.Assign(source, false);
        link.Add(source);  // nor does arithmetic
        EXPECT_EQ(number, 42);
        EXPECT_EQ(link.AsInteger(), 84);
        link.Assign(source, false);
        link.InvertValue();
        EXPECT_EQ(number, 42);
        EXPECT_EQ(link.AsInteger(), -42);
        link.Assign(source, false);
        link.SetDataType(bftSignedInt64);
        EXPECT_EQ(number, 42);
        EXPECT_EQ(link.AsInt64(), 42);
        link.Assign(source, false);
        link.Assign(link, true);  // becomes a private copy of itself
        EXPECT_FALSE(link.IsDataLinked());
        number = 7;
        EXPECT_EQ(link.AsInteger(), 42);
    }
    // A box assigned from a box linked to its own bytes copies them first.
    TVOZVariant owner(bftVarchar);
    owner.SetAsAnsiString("own");
    TVOZVariant borrower;
    borrower.Assign(owner, false);
    // borrower points into owner's bytes, and owner still reads "own" after taking them back as a
    // copy.
    owner.Assign(borrower, true);
    EXPECT_EQ(owner.AsAnsiString(), "own");
    // A box asked to link to bytes it owns itself keeps a copy: the link
    // would outlive the bytes it points to.
    TVOZVariant self(bftVarchar);
    self.SetAsAnsiString("mine");
    TVOZVariant viaLink;
    viaLink.Assign(self, false);
    self.Assign(viaLink, false);
    EXPECT_FALSE(self.IsDataLinked());
    EXPECT_EQ(self.AsAnsiString(), "mine");
    // Linking to its own block, whole or from offset 2 (3 bytes: "ne" and its terminator), also
    // leaves the box with a private copy.
    self.SetData(self.pData(), self.DataSize(), bftVarchar, false);
    EXPECT_FALSE(self.IsDataLinked());
    EXPECT_EQ(self.AsAnsiString(), "mine");
    self.SetData(static_cast<char*>(self.pData()) + 2, 3, bftVarchar, false);
    EXPECT_EQ(self.AsAnsiString(), "ne");
    // A copy over owned bytes of its size goes over them: the source's type
    // and value, the bytes still the box's own; a NULL source leaves NULL.
    TVOZVariant over;
    over.SetAsInteger(3);
    TVOZVariant single;
    single.SetDataAsSingle(2.5f);
    over.Assign(single, true);
    EXPECT_EQ(over.DataType(), bftSingle);
    EXPECT_EQ(over.GetDataAsSingle(), 2.5f);
    EXPECT_FALSE(over.IsDataLinked());
    EXPECT_NE(over.pData(), single.pData());
    // over keeps 2.5f after single changes, so the bytes were copied, not shared.
    single.SetDataAsSingle(1.0f);
    EXPECT_EQ(over.GetDataAsSingle(), 2.5f);
    over.Assign(TVOZVariant(bftSignedInt32), true);
    EXPECT_TRUE(over.IsNull());
    EXPECT_EQ(over.DataType(), bftSignedInt32);
}

// A copy over a box goes over the box's bytes only through the named
// overwrite, for boxes whose bytes nothing links into; the source's type and
// value either way, and a NULL source or one in the box's own bytes is
// assigned as Assign would.
TEST_F(TVOZVariantTest, TheNamedOverwriteOfABox) {
    TVOZVariant five, six;
    five.SetAsInteger(5);
    six.SetAsInteger(6);
    TVOZVariant box;
    // After two copying Assigns, box owns 4 bytes. The overwrites with five and with a Single
    // reuse those bytes and take on the source's type.
    box.Assign(five, true);
    box.Assign(six, true);
    EXPECT_EQ(box.AsInteger(), 6);
    const void* bytes = box.pData();
    box.OverwriteSameSize(five);
    EXPECT_EQ(box.pData(), bytes);
    EXPECT_EQ(box.AsInteger(), 5);
    EXPECT_FALSE(box.IsDataLinked());
    TVOZVariant single;
    single.SetDataAsSingle(2.5f);
    box.OverwriteSameSize(single);
    EXPECT_EQ(box.pData(), bytes);
    EXPECT_EQ(box.DataType(), bftSingle);
    EXPECT_EQ(box.GetDataAsSingle(), 2.5f);
    TVOZVariant null(bftSignedInt32);
    box.OverwriteSameSize(null);
    EXPECT_TRUE(box.IsNull());
    EXPECT_EQ(box.DataType(), bftSignedInt32);
    TVOZVariant text(bftVarchar), borrower;
    text.SetAsAnsiString("own");
    borrower.Assign(text, false);
    // text's bytes are the ones borrower links to, so the overwrite is handled as Assign would
    // handle it, and text still reads "own".
    text.OverwriteSameSize(borrower);
    EXPECT_EQ(text.AsAnsiString(), "own");
}

TEST_F(TVOZVariantTest, SetDataAndCopyDataToAddress) {
    TVOZVariant v;
    // Size 5 covers "abcd" and its terminator. The second SetData of the same size reuses the
    // block.
    v.SetData(const_cast<char*>("abcd"), 5, bftVarchar, true);
    EXPECT_FALSE(v.IsNull());
    EXPECT_EQ(v.StrLen(), 4);
    void* buffer = v.pData();
    v.SetData(const_cast<char*>("wxyz"), 5, bftVarchar, true);
    EXPECT_EQ(v.pData(), buffer);  // same size: the buffer is reused
    char out[8] = {};
    // CopyDataToAddress returns true when it copies. A size of -1 is accepted, while 4 is less
    // than the 5 bytes needed and raises 20056.
    EXPECT_TRUE(v.CopyDataToAddress(out, 8));
    EXPECT_STREQ(out, "wxyz");
    EXPECT_TRUE(v.CopyDataToAddress(out, -1));
    ExpectError([&] { v.CopyDataToAddress(out, 4); }, 20056, "Buffer size exceeded - Native error: 20056");
    // An empty text and a NULL both copy nothing and return false, and SetNull keeps the box's
    // type.
    v.SetData(const_cast<char*>(""), 1, bftVarchar, true);
    EXPECT_FALSE(v.CopyDataToAddress(out, 8));  // the empty text
    v.SetNull();
    EXPECT_FALSE(v.CopyDataToAddress(out, 8));
    EXPECT_EQ(v.DataType(), bftVarchar);

    TVOZVariant w;
    // Size 6 is "ab" in UTF-16 plus a terminator, and StrLen counts the 2 characters.
    w.SetData(const_cast<char16_t*>(u"ab"), 6, bftWideVarchar, true);
    EXPECT_EQ(w.StrLen(), 2);
    // Linked to a record's column slot, a value spans the declared width;
    // its length ends at the terminating zero.
    char slot[11] = "z";
    TVOZVariant inPlace;
    inPlace.SetData(slot, sizeof slot, bftVarchar, false);
    EXPECT_EQ(inPlace.StrLen(), 1);
    char16_t wideSlot[11] = u"zy";
    inPlace.SetData(wideSlot, sizeof wideSlot, bftWideVarchar, false);
    EXPECT_EQ(inPlace.StrLen(), 2);
    EXPECT_TRUE(w.IsWideStringDataType());
    EXPECT_TRUE(w.IsStringDataType());
    EXPECT_FALSE(w.IsNumericDataType());
}

TEST_F(TVOZVariantTest, TypeChanges) {
    TVOZVariant v(bftVarchar);
    // SetDataType converts the value. A NULL changes only its type, and "12" becomes the integer
    // 12.
    v.SetDataType(bftSignedInt32);  // NULL: only the type changes
    EXPECT_EQ(v.DataType(), bftSignedInt32);
    EXPECT_TRUE(v.IsNull());

    v.Clear(bftVarchar);
    v.SetAsAnsiString("12");
    v.SetDataType(bftSignedInt32);
    EXPECT_EQ(v.DataType(), bftSignedInt32);
    EXPECT_EQ(v.AsInteger(), 12);

    // A type the value cannot take raises, and the value stays.
    v.Clear(bftVarchar);
    v.SetAsAnsiString("abc");
    ExpectError([&] { v.SetDataType(bftSignedInt32); }, 30051,
                "Cannot cast from 'STRING' to 'INTEGER' - Native error: 30051");
    EXPECT_EQ(v.DataType(), bftVarchar);
    EXPECT_EQ(v.AsAnsiString(), "abc");
    // A varchar-to-CLOB cast is refused with 30052, which differs from the 30051 of a value that
    // fails to convert.
    ExpectError([&] { v.Cast(bftClob); }, 30052, "Cannot cast from 'STRING' to 'MEMO' - Native error: 30052");
    EXPECT_EQ(v.AsAnsiString(), "abc");

    TVOZVariant n(bftDate);
    // NULL stays NULL and takes the new type.
    n.Cast(bftVarchar);  // NULL stays NULL
    EXPECT_EQ(n.DataType(), bftVarchar);
    EXPECT_TRUE(n.IsNull());
}

TEST_F(TVOZVariantTest, ReduceWideText) {
    TVOZVariant v;
    v.SetAsWideString(u"abc");
    // The box becomes ANSI only when every character has an exact place in the code page.
    // Otherwise it stays wide with its text unchanged, as the loop below checks.
    v.TryToReduceWideStringToAnsiString();
    EXPECT_EQ(v.DataType(), bftVarchar);
    EXPECT_EQ(v.AsAnsiString(), "abc");

    TVOZVariant arabic;
    arabic.SetAsWideString(u"\u0628\u064A");  // beh, Arabic yeh: both in the code page
    arabic.TryToReduceWideStringToAnsiString();
    EXPECT_EQ(arabic.DataType(), bftVarchar);
    EXPECT_EQ(arabic.AsWideString(), u"\u0628\u064A");

    for (const std::u16string& text : {std::u16string(u"\u06CC"), std::u16string(u"x\u4E00")}) {
        TVOZVariant w;  // Farsi yeh only by best fit; a CJK letter not at all
        w.SetAsWideString(text);
        w.TryToReduceWideStringToAnsiString();
        EXPECT_EQ(w.DataType(), bftWideVarchar);
        EXPECT_EQ(w.AsWideString(), text);
    }
}

// ---------------------------------------------------------------------------
// Stream form

TEST_F(TVOZVariantTest, StreamBytes) {
    TVOZVariant n(bftSignedInt32);
    // The stream form is a type byte and a null flag. A NULL stops after FF; otherwise a 4-byte
    // little-endian size and the data follow, so 1 is saved as size 4 with data 01 00 00 00.
    EXPECT_EQ(Saved(n), "07 FF");
    TVOZVariant one(bftSignedInt32);
    one.SetAsInteger(1);
    EXPECT_EQ(Saved(one), "07 00 04 00 00 00 01 00 00 00");
    TVOZVariant text;
    text.SetAsAnsiString("ab");
    // "ab" is saved with its terminator, size 3.
    EXPECT_EQ(Saved(text), "03 00 03 00 00 00 61 62 00");
    TVOZVariant wide;
    wide.SetAsWideString(u"\u0641");
    // U+0641 in little-endian UTF-16 is 41 06, followed by a 00 00 terminator.
    EXPECT_EQ(Saved(wide), "04 00 04 00 00 00 41 06 00 00");
    TVOZVariant logical;
    logical.SetAsBoolean(true);
    EXPECT_EQ(Saved(logical), "15 00 02 00 00 00 FF FF");
    TVOZVariant dt;
    dt.SetAsVOZDateTime({737139, 36900000});
    // 737139 = 0x000B3F73 and 36900000 = 0x02330CA0. Each is stored little-endian, days first.
    EXPECT_EQ(Saved(dt), "11 00 08 00 00 00 73 3F 0B 00 A0 0C 33 02");
}

// Five boxes are saved one after another into one stream and read back in order. Each target box
// is first set to another type and value, to show LoadFromStream replaces both, and the stream
// must end exactly after the last box.
TEST_F(TVOZVariantTest, StreamRoundTrip) {
    TVOZMemoryStream s;
    std::vector<std::unique_ptr<TVOZVariant>> boxes;
    auto add = [&](auto set) {
        boxes.push_back(std::make_unique<TVOZVariant>());
        set(*boxes.back());
        boxes.back()->SaveToStream(s);
    };
    add([](TVOZVariant& v) { v.SetAsExtended(-2.5L); });
    add([](TVOZVariant& v) { v.SetAsWideString(u"\u0633\u0644\u0627\u0645"); });
    add([](TVOZVariant& v) { v.Clear(bftDate); });
    add([](TVOZVariant& v) { v.SetAsVOZDateTime({1, 2}); });
    add([](TVOZVariant& v) { v.SetAsCurrency(9.75); });
    s.SetPosition(0);
    for (const auto& b : boxes) {
        TVOZVariant back(bftSignedInt8);
        back.SetAsShortint(3);
        back.LoadFromStream(s);
        EXPECT_EQ(back.DataType(), b->DataType());
        EXPECT_EQ(back.IsNull(), b->IsNull());
        // With the NULL flag on, the NULL date pair reports cmprBothNull and the others compare
        // equal.
        EXPECT_EQ(back.Compare(*b, true, false, false), b->IsNull() ? cmprBothNull : cmprEqual);
    }
    EXPECT_EQ(s.Position(), s.Size());
}

TEST_F(TVOZVariantTest, StreamErrors) {
    TVOZVariant one(bftSignedInt32);
    one.SetAsInteger(1);
    // Writes cut short after each field.
    const struct {
        int64_t cap;
        int32_t code;
        const char* message;
    } writes[] = {
        {0, 10179, "Cannot write to stream. Position = 0, Stream size = 0, Block size = 1, Bytes Write = 0 - Native error: 10179"},
        {1, 10180, "Cannot write to stream. Position = 1, Stream size = 1, Block size = 1, Bytes Write = 0 - Native error: 10180"},
        {4, 10181, "Cannot write to stream. Position = 2, Stream size = 4, Block size = 4, Bytes Write = 2 - Native error: 10181"},
        {9, 10182, "Cannot write to stream. Position = 6, Stream size = 9, Block size = 4, Bytes Write = 3 - Native error: 10182"},
    };
    // CappedStream caps how many bytes can be written, so each cap stops the save at a different
    // field. The caps fail on the type byte, the null flag, the size and the data, with codes
    // 10179 to 10182.
    for (const auto& w : writes) {
        CappedStream s(w.cap);
        ExpectError([&] { one.SaveToStream(s); }, w.code, w.message);
    }
    // Reads of a stream cut short before each field.
    TVOZMemoryStream full;
    one.SaveToStream(full);
    const struct {
        int64_t size;
        int32_t code;
        const char* message;
    } reads[] = {
        {0, 10183, "Cannot read from stream. Position = 0, Stream size = 0, Block size = 1, Bytes Read = 0 - Native error: 10183"},
        {1, 10184, "Cannot read from stream. Position = 1, Stream size = 1, Block size = 1, Bytes Read = 0 - Native error: 10184"},
        {4, 10185, "Cannot read from stream. Position = 2, Stream size = 4, Block size = 4, Bytes Read = 2 - Native error: 10185"},
        {9, 10186, "Cannot read from stream. Position = 6, Stream size = 9, Block size = 4, Bytes Read = 0 - Native error: 10186"},
    };
    // The same saved bytes, cut to 0, 1, 4 and 9 bytes, fail at the same four fields with codes
    // 10183 to 10186, and each leaves the box NULL.
    for (const auto& r : reads) {
        TVOZMemoryStream s;
        s.WriteBuffer(full.Buffer(), r.size);
        s.SetPosition(0);
        TVOZVariant v;
        ExpectError([&] { v.LoadFromStream(s); }, r.code, r.message);
        EXPECT_TRUE(v.IsNull());
    }
    // A damaged size is refused before anything is allocated for it, and a
    // type byte outside the enumeration is refused too.
    const struct {
        std::vector<uint8_t> bytes;
        int32_t code;
        const char* message;
    } damaged[] = {
        {{7, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1}, 10186,
         "Cannot read from stream. Position = 6, Stream size = 7, Block size = 2147483647, Bytes Read = 0 - Native error: 10186"},
        {{7, 0, 0xFE, 0xFF, 0xFF, 0xFF}, 10186,
         "Cannot read from stream. Position = 6, Stream size = 6, Block size = -2, Bytes Read = 0 - Native error: 10186"},
        {{26, 0xFF}, 10183, "Cannot read from stream. Position = 0, Stream size = 2, Block size = 1, Bytes Read = 0 - Native error: 10183"},
    };
    // Sizes of 0x7FFFFFFF and -2 fail at the data read with the declared size shown as Block size.
    // Type byte 26 fails with the code for the type byte at position 0.
    for (const auto& d : damaged) {
        TVOZMemoryStream s;
        s.WriteBuffer(d.bytes.data(), static_cast<int64_t>(d.bytes.size()));
        s.SetPosition(0);
        TVOZVariant v;
        ExpectError([&] { v.LoadFromStream(s); }, d.code, d.message);
    }
}

// ---------------------------------------------------------------------------
// Arithmetic
