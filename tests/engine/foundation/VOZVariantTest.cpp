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

using namespace voz;
using voz_test::CappedStream;
using voz_test::ExpectError;

namespace {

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

// Every test leaves the engine memory as it found it: boxes free what they
// own and never what they borrow.
class VariantTest : public ::testing::Test {
protected:
    void SetUp() override { FBefore = MemoryManager().TotalMemAllocated(); }
    void TearDown() override { EXPECT_EQ(MemoryManager().TotalMemAllocated(), FBefore); }
    int64_t FBefore = 0;
};

}  // namespace

using TVOZVariantTest = VariantTest;

// ---------------------------------------------------------------------------
// Setting and getting

TEST_F(TVOZVariantTest, NewBoxIsNull) {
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
    s.SetAsInteger(70000);
    EXPECT_EQ(s.DataType(), bftSignedInt16);
    EXPECT_EQ(s.AsSmallint(), 4464);

    TVOZVariant i(bftSignedInt32);
    i.SetAsDouble(2.7);
    EXPECT_EQ(i.AsInteger(), 2);
    EXPECT_EQ(i.AsDouble(), 2.0);

    TVOZVariant t(bftVarchar);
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
    w.SetAsAnsiString("abc");
    EXPECT_EQ(w.StrLen(), 3);
    EXPECT_EQ(w.DataSize(), 8);
    EXPECT_EQ(w.AsWideString(), u"abc");

    TVOZVariant b(bftLogical);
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
    EXPECT_EQ(v.AsWord(), 65531);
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
    EXPECT_EQ(v.DataSize(), 10);
    EXPECT_EQ(v.AsExtended(), 1.5L);
    EXPECT_EQ(v.AsSingle(), 1.5f);
    v.Clear(bftUnknown);
    v.SetAsCurrency(1.23456);
    EXPECT_EQ(v.AsAnsiString(), "1.2346");
    EXPECT_EQ(v.AsCurrency(), 1.23456);

    const rtl::TDateTime moment = rtl::EncodeDate(2019, 3, 21) + rtl::EncodeTime(10, 15, 0, 0);
    TVOZVariant d;
    d.SetAsTDateTime(moment);
    EXPECT_EQ(d.DataType(), bftDateTime);
    EXPECT_EQ(d.AsVOZDateTime(), (TVOZDateTime{737139, 36900000}));
    EXPECT_EQ(d.AsTDateTime(), moment);
    EXPECT_EQ(d.AsVOZDate(), 737139);
    EXPECT_EQ(d.AsVOZTime(), 36900000);
    EXPECT_EQ(d.AsTDate(), rtl::EncodeDate(2019, 3, 21));
    EXPECT_DOUBLE_EQ(d.AsTTime(), rtl::EncodeTime(10, 15, 0, 0));
    EXPECT_EQ(d.AsAnsiString(), "2019-03-21 10:15:00");
    TVOZVariant t;
    t.SetAsTTime(rtl::EncodeTime(12, 0, 0, 0));
    EXPECT_EQ(t.AsVOZTime(), 43200000);
    TVOZVariant day;
    day.SetAsTDate(rtl::EncodeDate(2000, 1, 1));
    EXPECT_EQ(day.AsVOZDate(), 730120);

    TVOZVariant s(bftVarchar);
    s.SetAsTDateTime(moment);
    EXPECT_EQ(s.AsAnsiString(), "2019-03-21 10:15:00");
    EXPECT_EQ(s.AsVOZDateTime(), (TVOZDateTime{737139, 36900000}));
    EXPECT_EQ(s.AsTDate(), rtl::EncodeDate(2019, 3, 21));

    TVOZVariant n(bftDouble);
    n.SetAsDouble(std::numeric_limits<double>::quiet_NaN());
    ExpectError([&] { n.AsInteger(); }, 30051, "Cannot cast from 'FLOAT' to 'INTEGER' - Native error: 30051");
    TVOZVariant clob;
    clob.SetData(const_cast<char*>("a\0b"), 3, bftClob, true);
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
    self.SetData(self.pData(), self.DataSize(), bftVarchar, false);
    EXPECT_FALSE(self.IsDataLinked());
    EXPECT_EQ(self.AsAnsiString(), "mine");
    self.SetData(static_cast<char*>(self.pData()) + 2, 3, bftVarchar, false);
    EXPECT_EQ(self.AsAnsiString(), "ne");
}

TEST_F(TVOZVariantTest, SetDataAndCopyDataToAddress) {
    TVOZVariant v;
    v.SetData(const_cast<char*>("abcd"), 5, bftVarchar, true);
    EXPECT_FALSE(v.IsNull());
    EXPECT_EQ(v.StrLen(), 4);
    void* buffer = v.pData();
    v.SetData(const_cast<char*>("wxyz"), 5, bftVarchar, true);
    EXPECT_EQ(v.pData(), buffer);  // same size: the buffer is reused
    char out[8] = {};
    EXPECT_TRUE(v.CopyDataToAddress(out, 8));
    EXPECT_STREQ(out, "wxyz");
    EXPECT_TRUE(v.CopyDataToAddress(out, -1));
    ExpectError([&] { v.CopyDataToAddress(out, 4); }, 20056, "Buffer size exceeded - Native error: 20056");
    v.SetData(const_cast<char*>(""), 1, bftVarchar, true);
    EXPECT_FALSE(v.CopyDataToAddress(out, 8));  // the empty text
    v.SetNull();
    EXPECT_FALSE(v.CopyDataToAddress(out, 8));
    EXPECT_EQ(v.DataType(), bftVarchar);

    TVOZVariant w;
    w.SetData(const_cast<char16_t*>(u"ab"), 6, bftWideVarchar, true);
    EXPECT_EQ(w.StrLen(), 2);
    EXPECT_TRUE(w.IsWideStringDataType());
    EXPECT_TRUE(w.IsStringDataType());
    EXPECT_FALSE(w.IsNumericDataType());
}

TEST_F(TVOZVariantTest, TypeChanges) {
    TVOZVariant v(bftVarchar);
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
    ExpectError([&] { v.Cast(bftClob); }, 30052, "Cannot cast from 'STRING' to 'MEMO' - Native error: 30052");
    EXPECT_EQ(v.AsAnsiString(), "abc");

    TVOZVariant n(bftDate);
    n.Cast(bftVarchar);  // NULL stays NULL
    EXPECT_EQ(n.DataType(), bftVarchar);
    EXPECT_TRUE(n.IsNull());
}

TEST_F(TVOZVariantTest, ReduceWideText) {
    TVOZVariant v;
    v.SetAsWideString(u"abc");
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
    EXPECT_EQ(Saved(n), "07 FF");
    TVOZVariant one(bftSignedInt32);
    one.SetAsInteger(1);
    EXPECT_EQ(Saved(one), "07 00 04 00 00 00 01 00 00 00");
    TVOZVariant text;
    text.SetAsAnsiString("ab");
    EXPECT_EQ(Saved(text), "03 00 03 00 00 00 61 62 00");
    TVOZVariant wide;
    wide.SetAsWideString(u"\u0641");
    EXPECT_EQ(Saved(wide), "04 00 04 00 00 00 41 06 00 00");
    TVOZVariant logical;
    logical.SetAsBoolean(true);
    EXPECT_EQ(Saved(logical), "15 00 02 00 00 00 FF FF");
    TVOZVariant dt;
    dt.SetAsVOZDateTime({737139, 36900000});
    EXPECT_EQ(Saved(dt), "11 00 08 00 00 00 73 3F 0B 00 A0 0C 33 02");
}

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

namespace {

std::unique_ptr<TVOZVariant> Int32(int32_t v) {
    auto b = std::make_unique<TVOZVariant>(bftSignedInt32);
    b->SetAsInteger(v);
    return b;
}

std::unique_ptr<TVOZVariant> DateTime(int32_t d, int32_t t) {
    auto b = std::make_unique<TVOZVariant>();
    b->SetAsVOZDateTime({d, t});
    return b;
}

}  // namespace

TEST_F(TVOZVariantTest, IntegerArithmeticWrapsAround) {
    struct Case {
        TVOZBaseFieldType type;
        int64_t a, b;
        char op;
        int64_t want;
    };
    const Case cases[] = {
        {bftSignedInt32, 2147483647, 1, '+', -2147483648LL},
        {bftSignedInt32, -2147483647 - 1, 1, '-', 2147483647},
        {bftSignedInt32, 65536, 65536, '*', 0},
        {bftSignedInt8, 127, 1, '+', -128},
        {bftSignedInt8, -128, -1, '/', -128},  // computed wide, then cut
        {bftSignedInt16, -32768, -1, '*', -32768},
        {bftSignedInt64, INT64_MAX, 1, '+', INT64_MIN},
        {bftUnsignedInt8, 255, 1, '+', 0},
        {bftUnsignedInt16, 0, 1, '-', 65535},
        {bftUnsignedInt32, 4000000000LL, 2, '/', 2000000000},
        {bftSignedInt32, 7, 2, '/', 3},
        {bftSignedInt32, -7, 2, '/', -3},
        {bftDate, 737139, 10, '+', 737149},
        {bftTime, 1000, 3, '*', 3000},
    };
    for (const auto& c : cases) {
        TVOZVariant a(c.type), b(c.type);
        a.SetAsInt64(c.a);
        b.SetAsInt64(c.b);
        if (c.op == '+') a.Add(b);
        if (c.op == '-') a.Sub(b);
        if (c.op == '*') a.Mul(b);
        if (c.op == '/') a.Division(b);
        EXPECT_EQ(a.DataType(), c.type);
        EXPECT_EQ(a.AsInt64(), c.want) << c.a << c.op << c.b;
    }
}

TEST_F(TVOZVariantTest, MixedTypesMeetInTheCommonType) {
    auto a = Int32(3);
    TVOZVariant d(bftDouble);
    d.SetAsDouble(0.5);
    a->Add(d);
    EXPECT_EQ(a->DataType(), bftDouble);
    EXPECT_EQ(a->AsDouble(), 3.5);

    TVOZVariant s(bftSignedInt16), u(bftUnsignedInt16);
    s.SetAsSmallint(-1);
    u.SetAsWord(65535);
    s.Add(u);
    EXPECT_EQ(s.DataType(), bftSignedInt32);
    EXPECT_EQ(s.AsInteger(), 65534);

    TVOZVariant text(bftVarchar);
    text.SetAsAnsiString("abc");
    text.Add(*Int32(5));
    EXPECT_EQ(text.AsAnsiString(), "abc5");

    TVOZVariant w(bftWideVarchar), n(bftVarchar);
    w.SetAsWideString(u"\u0641");
    n.SetAsAnsiString("x");
    n.Add(w);
    EXPECT_EQ(n.DataType(), bftWideVarchar);
    EXPECT_EQ(n.AsWideString(), u"x\u0641");

    TVOZVariant date(bftDate);
    date.SetAsVOZDate(10);
    date.Add(*Int32(5));
    EXPECT_EQ(date.DataType(), bftDate);
    EXPECT_EQ(date.AsVOZDate(), 15);

    TVOZVariant cur(bftCurrency), single(bftSingle);
    cur.SetAsCurrency(1.5);
    single.SetAsSingle(2);
    single.Mul(cur);  // a floating left side with currency gives currency
    EXPECT_EQ(single.DataType(), bftCurrency);
    EXPECT_EQ(single.AsCurrency(), 3.0);
}

TEST_F(TVOZVariantTest, TextsAndNulls) {
    TVOZVariant ab(bftVarchar), cd(bftVarchar), x(bftVarchar), nullText(bftVarchar);
    ab.SetAsAnsiString("ab");
    cd.SetAsAnsiString("cd");
    x.SetAsAnsiString("x");
    ab.Add(cd);
    EXPECT_EQ(ab.AsAnsiString(), "abcd");

    TVOZVariant t1(bftVarchar);
    t1.Add(x);  // a NULL text takes the value
    EXPECT_EQ(t1.AsAnsiString(), "x");
    TVOZVariant t2(bftVarchar);
    t2.Add(*Int32(5));  // ... as it is, type and all
    EXPECT_EQ(t2.DataType(), bftSignedInt32);
    EXPECT_EQ(t2.AsInteger(), 5);
    x.Add(nullText);  // a NULL value leaves a text alone
    EXPECT_EQ(x.AsAnsiString(), "x");
    auto three = Int32(3);
    three->Add(nullText);
    EXPECT_TRUE(three->IsNull());
    TVOZVariant nullInt(bftSignedInt32);
    nullInt.Add(*Int32(1));
    EXPECT_TRUE(nullInt.IsNull());

    for (char op : {'-', '*', '/'}) {
        auto v = Int32(3);
        auto n = std::make_unique<TVOZVariant>(bftSignedInt32);
        if (op == '-') v->Sub(*n);
        if (op == '*') v->Mul(*n);
        if (op == '/') v->Division(*n);
        EXPECT_TRUE(v->IsNull()) << op;
        if (op == '-') n->Sub(*Int32(3));
        if (op == '*') n->Mul(*Int32(3));
        if (op == '/') n->Division(*Int32(3));
        EXPECT_TRUE(n->IsNull()) << op;
    }
}

TEST_F(TVOZVariantTest, DateTimeCarries) {
    auto a = DateTime(10, 23 * 3600000);
    a->Add(*DateTime(1, 2 * 3600000));
    EXPECT_EQ(a->AsVOZDateTime(), (TVOZDateTime{12, 3600000}));

    auto b = DateTime(10, 3600000);
    b->Sub(*DateTime(0, 2 * 3600000));
    EXPECT_EQ(b->AsVOZDateTime(), (TVOZDateTime{9, 23 * 3600000}));

    auto c = DateTime(1, 50000000);
    c->Mul(*DateTime(2, 4));  // 200000000 ms: two whole days move over
    EXPECT_EQ(c->AsVOZDateTime(), (TVOZDateTime{4, 27200000}));

    // A time meets a date as a date-time without a date: it adds no days.
    TVOZVariant day(bftDate), time(bftTime);
    day.SetAsVOZDate(737139);
    time.SetAsVOZTime(36900000);
    day.Add(time);
    EXPECT_EQ(day.DataType(), bftDateTime);
    EXPECT_EQ(day.AsVOZDateTime(), (TVOZDateTime{737139, 36900000}));
    auto d = DateTime(737139, 3600000);
    d->Sub(time);
    EXPECT_EQ(d->AsVOZDateTime(), (TVOZDateTime{737138, 53100000}));
    TVOZVariant late(bftTime);
    late.SetAsVOZTime(23 * 3600000);
    late.Add(*DateTime(DATE_IS_NULL, 2 * 3600000));
    EXPECT_EQ(late.AsVOZDateTime(), (TVOZDateTime{1, 3600000}));
}

TEST_F(TVOZVariantTest, FloatsAndLogicals) {
    TVOZVariant a(bftDouble), b(bftDouble);
    a.SetAsDouble(1.5);
    b.SetAsDouble(0.25);
    a.Division(b);
    EXPECT_EQ(a.AsDouble(), 6.0);
    TVOZVariant e(bftExtended), f(bftExtended);
    e.SetAsExtended(1);
    f.SetAsExtended(3);
    e.Division(f);
    EXPECT_EQ(e.AsExtended(), 1.0L / 3);

    TVOZVariant t(bftLogical), fl(bftLogical);
    t.SetAsBoolean(true);
    fl.SetAsBoolean(false);
    t.Mul(fl);  // logical values combine by OR in every operation
    EXPECT_TRUE(t.AsBoolean());
    fl.Division(fl);
    EXPECT_FALSE(fl.AsBoolean());

    TVOZVariant big(bftDouble), ten(bftDouble);
    big.SetAsDouble(1e308);
    ten.SetAsDouble(10);
    EXPECT_THROW(big.Mul(ten), rtl::EOverflow);
    EXPECT_EQ(big.AsDouble(), 1e308);  // unchanged
}

TEST_F(TVOZVariantTest, ArithmeticErrors) {
    auto seven = Int32(7);
    ExpectError([&] { seven->Division(*Int32(0)); }, 30128, "Division error: Division by zero - Native error: 30128");
    EXPECT_EQ(seven->AsInteger(), 7);
    auto minimum = Int32(INT32_MIN);
    ExpectError([&] { minimum->Division(*Int32(-1)); }, 30128, "Division error: Integer overflow - Native error: 30128");
    TVOZVariant min64(bftSignedInt64), minus(bftSignedInt64);
    min64.SetAsInt64(INT64_MIN);
    minus.SetAsInt64(-1);
    ExpectError([&] { min64.Division(minus); }, 30128, "Division error: Integer overflow - Native error: 30128");
    TVOZVariant one(bftDouble), zero(bftDouble);
    one.SetAsDouble(1);
    zero.SetAsDouble(0);
    ExpectError([&] { one.Division(zero); }, 30128, "Division error: Floating point division by zero - Native error: 30128");
    ExpectError([&] { zero.Division(zero); }, 30128, "Division error: Invalid floating point operation - Native error: 30128");
    TVOZVariant huge(bftDouble), tiny(bftDouble);
    huge.SetAsDouble(1e308);
    tiny.SetAsDouble(1e-308);
    ExpectError([&] { huge.Division(tiny); }, 30128, "Division error: Floating point overflow - Native error: 30128");
    ExpectError([&] { DateTime(1, 1)->Division(*DateTime(1, 0)); }, 30128,
                "Division error: Division by zero - Native error: 30128");

    TVOZVariant a(bftVarchar), b(bftVarchar);
    a.SetAsAnsiString("a");
    b.SetAsAnsiString("b");
    ExpectError([&] { a.Sub(b); }, 30125, "Not numeric argument in numeric operator '-' - Native error: 30125");
    ExpectError([&] { a.Mul(b); }, 30126, "Not numeric argument in numeric operator '*' - Native error: 30126");
    ExpectError([&] { a.Division(b); }, 30127, "Not numeric argument in numeric operator '/' - Native error: 30127");
    // Types without a common type fail as the cast to it does; only values
    // that are of no type at all are "not numeric" for Add.
    TVOZVariant blob;
    blob.SetData(const_cast<char*>("z"), 1, bftBlob, true);
    ExpectError([&] { blob.Add(blob); }, 30052, "Cannot cast from 'BLOB' to 'Unknown' - Native error: 30052");
    TVOZVariant logical(bftLogical), date(bftDate);
    logical.SetAsBoolean(true);
    date.SetAsVOZDate(1);
    ExpectError([&] { date.Add(logical); }, 30052, "Cannot cast from 'DATE' to 'Unknown' - Native error: 30052");
    ExpectError([&] { logical.Division(date); }, 30052, "Cannot cast from 'LOGICAL' to 'Unknown' - Native error: 30052");
    EXPECT_EQ(date.AsVOZDate(), 1);
    EXPECT_TRUE(logical.AsBoolean());
    TVOZVariant untyped;
    untyped.SetData(const_cast<char*>("z"), 1, bftUnknown, true);
    ExpectError([&] { untyped.Add(untyped); }, 30124, "Not numeric argument in numeric operator '+' - Native error: 30124");
    ExpectError([&] { untyped.Mul(*Int32(2)); }, 30052, "Cannot cast from 'INTEGER' to 'Unknown' - Native error: 30052");
    // A cast that fails on the way reaches the caller as it is.
    TVOZVariant cur(bftCurrency), single(bftSingle);
    cur.SetAsCurrency(1e300);
    single.SetAsSingle(1);
    ExpectError([&] { cur.Add(single); }, 30051, "Cannot cast from 'CURRENCY' to 'SINGLE' - Native error: 30051");
    EXPECT_EQ(cur.AsCurrency(), 1e300);
}

TEST_F(TVOZVariantTest, InvertValue) {
    TVOZVariant b(bftUnsignedInt8);
    b.SetAsByte(5);
    b.InvertValue();
    EXPECT_EQ(b.AsByte(), 251);
    TVOZVariant w(bftUnsignedInt32);
    w.SetAsCardinal(1);
    w.InvertValue();
    EXPECT_EQ(w.AsCardinal(), 0xFFFFFFFFu);
    TVOZVariant s(bftSignedInt8);
    s.SetAsShortint(-128);
    s.InvertValue();
    EXPECT_EQ(s.AsShortint(), -128);
    TVOZVariant d(bftDouble);
    d.SetAsDouble(2.5);
    d.InvertValue();
    EXPECT_EQ(d.AsDouble(), -2.5);
    TVOZVariant date(bftDate);
    date.SetAsVOZDate(5);
    date.InvertValue();
    EXPECT_EQ(date.AsVOZDate(), -5);
    TVOZVariant l(bftLogical);
    l.SetAsBoolean(false);
    l.InvertValue();
    EXPECT_TRUE(l.AsBoolean());
    TVOZVariant n(bftSignedInt32);
    n.InvertValue();
    EXPECT_TRUE(n.IsNull());

    EXPECT_THROW(Int32(INT32_MIN)->InvertValue(), rtl::EIntOverflow);
    TVOZVariant m64(bftSignedInt64);
    m64.SetAsInt64(INT64_MIN);
    EXPECT_THROW(m64.InvertValue(), rtl::EIntOverflow);
    TVOZVariant noDate(bftDate);
    noDate.SetAsVOZDate(DATE_IS_NULL);
    EXPECT_THROW(noDate.InvertValue(), rtl::EIntOverflow);

    TVOZVariant text(bftVarchar);
    text.SetAsAnsiString("1");
    ExpectError([&] { text.InvertValue(); }, 30123, "Cannot invert value with not numeric type 'STRING' - Native error: 30123");
    TVOZVariant time(bftTime);
    time.SetAsVOZTime(1);
    ExpectError([&] { time.InvertValue(); }, 30123, "Cannot invert value with not numeric type 'TIME' - Native error: 30123");
    ExpectError([&] { DateTime(1, 1)->InvertValue(); }, 30123,
                "Cannot invert value with not numeric type 'DATETIME' - Native error: 30123");
}

// ---------------------------------------------------------------------------
// Comparison

TEST_F(TVOZVariantTest, Compare) {
    TVOZVariant null(bftSignedInt32);
    auto five = Int32(5);
    EXPECT_EQ(null.Compare(*five, false, false, false), cmprLower);
    EXPECT_EQ(null.Compare(*five, true, false, false), cmprLeftNull);
    EXPECT_EQ(five->Compare(null, false, false, false), cmprGreater);
    EXPECT_EQ(five->Compare(null, true, false, false), cmprRightNull);
    EXPECT_EQ(null.Compare(null, false, false, false), cmprEqual);
    EXPECT_EQ(null.Compare(null, true, false, false), cmprBothNull);
    EXPECT_EQ(five->Compare(*Int32(6), false, false, false), cmprLower);

    TVOZVariant long_(bftVarchar), prefix(bftWideVarchar);
    long_.SetAsAnsiString("ABCdef");
    prefix.SetAsWideString(u"abc");
    EXPECT_EQ(long_.Compare(prefix, false, true, false), cmprGreater);
    EXPECT_EQ(long_.Compare(prefix, false, true, true), cmprEqual);  // only over "abc"
    EXPECT_EQ(long_.Compare(prefix, false, false, true), cmprLower);  // capitals first

    // CLOB bytes and texts read from a stream need no terminator: the
    // comparison stops at the value's size (the lenders are exact-size heap
    // blocks, so a read past them shows under the address sanitizer).
    std::vector<char> clobBytes = {'a', 'b', 'c'};
    std::vector<char16_t> wideClobBytes = {u'a', u'b', u'c'};
    TVOZVariant clob, wideClob, abc(bftVarchar), abd(bftVarchar);
    clob.SetData(clobBytes.data(), 3, bftClob, false);
    wideClob.SetData(wideClobBytes.data(), 6, bftWideClob, false);
    abc.SetAsAnsiString("abc");
    abd.SetAsAnsiString("abd");
    EXPECT_EQ(clob.Compare(abc, false, false, false), cmprEqual);
    EXPECT_EQ(abd.Compare(clob, false, false, false), cmprGreater);
    EXPECT_EQ(wideClob.Compare(abc, false, false, false), cmprEqual);
    EXPECT_EQ(clob.Compare(wideClob, false, false, false), cmprEqual);
    TVOZMemoryStream stored;
    const uint8_t unterminated[] = {3, 0, 3, 0, 0, 0, 'a', 'b', 'c'};
    stored.WriteBuffer(unterminated, sizeof unterminated);
    stored.SetPosition(0);
    TVOZVariant loaded;
    loaded.LoadFromStream(stored);
    EXPECT_EQ(loaded.Compare(abc, false, false, false), cmprEqual);
    EXPECT_EQ(abd.Compare(loaded, false, false, false), cmprGreater);

    TVOZVariant blob;
    blob.SetData(const_cast<char*>("z"), 1, bftBlob, true);
    ExpectError([&] { blob.Compare(*five, false, false, false); }, 30044,
                "Cannot compare Incompatible DataTypes: 'BLOB' and 'INTEGER' - Native error: 30044");
}

// A value whose stored size is below its type's size (bytes of a damaged
// stream) is refused by the comparison, as by every getter, instead of
// being read past its end. The loaded boxes own exact-size heap blocks, so
// a read past them shows under the address sanitizer.
TEST_F(TVOZVariantTest, CompareRefusesValuesShorterThanTheirType) {
    const struct {
        std::vector<uint8_t> bytes;  // stream form: type, null flag, size, data
        TVOZBaseFieldType otherType;
        const char* message;
    } cases[] = {
        {{8, 0, 1, 0, 0, 0, 5}, bftSignedInt64, "Cannot cast from 'LARGEINT' to 'LARGEINT' - Native error: 30051"},
        {{8, 0, 1, 0, 0, 0, 5}, bftSignedInt32, "Cannot cast from 'LARGEINT' to 'LARGEINT' - Native error: 30051"},
        {{8, 0, 1, 0, 0, 0, 5}, bftVarchar, "Cannot cast from 'LARGEINT' to 'LARGEINT' - Native error: 30051"},
        {{13, 0, 4, 0, 0, 0, 0, 0, 0xF0, 0x3F}, bftDouble, "Cannot cast from 'FLOAT' to 'FLOAT' - Native error: 30051"},
        {{17, 0, 4, 0, 0, 0, 1, 0, 0, 0}, bftDateTime, "Cannot cast from 'DATETIME' to 'DATETIME' - Native error: 30051"},
        {{21, 0, 1, 0, 0, 0, 0xFF}, bftLogical, "Cannot cast from 'LOGICAL' to 'LOGICAL' - Native error: 30051"},
        {{7, 0, 2, 0, 0, 0, 1, 0}, bftDouble, "Cannot cast from 'INTEGER' to 'INTEGER' - Native error: 30051"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        TVOZMemoryStream s;
        s.WriteBuffer(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
        s.SetPosition(0);
        TVOZVariant shortValue;
        shortValue.LoadFromStream(s);
        TVOZVariant other(c.otherType);
        if (c.otherType == bftVarchar)
            other.SetAsAnsiString("5");
        else
            other.SetAsInteger(5);
        ExpectError([&] { shortValue.Compare(other, false, false, false); }, 30051, c.message);
        ExpectError([&] { other.Compare(shortValue, true, false, false); }, 30051, c.message);
        // A NULL on the other side is ordered without looking at the bytes.
        TVOZVariant null(c.otherType);
        EXPECT_EQ(shortValue.Compare(null, true, false, false), cmprRightNull);
        EXPECT_EQ(null.Compare(shortValue, true, false, false), cmprLeftNull);
    }
}

// NaN has no place among numbers; were it "equal" to every number, the
// order would not be transitive (1 = NaN, NaN = 2, but 1 < 2) and a tree
// or a sort would misplace such values. It orders before every number, as
// index keys do, and equals itself.
TEST_F(TVOZVariantTest, NaNOrdersBeforeEveryNumber) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto order = [](const auto& a, TVOZBaseFieldType ta, const auto& b, TVOZBaseFieldType tb) {
        return CompareValueBuffersForOrder(&a, &b, ta, tb, false, false, -1, false, DefaultLocaleToCompareWideStrings);
    };
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    long double xnan = std::numeric_limits<long double>::quiet_NaN();
    const long double xone = 1;
    const int32_t one = 1;
    // In one type and across types (through the common type).
    EXPECT_EQ(order(nan, bftDouble, 1.0, bftDouble), -1);
    EXPECT_EQ(order(2.0, bftDouble, nan, bftDouble), 1);
    EXPECT_EQ(order(nan, bftDouble, -inf, bftDouble), -1);
    EXPECT_EQ(order(nan, bftDouble, -nan, bftDouble), 0);
    EXPECT_EQ(order(nan, bftCurrency, 0.0, bftCurrency), -1);
    EXPECT_EQ(order(fnan, bftSingle, 1.0f, bftSingle), -1);
    EXPECT_EQ(order(xone, bftExtended, xnan, bftExtended), 1);
    EXPECT_EQ(order(one, bftSignedInt32, nan, bftDouble), 1);
    EXPECT_EQ(order(nan, bftDouble, one, bftSignedInt32), -1);
    EXPECT_EQ(order(fnan, bftSingle, 1.0, bftDouble), -1);

    // A sort by this order puts every NaN first and the numbers in order.
    std::vector<double> values = {3, nan, -1, 2, nan, 0.5, -inf, 1, nan};
    std::sort(values.begin(), values.end(),
              [&](double a, double b) { return order(a, bftDouble, b, bftDouble) < 0; });
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isnan(values[static_cast<size_t>(i)])) << i;
    const std::vector<double> numbers(values.begin() + 3, values.end());
    EXPECT_EQ(numbers, (std::vector<double>{-inf, -1, 0.5, 1, 2, 3}));

    // The boxes agree with the order.
    TVOZVariant n(bftDouble), two(bftDouble);
    n.SetAsDouble(nan);
    two.SetAsDouble(2);
    EXPECT_EQ(n.Compare(two, false, false, false), cmprLower);
    EXPECT_EQ(two.Compare(n, false, false, false), cmprGreater);
    EXPECT_EQ(n.Compare(n, false, false, false), cmprEqual);
}

// Infinities that meet in a way that has no value (INF - INF, INF * 0,
// INF / INF) raise as an overflow does, and leave the box unchanged.
TEST_F(TVOZVariantTest, InfinitiesThatGiveNaNRaise) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        TVOZBaseFieldType type;
        double a, b;
        char op;
    } cases[] = {
        {bftDouble, inf, inf, '-'},    {bftDouble, inf, -inf, '+'},   {bftDouble, inf, 0, '*'},
        {bftDouble, 0, -inf, '*'},     {bftSingle, inf, inf, '-'},    {bftExtended, -inf, inf, '+'},
        {bftCurrency, inf, 0, '*'},    {bftExtended, inf, 0, '*'},    {bftDouble, inf, inf, '/'},
        {bftSingle, -inf, inf, '/'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(BftToStr(c.type)) + " " + c.op + " " + std::to_string(c.a) + ", " + std::to_string(c.b));
        TVOZVariant a(c.type), b(c.type);
        a.SetAsDouble(c.a);
        b.SetAsDouble(c.b);
        switch (c.op) {
            case '+': EXPECT_THROW(a.Add(b), rtl::EInvalidOp); break;
            case '-': EXPECT_THROW(a.Sub(b), rtl::EInvalidOp); break;
            case '*': EXPECT_THROW(a.Mul(b), rtl::EInvalidOp); break;
            default:
                ExpectError([&] { a.Division(b); }, 30128,
                            "Division error: Invalid floating point operation - Native error: 30128");
        }
        EXPECT_EQ(a.AsDouble(), c.a);  // unchanged
    }
    // An infinity that stays one, and a NaN that was already there, are no
    // new failure.
    TVOZVariant a(bftDouble), b(bftDouble);
    a.SetAsDouble(inf);
    b.SetAsDouble(1);
    a.Add(b);
    EXPECT_EQ(a.AsDouble(), inf);
    a.SetAsDouble(std::numeric_limits<double>::quiet_NaN());
    a.Mul(b);
    EXPECT_TRUE(std::isnan(a.AsDouble()));
}
