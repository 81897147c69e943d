/*
 * Checks the engine's raw-buffer type routines: GetCommonDataType, CastToNewBuffer,
 * CompareValueBuffers and its ordering form. A local rule function rebuilds the common-type table
 * from written rules, and over all 26×26 base-type pairs it is checked against a printed table
 * while the engine is checked against it. Val holds a type tag, raw bytes and the DataSize handed
 * to the engine; small builders make values of each type, and CastVal runs one cast, checks the
 * size the memory manager records, copies the bytes out and frees the buffer. Cast and comparison
 * tests compare bytes as hex, check native error codes and messages, and check that total
 * allocated memory ends where it began.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/foundation/VOZVariant.h"
#include "platform/rtl/Endian.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::ExpectError;

namespace {

// ---------------------------------------------------------------------------
// The common-type table, rebuilt from the rules as they are written down:
// texts, CLOBs, integers, floats, currency, logical, dates and times.

enum Kind { kNone, kText, kClob, kInt, kFloat, kCurrency, kLogical, kDate };

// Maps a base-type number 0..25 to its class. The ranges do not overlap, so the order of the tests
// does not change the answer.
Kind KindOf(int t) {
    if (t >= 1 && t <= 4) return kText;
    if (t == 19 || t == 20) return kClob;
    if (t >= 5 && t <= 11) return kInt;
    if (t >= 12 && t <= 14) return kFloat;
    if (t == 22) return kCurrency;
    if (t == 21) return kLogical;
    if (t >= 15 && t <= 17) return kDate;
    return kNone;  // 0 unknown, 18 BLOB, 23 bytes, 24 varbytes, 25 BFILE
}

// Gives the common base type of a and b in the same numbering, or 0 when there is none. forCompare
// only changes the answer for text against a date or time.
int RuleCommon(int a, int b, bool forCompare) {
    const Kind ka = KindOf(a), kb = KindOf(b);
    if (ka == kNone || kb == kNone) return 0;
    if (ka == kText && kb == kText) {
        // For example, Varchar (3) with WideChar (2): 4 is absent, 2 matches, so the result is 2;
        // two Char values (1) fall through to 1.
        for (int t : {4, 2, 3}) // WideVarchar, then WideChar, then Varchar wins
            if (a == t || b == t) return t;
        return 1;
    }
    if (ka == kClob || kb == kClob) {
        // Two 8-bit CLOBs give Char (1), while any wide CLOB in the pair gives WideChar (2).
        if (ka == kClob && kb == kClob) return a == 19 && b == 19 ? 1 : 2;
        const int clob = ka == kClob ? a : b, other = ka == kClob ? b : a;
        if (KindOf(other) != kText) return 0;
        // An 8-bit CLOB takes the other side's text type. A wide CLOB gives WideChar with Char or
        // WideChar, and WideVarchar with Varchar or WideVarchar.
        if (clob == 19) return other;
        return (other == 1 || other == 2) ? 2 : 4;
    }
    if (ka == kText || kb == kText) {
        const int text = ka == kText ? a : b, other = ka == kText ? b : a;
        // Text against any non-text type keeps the text type, except that a comparison with a date
        // or time uses the date type; Varchar with Date gives 3 for assigning and 15 for
        // comparing.
        return KindOf(other) == kDate && forCompare ? other : text;
    }
    if (ka == kInt && kb == kInt) {
        // bits maps 5→8, 6→16, 7→32, 8→64 and likewise 9→8, 10→16, 11→32; for signed types the
        // pair from the same family takes the wider one.
        auto bits = [](int t) { return 8 << ((t - 5) % 4); };  // 5..8 signed, 9..11 unsigned
        auto isSigned = [](int t) { return t <= 8; };
        if (isSigned(a) == isSigned(b)) return bits(a) >= bits(b) ? a : b;
        const int s = isSigned(a) ? a : b, u = isSigned(a) ? b : a;
        // A mixed pair needs room for twice the unsigned width, capped at 64. Int8 (5) with UInt16
        // (10) gives max(8, 32) = 32, so 7; Int16 with UInt32 gives 64, so 8.
        const int need = std::min(64, std::max(bits(s), 2 * bits(u)));
        return need == 8 ? 5 : need == 16 ? 6 : need == 32 ? 7 : 8;
    }
    if (ka == kFloat && kb == kFloat) return std::max(a, b);
    // An integer met with a floating type takes the floating type.
    if ((ka == kInt && kb == kFloat) || (ka == kFloat && kb == kInt)) return ka == kFloat ? a : b;
    if (ka == kCurrency || kb == kCurrency) {
        const Kind other = ka == kCurrency ? kb : ka;
        if (other == kCurrency || other == kInt) return 22;
        // Single (12) then Currency (22) gives 22, while Currency then Single gives b, which is
        // 12.
        if (other == kFloat) return ka == kFloat ? 22 : b;  // a floating left side gives currency
        return 0;
    }
    if (ka == kLogical || kb == kLogical) {
        const int other = ka == kLogical ? b : a;
        if (KindOf(other) == kLogical) return 21;
        // Logical with an integer or a floating type takes that type; logical with a date or
        // currency gives 0.
        if (KindOf(other) == kInt || KindOf(other) == kFloat) return other;
        return 0;
    }
    // dates and times
    if (ka == kDate && kb == kDate) return a == b ? a : 17;
    // The only pairs left are a date or time with an integer or floating type; they take the date
    // or time type.
    return ka == kDate ? a : b;
}

// The same table as printed, for ForCompare false: row a, cells b = 0..25.
const char* const kDocumentedTable[26] = {
    "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
    "0 1 2 3 4 1 1 1 1 1 1 1 1 1 1 1 1 1 0 1 2 1 1 0 0 0",
    "0 2 2 2 4 2 2 2 2 2 2 2 2 2 2 2 2 2 0 2 2 2 2 0 0 0",
    "0 3 2 3 4 3 3 3 3 3 3 3 3 3 3 3 3 3 0 3 4 3 3 0 0 0",
    "0 4 4 4 4 4 4 4 4 4 4 4 4 4 4 4 4 4 0 4 4 4 4 0 0 0",
    "0 1 2 3 4 5 6 7 8 6 7 8 12 13 14 15 16 17 0 0 0 5 22 0 0 0",
    "0 1 2 3 4 6 6 7 8 6 7 8 12 13 14 15 16 17 0 0 0 6 22 0 0 0",
    "0 1 2 3 4 7 7 7 8 7 7 8 12 13 14 15 16 17 0 0 0 7 22 0 0 0",
    "0 1 2 3 4 8 8 8 8 8 8 8 12 13 14 15 16 17 0 0 0 8 22 0 0 0",
    "0 1 2 3 4 6 6 7 8 9 10 11 12 13 14 15 16 17 0 0 0 9 22 0 0 0",
    "0 1 2 3 4 7 7 7 8 10 10 11 12 13 14 15 16 17 0 0 0 10 22 0 0 0",
    "0 1 2 3 4 8 8 8 8 11 11 11 12 13 14 15 16 17 0 0 0 11 22 0 0 0",
    "0 1 2 3 4 12 12 12 12 12 12 12 12 13 14 15 16 17 0 0 0 12 22 0 0 0",
    "0 1 2 3 4 13 13 13 13 13 13 13 13 13 14 15 16 17 0 0 0 13 22 0 0 0",
    "0 1 2 3 4 14 14 14 14 14 14 14 14 14 14 15 16 17 0 0 0 14 22 0 0 0",
    "0 1 2 3 4 15 15 15 15 15 15 15 15 15 15 15 17 17 0 0 0 0 0 0 0 0",
    "0 1 2 3 4 16 16 16 16 16 16 16 16 16 16 17 16 17 0 0 0 0 0 0 0 0",
    "0 1 2 3 4 17 17 17 17 17 17 17 17 17 17 17 17 17 0 0 0 0 0 0 0 0",
    "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
    "0 1 2 3 4 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 2 0 0 0 0 0",
    "0 2 2 4 4 0 0 0 0 0 0 0 0 0 0 0 0 0 0 2 2 0 0 0 0 0",
    "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 0 0 0 0 0 0 21 0 0 0 0",
    "0 1 2 3 4 22 22 22 22 22 22 22 12 13 14 0 0 0 0 0 0 0 22 0 0 0",
    "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
    "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
    "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
};

// ---------------------------------------------------------------------------
// Values as raw buffers

struct Val {
    TVOZBaseFieldType type;
    std::vector<uint8_t> bytes;
    // Text and Wide leave it at -1 and end their bytes with a zero terminator; the other builders
    // give the exact byte count.
    int32_t size = -1;  // passed as DataSize
};

// Copies the first `bytes` bytes of v's storage, which lets F80 keep ten bytes of a long double
// whose size may be larger.
template <class T>
Val Fixed(TVOZBaseFieldType t, T v, int bytes = sizeof(T)) {
    Val r{t, std::vector<uint8_t>(static_cast<size_t>(bytes)), bytes};
    std::memcpy(r.bytes.data(), &v, static_cast<size_t>(bytes));
    return r;
}
Val I8(int8_t v) { return Fixed(bftSignedInt8, v); }
Val I16(int16_t v) { return Fixed(bftSignedInt16, v); }
Val I32(int32_t v) { return Fixed(bftSignedInt32, v); }
Val I64(int64_t v) { return Fixed(bftSignedInt64, v); }
Val U8(uint8_t v) { return Fixed(bftUnsignedInt8, v); }
Val U16(uint16_t v) { return Fixed(bftUnsignedInt16, v); }
Val U32(uint32_t v) { return Fixed(bftUnsignedInt32, v); }
Val F32(float v) { return Fixed(bftSingle, v); }
Val F64(double v) { return Fixed(bftDouble, v); }
Val F80(long double v) { return Fixed(bftExtended, v, 10); }
Val Cur(double v) { return Fixed(bftCurrency, v); }
Val Dt(int32_t v) { return Fixed(bftDate, v); }
Val Tm(int32_t v) { return Fixed(bftTime, v); }
// The date part and the time part are copied together as one TVOZDateTime, in that order.
Val DtTm(int32_t d, int32_t t) { return Fixed(bftDateTime, TVOZDateTime{d, t}); }
Val Logic(uint16_t v) { return Fixed(bftLogical, v); }
// The zero byte is appended after the characters, so the buffer is one byte longer than the text.
Val Text(const std::string& s, TVOZBaseFieldType t = bftVarchar) {
    Val r{t, std::vector<uint8_t>(s.begin(), s.end()), -1};
    r.bytes.push_back(0);
    return r;
}
// Holds size + 1 code units, two bytes each, with the final unit being the terminator from c_str.
Val Wide(const std::u16string& s, TVOZBaseFieldType t = bftWideVarchar) {
    Val r{t, std::vector<uint8_t>((s.size() + 1) * 2), -1};
    std::memcpy(r.bytes.data(), s.c_str(), r.bytes.size());
    return r;
}
Val Clob(const std::string& bytes) {  // a CLOB of known size, no terminator
    return Val{bftClob, std::vector<uint8_t>(bytes.begin(), bytes.end()), static_cast<int32_t>(bytes.size())};
}
Val Blob(const std::string& bytes) {
    return Val{bftBlob, std::vector<uint8_t>(bytes.begin(), bytes.end()), static_cast<int32_t>(bytes.size())};
}

// A value of each base type, in an exact-size buffer: "1" for the texts,
// 1 for the numbers, day 1 and 1 ms, true; two bytes for the others.
Val SampleOf(int t) {
    switch (KindOf(t)) {
        case kText: case kClob:
            return t == 2 || t == 4 || t == 20 ? Wide(u"1", static_cast<TVOZBaseFieldType>(t))
                                               : Text("1", static_cast<TVOZBaseFieldType>(t));
        case kInt: case kDate: {
            // Integer and date types get a zeroed buffer of their in-memory size with only the
            // first byte set, so nothing after that exact size is readable.
            const int32_t size = GetDataSizeInMemory(static_cast<TVOZBaseFieldType>(t), 0);
            Val v{static_cast<TVOZBaseFieldType>(t), std::vector<uint8_t>(static_cast<size_t>(size)), size};
            v.bytes[0] = 1;
            return v;
        }
        case kFloat: return t == 12 ? F32(1) : t == 13 ? F64(1) : F80(1);
        case kCurrency: return Cur(1);
        case kLogical: return Logic(0xFFFF);
        // The types in no class (unknown, BLOB, bytes, varbytes, BFILE) get the two bytes '1' and
        // 0 with size 2.
        default: return Val{static_cast<TVOZBaseFieldType>(t), {'1', 0}, 2};
    }
}

Val CastVal(const Val& v, TVOZBaseFieldType to) {
    // Starting from -7, a cast that did not write the size fails the buffer-size check below.
    int32_t size = -7;
    void* p = CastToNewBuffer(v.bytes.data(), v.size, v.type, to, size);
    EXPECT_EQ(MemoryManager().GetMemoryBufferSize(p), size);
    Val r{to, std::vector<uint8_t>(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + size), size};
    // The buffer is freed right after its bytes are copied out, so each case leaves nothing
    // allocated.
    MemoryManager().FreeAndNillMem(p);
    return r;
}

// Writes two lowercase hex digits per byte, separated by spaces; {1, 0x1F} gives "01 1f", so
// failure messages show readable bytes.
std::string Hex(const std::vector<uint8_t>& b) {
    std::ostringstream o;
    for (size_t i = 0; i < b.size(); ++i) o << (i ? " " : "") << std::hex << (b[i] < 16 ? "0" : "") << int{b[i]};
    return o.str();
}


}  // namespace

// ---------------------------------------------------------------------------
// Common type

TEST(GetCommonDataType, AllCellsFollowTheRulesAndThePrintedTable) {
    // Counts the visited cells, and the final check demands all 26 × 26 = 676.
    int checked = 0;
    for (int a = 0; a < 26; ++a) {
        std::istringstream row(kDocumentedTable[a]);
        for (int b = 0; b < 26; ++b) {
            int printed;
            // Reads the next number from the row string, one cell per b.
            row >> printed;
            const auto ta = static_cast<TVOZBaseFieldType>(a), tb = static_cast<TVOZBaseFieldType>(b);
            // Three checks per cell: the written rules against the printed table, then the engine
            // against the rules in both modes.
            EXPECT_EQ(RuleCommon(a, b, false), printed) << a << " " << b;
            EXPECT_EQ(GetCommonDataType(ta, tb, false), RuleCommon(a, b, false)) << a << " " << b;
            EXPECT_EQ(GetCommonDataType(ta, tb, true), RuleCommon(a, b, true)) << a << " " << b;
            // Comparing changes only text against a date or time.
            const bool changes = (KindOf(a) == kText && KindOf(b) == kDate) || (KindOf(a) == kDate && KindOf(b) == kText);
            // For example, Varchar (3) against Date (15) is printed as 3 but compares as 15, and
            // that is the only kind of pair where the two modes differ.
            EXPECT_EQ(RuleCommon(a, b, true) != printed, changes) << a << " " << b;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 676);
}

TEST(GetCommonDataType, DocumentedPairs) {
    // Traced through RuleCommon: max(8, 2 × 16) = 32 bits, hence SignedInt32, in either order.
    EXPECT_EQ(GetCommonDataType(bftSignedInt8, bftUnsignedInt16, false), bftSignedInt32);
    EXPECT_EQ(GetCommonDataType(bftUnsignedInt16, bftSignedInt8, false), bftSignedInt32);
    EXPECT_EQ(GetCommonDataType(bftSignedInt16, bftUnsignedInt32, false), bftSignedInt64);
    EXPECT_EQ(GetCommonDataType(bftSignedInt8, bftUnsignedInt8, false), bftSignedInt16);
    // The two currency pairs show that the order of the arguments matters when a floating type
    // meets currency.
    EXPECT_EQ(GetCommonDataType(bftSingle, bftCurrency, false), bftCurrency);
    EXPECT_EQ(GetCommonDataType(bftCurrency, bftSingle, false), bftSingle);
    EXPECT_EQ(GetCommonDataType(bftVarchar, bftDate, false), bftVarchar);
    EXPECT_EQ(GetCommonDataType(bftVarchar, bftDate, true), bftDate);
    EXPECT_EQ(GetCommonDataType(bftWideChar, bftVarchar, false), bftWideChar);
    EXPECT_EQ(GetCommonDataType(bftWideClob, bftVarchar, false), bftWideVarchar);
    EXPECT_EQ(GetCommonDataType(bftClob, bftClob, false), bftChar);
    EXPECT_EQ(GetCommonDataType(bftBlob, bftBlob, false), bftUnknown);
    EXPECT_EQ(GetCommonDataType(bftLogical, bftCurrency, false), bftUnknown);
}

TEST(GetCommonDataType, AdvancedTypes) {
    struct Case {
        TVOZAdvancedFieldType a, b, want;
    };
    const Case cases[] = {
        {aftAutoInc, aftInteger, aftAutoInc},   // one base type: the left one
        {aftInteger, aftAutoInc, aftInteger},
        {aftShortint, aftWord, aftInteger},     // neither side's base type
        {aftWord, aftInteger, aftInteger},      // the right side's
        {aftTimeStamp, aftDate, aftTimeStamp},  // DATETIME is the time stamp's base type
        {aftDate, aftTime, aftDateTime},
        {aftMemo, aftMemo, aftChar},
        {aftGuid, aftString, aftString},        // GUID is kept as CHAR
        {aftBlob, aftInteger, aftUnknown},
        {aftBoolean, aftCurrency, aftUnknown},
    };
    for (const auto& c : cases) EXPECT_EQ(GetCommonDataType(c.a, c.b, false), c.want) << int{c.a} << " " << int{c.b};
}

// ---------------------------------------------------------------------------
// Casts

TEST(CastToNewBuffer, Conversions) {
    // In the floating-to-date cases, the whole part counts days and the fraction is part of a day:
    // 1.75 gives day 1 and 0.75 × 86400000 = 64800000 ms, and .5 pairs with 43200000 ms.
    struct Case {
        const char* what;
        Val from;
        // want gives both the target type of the cast and the bytes it must produce.
        Val want;
    };
    // Narrowing keeps the low bits: 70000 − 65536 = 4464 for 16 bits, 257 gives 1 and 300 gives 44
    // for 8 bits, and 1e10 truncated to an integer then cut to 32 bits is 10000000000 − 2 ×
    // 4294967296 = 1410065408.
    const std::vector<Case> cases = {
        // texts to numbers
        {"int", Text("42"), I32(42)},
        {"int blanks", Text(" -42 "), I32(-42)},
        {"int hex", Text("$1F"), I32(31)},
        {"int to 16 bits", Text("70000"), I16(4464)},
        {"int64 text", Text("9000000000"), I64(9000000000LL)},
        {"int64 wide", Wide(u"-9000000000"), I64(-9000000000LL)},
        {"uint8 cut", Text("257"), U8(1)},
        {"double", Text("12.5"), F64(12.5)},
        {"double exp", Text("-1.5e3"), F64(-1500)},
        {"single", Wide(u"0.25"), F32(0.25f)},
        {"extended", Text("1.5"), F80(1.5L)},
        {"currency", Text("1.23456"), Cur(1.2346)},
        // texts to dates
        {"iso timestamp", Text("2019-03-21 10:15:00"), DtTm(737139, 36900000)},
        {"iso T timestamp", Text("2019-03-21T10:15:00"), DtTm(737139, 36900000)},
        {"iso date to dt", Text("2019-03-21"), DtTm(737139, 0)},
        {"iso date", Text("2019-03-21"), Dt(737139)},
        {"timestamp to date", Text("2019-03-21 10:15:00"), Dt(737139)},
        {"wide date", Wide(u"2019-03-21"), Dt(737139)},
        {"wide date-time", Wide(u"2019-03-21 10:15:00"), DtTm(737139, 36900000)},
        {"slashes", Text("2019/03/21"), Dt(737139)},
        {"iso time", Text("10:15:00"), Tm(36900000)},
        {"short time", Text("10:15"), Tm(36900000)},
        // texts to logical
        {"true", Text("true"), Logic(0xFFFF)},
        {"TRUE", Text("TRUE"), Logic(0xFFFF)},
        {"1", Text("1"), Logic(0xFFFF)},
        {"wide True", Wide(u"True"), Logic(0xFFFF)},
        {"yes", Text("yes"), Logic(0)},
        {"0", Text("0"), Logic(0)},
        {"blank 1", Text(" 1"), Logic(0)},
        // texts to texts and BLOBs
        {"cp1256 to wide", Text("a\xED"), Wide(u"a\u064A")},
        {"farsi yeh to 8-bit", Wide(u"\u06CC\u06A9"), Text("\xED\x98")},
        {"not in the code page", Wide(u"x\u4E00"), Text("x?")},
        {"char to varchar", Text("abc", bftChar), Text("abc")},
        {"clob whole", Clob(std::string("a\0b", 3)), Val{bftVarchar, {'a', 0, 'b', 0}, 4}},
        // a known size bounds the source: 0 bytes is the empty text
        {"size 0 is empty", Val{bftVarchar, {'x'}, 0}, Wide(u"")},
        {"wide size 0 is empty", Val{bftWideVarchar, {'x', 0}, 0}, Text("")},
        {"unterminated wide", Val{bftWideVarchar, {'a', 0, 'b', 0}, 4}, Text("ab")},
        {"wide clob", Wide(u"ab", bftWideClob), Text("ab")},
        {"blob 8-bit", Text("abc"), Blob(std::string("abc\0", 4))},
        {"blob wide", Wide(u"ab"), Blob(std::string("a\0b\0\0\0", 6))},
        // integers
        {"-1 to uint16", I8(-1), U16(65535)},
        {"300 to int8", I32(300), I8(44)},
        {"uint32 to int64", U32(4000000000u), I64(4000000000LL)},
        {"int64 to uint32", I64(-1), U32(0xFFFFFFFFu)},
        {"int to text", I32(-42), Text("-42")},
        {"uint to text", U32(4000000000u), Text("4000000000")},
        {"int64 min to text", I64(INT64_MIN), Text("-9223372036854775808")},
        {"int to wide", I16(7), Wide(u"7")},
        {"int to double", I64(-3), F64(-3)},
        {"int to currency", U8(200), Cur(200)},
        {"int to date", I32(737139), Dt(737139)},
        {"int to time", I32(5), Tm(5)},
        {"int64 to date-time", I64(0x100000005LL), DtTm(5, 0)},
        {"int to logical", I32(-5), Logic(0xFFFF)},
        {"zero to logical", U32(0), Logic(0)},
        // floating
        {"truncation", F64(2.7), I32(2)},
        {"negative truncation", F64(-2.7), I32(-2)},
        {"truncation then cut", F64(1e10), I32(1410065408)},
        {"single text", F32(0.1f), Text("0.100000001490116")},
        {"double text", F64(0.1), Text("0.1")},
        {"big double text", F64(1e20), Text("1E20")},
        {"double to single", F64(0.5), F32(0.5f)},
        {"extended to double", F80(0.25L), F64(0.25)},
        {"double to currency", F64(1.23456), Cur(1.23456)},
        {"1.75 to date-time", F64(1.75), DtTm(1, 64800000)},
        {"1.75 to date", F64(1.75), Dt(1)},
        {"1.75 to time", F64(1.75), Tm(1)},
        {"ms to time", F64(86400005.0), Tm(5)},
        {"double to logical", F64(0.001), Logic(0xFFFF)},
        // dates and times
        {"date text", Dt(737139), Text("2019-03-21")},
        {"time text", Tm(36900000), Text("10:15:00")},
        {"date-time text", DtTm(737139, 36900000), Text("2019-03-21 10:15:00")},
        {"date-time wide", DtTm(737139, 36900000), Wide(u"2019-03-21 10:15:00")},
        {"midnight text", DtTm(737139, 0), Text("2019-03-21")},
        {"no date text", Dt(DATE_IS_NULL), Text("")},
        {"zero time text", Tm(0), Text("")},
        {"no date-time text", DtTm(DATE_IS_NULL, 0), Text("")},
        // A time met as a date-time has no date part: its text is the time's.
        {"time-only date-time text", DtTm(DATE_IS_NULL, 36900000), Text("10:15:00")},
        {"no date logical", Dt(DATE_IS_NULL), Logic(0)},
        {"date logical", Dt(1), Logic(0xFFFF)},
        {"zero time logical", Tm(0), Logic(0)},
        {"no date-time logical", DtTm(DATE_IS_NULL, 0), Logic(0)},
        {"date-time logical", DtTm(DATE_IS_NULL, 1), Logic(0xFFFF)},
        {"date-time double", DtTm(730120, 43200000), F64(730120.5)},
        {"date-time single", DtTm(730120, 43200000), F32(730120.5f)},
        {"null date-time double", DtTm(DATE_IS_NULL, 43200000), F64(0.5)},
        {"date-time currency", DtTm(1, 1), Cur(1.0)},
        {"date-time int", DtTm(737139, 36900000), I32(737139)},
        {"date int16", Dt(737139), I16(static_cast<int16_t>(737139 & 0xFFFF))},
        {"date double", Dt(-5), F64(-5)},
        {"date to time", Dt(737139), Tm(737139)},
        {"time to date", Tm(36900000), Dt(36900000)},
        {"date to date-time", Dt(737139), DtTm(737139, 0)},
        {"time to date-time", Tm(3600000), DtTm(DATE_IS_NULL, 3600000)},
        {"date-time to date", DtTm(737139, 3600000), Dt(737139)},
        {"date-time to time", DtTm(737139, 3600000), Tm(3600000)},
        // logical and currency
        {"true text", Logic(1), Text("True")},
        {"false text", Logic(0), Text("False")},
        {"true wide", Logic(0xFFFF), Wide(u"True")},
        {"true int", Logic(0xFFFF), I64(1)},
        {"true double", Logic(2), F64(1.0)},
        {"logical copy", Logic(1), Logic(1)},
        {"currency text", Cur(1.23456), Text("1.2346")},
        {"currency text halves", Cur(1.03125), Text("1.0312")},
        {"currency int", Cur(-2.9), I32(-2)},
        {"currency double", Cur(2.5), F64(2.5)},
        {"currency logical", Cur(0), Logic(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Val got;
        try {
            // A thrown cast becomes one reported failure and the loop goes on, so a single bad
            // case does not hide the rest.
            got = CastVal(c.from, c.want.type);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        // Comparing hex strings prints both byte sequences whenever they differ.
        EXPECT_EQ(Hex(got.bytes), Hex(c.want.bytes));
    }
}

TEST(CastToNewBuffer, SameAnswerUnderAPersianLocale) {
    const char* cur = std::setlocale(LC_ALL, nullptr);
    // The returned name is copied because the next setlocale call may overwrite the string it
    // points to.
    const std::string saved = cur ? cur : "C";
    // Two spellings of the locale name are tried, and the test is skipped when neither is
    // available.
    if (!std::setlocale(LC_ALL, "fa_IR.UTF-8") && !std::setlocale(LC_ALL, "fa_IR.utf8"))
        GTEST_SKIP() << "fa_IR locale not installed";
    // Each answer must match the one from the starting locale, including the period as decimal
    // separator and the ISO date.
    EXPECT_EQ(Hex(CastVal(Text("12.5"), bftDouble).bytes), Hex(F64(12.5).bytes));
    EXPECT_EQ(Hex(CastVal(F64(12.5), bftVarchar).bytes), Hex(Text("12.5").bytes));
    EXPECT_EQ(Hex(CastVal(Cur(1.23456), bftVarchar).bytes), Hex(Text("1.2346").bytes));
    EXPECT_EQ(Hex(CastVal(Text("2019-03-21"), bftDate).bytes), Hex(Dt(737139).bytes));
    // Puts back the locale that was saved, so later tests run under it.
    std::setlocale(LC_ALL, saved.c_str());
}

// Every one of the 676 pairs: the documented pairs convert or fail with
// 30051 (a value that does not convert), every other pair fails with 30052.
// Each source is an exact-size buffer, so a read past it shows under the
// address sanitizer.
TEST(CastToNewBuffer, EveryPairExistsAsDocumented) {
    // Tells which source-to-target pairs are documented. Texts and CLOBs may also become a BLOB
    // (18); no pair lists a CLOB as the target, and types in no class convert to nothing.
    auto documented = [](int a, int b) {
        const Kind ka = KindOf(a), kb = KindOf(b);
        const bool text = kb == kText, number = kb == kInt || kb == kFloat;
        if (ka == kText || ka == kClob) return text || number || kb == kDate || b == 18 || kb == kLogical || kb == kCurrency;
        if (ka == kInt || ka == kFloat || ka == kDate) return text || number || kb == kDate || kb == kLogical || kb == kCurrency;
        if (ka == kLogical) return text || number || kb == kLogical;
        if (ka == kCurrency) return text || number || kb == kLogical || kb == kCurrency;
        return false;
    };
    const int64_t before = MemoryManager().TotalMemAllocated();
    int converted = 0;
    for (int a = 0; a < 26; ++a) {
        const Val v = SampleOf(a);
        for (int b = 0; b < 26; ++b) {
            SCOPED_TRACE(std::to_string(a) + " to " + std::to_string(b));
            const auto to = static_cast<TVOZBaseFieldType>(b);
            try {
                // The size is cleared before each call, so the check that follows uses what this
                // cast wrote.
                int32_t size = 0;
                void* p = CastToNewBuffer(v.bytes.data(), v.size, v.type, to, size);
                // A cast that succeeds must be one of the documented pairs.
                EXPECT_TRUE(documented(a, b));
                EXPECT_EQ(MemoryManager().GetMemoryBufferSize(p), size);
                MemoryManager().FreeAndNillMem(p);
                ++converted;
            } catch (const EVOZException& e) {
                // A documented pair may still fail because the sample does not convert, such as
                // "1" read as a date; that gives 30051, while an undocumented pair gives 30052.
                EXPECT_EQ(e.NativeError, documented(a, b) ? 30051 : 30052);
            }
        }
    }
    // A floor on successful casts, so a routine that failed every pair with the expected codes
    // would not pass.
    EXPECT_GT(converted, 300);
    // Every buffer was freed as soon as it was checked, so any difference here means a failed cast
    // left memory behind.
    EXPECT_EQ(MemoryManager().TotalMemAllocated(), before);
}

TEST(CastToNewBuffer, Errors) {
    struct Case {
        const char* what;
        Val from;
        TVOZBaseFieldType to;
        int32_t code;
        const char* message;
    };
    // "too big for 32 bits" fails because 9000000000 exceeds 2147483647, and "comma" fails because
    // only a period is read as the decimal point.
    const Case cases[] = {
        {"abc", Text("abc"), bftSignedInt32, 30051, "Cannot cast from 'STRING' to 'INTEGER' - Native error: 30051"},
        {"too big for 32 bits", Text("9000000000"), bftSignedInt32, 30051,
         "Cannot cast from 'STRING' to 'INTEGER' - Native error: 30051"},
        {"CLOB parses 32 bits", Clob("9000000000"), bftSignedInt64, 30051,
         "Cannot cast from 'MEMO' to 'LARGEINT' - Native error: 30051"},
        {"comma", Text("12,5"), bftDouble, 30051, "Cannot cast from 'STRING' to 'FLOAT' - Native error: 30051"},
        {"no date", Text("soon"), bftDate, 30051, "Cannot cast from 'STRING' to 'DATE' - Native error: 30051"},
        {"month 13", Text("2019-13-01"), bftDate, 30051, "Cannot cast from 'STRING' to 'DATE' - Native error: 30051"},
        {"no time", Wide(u"25:00"), bftTime, 30051, "Cannot cast from 'WIDESTRING' to 'TIME' - Native error: 30051"},
        {"currency range", Text("1e20"), bftCurrency, 30051,
         "Cannot cast from 'STRING' to 'CURRENCY' - Native error: 30051"},
        {"NaN to int", F64(std::numeric_limits<double>::quiet_NaN()), bftSignedInt32, 30051,
         "Cannot cast from 'FLOAT' to 'INTEGER' - Native error: 30051"},
        {"beyond 64 bits", F64(1e30), bftSignedInt8, 30051, "Cannot cast from 'FLOAT' to 'SHORTINT' - Native error: 30051"},
        {"infinity to int64", F80(std::numeric_limits<long double>::infinity()), bftSignedInt64, 30051,
         "Cannot cast from 'EXTENDED' to 'LARGEINT' - Native error: 30051"},
        {"double to single overflow", F64(1e300), bftSingle, 30051,
         "Cannot cast from 'FLOAT' to 'SINGLE' - Native error: 30051"},
        {"day number overflow", F64(1e12), bftDate, 30051, "Cannot cast from 'FLOAT' to 'DATE' - Native error: 30051"},
        {"huge currency text", Cur(1e300), bftVarchar, 30051,
         "Cannot cast from 'CURRENCY' to 'STRING' - Native error: 30051"},
        {"logical to currency", Logic(1), bftCurrency, 30052,
         "Cannot cast from 'LOGICAL' to 'CURRENCY' - Native error: 30052"},
        {"logical to date", Logic(1), bftDate, 30052, "Cannot cast from 'LOGICAL' to 'DATE' - Native error: 30052"},
        {"currency to date", Cur(1), bftDate, 30052, "Cannot cast from 'CURRENCY' to 'DATE' - Native error: 30052"},
        {"to a CLOB", Text("x"), bftClob, 30052, "Cannot cast from 'STRING' to 'MEMO' - Native error: 30052"},
        {"from a BLOB", Blob("x"), bftVarchar, 30052, "Cannot cast from 'BLOB' to 'STRING' - Native error: 30052"},
        {"int to BLOB", I32(1), bftBlob, 30052, "Cannot cast from 'INTEGER' to 'BLOB' - Native error: 30052"},
        {"to unknown", I32(1), bftUnknown, 30052, "Cannot cast from 'INTEGER' to 'Unknown' - Native error: 30052"},
        {"bytes", Val{bftBytes, {1, 0}, 2}, bftVarchar, 30052, "Cannot cast from 'BYTES' to 'STRING' - Native error: 30052"},
        {"short buffer", Val{bftSignedInt32, {1, 0}, 2}, bftDouble, 30051,
         "Cannot cast from 'INTEGER' to 'FLOAT' - Native error: 30051"},
    };
    // Taken before any case runs, so the final check covers every failed cast, including the
    // NULL-source call.
    const int64_t before = MemoryManager().TotalMemAllocated();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectError([&] { CastVal(c.from, c.to); }, c.code, c.message);
    }
    // A NULL source pointer with an unknown size fails as a value that does not convert, not as a
    // missing pair.
    ExpectError([] { CastToNewBuffer(nullptr, -1, bftVarchar, bftSignedInt32); }, 30051,
                "Cannot cast from 'STRING' to 'INTEGER' - Native error: 30051");
    // A failed cast leaves no buffer behind.
    EXPECT_EQ(MemoryManager().TotalMemAllocated(), before);
}

// ---------------------------------------------------------------------------
// Comparison

TEST(CompareValueBuffers, Cases) {
    struct Case {
        const char* what;
        Val a, b;
        TVOZCompareResult want;
        // -1 leaves the length unlimited; a positive value compares only that many leading
        // characters.
        int32_t partial = -1;
        bool ignoreCase = false;
    };
    // With 2 as the partial length, "abc" and "ABD" compare only "ab" and "AB", which are equal
    // when case is ignored. In "int against text", 10 becomes "10", and '1' sorts below '9'.
    const std::vector<Case> cases = {
        {"ignore case", Text("abc"), Text("ABD"), cmprLower, -1, true},
        {"partial", Text("abc"), Text("ABD"), cmprEqual, 2, true},
        {"case matters", Text("abc"), Text("ABC"), cmprGreater},  // a capital sorts just before its small letter
        {"prefix first", Text("ab"), Text("abc"), cmprLower},
        {"wide persian", Wide(u"\u0628"), Wide(u"\u067E"), cmprLower},  // beh before peh
        {"8-bit against wide", Text("b"), Wide(u"a"), cmprGreater},
        {"wide partial", Wide(u"abcdef"), Wide(u"abcxyz"), cmprEqual, 3},
        {"signed against unsigned", I8(-1), U16(5), cmprLower},
        {"unsigned", U32(0xFFFFFFFFu), U32(1), cmprGreater},
        {"int64", I64(INT64_MIN), I64(INT64_MAX), cmprLower},
        {"float against int", F64(2.5), I32(2), cmprGreater},
        {"currency against single", Cur(0.5), F32(0.5f), cmprEqual},
        {"extended", F80(-1e4000L), F80(1), cmprLower},
        {"logical true values", Logic(1), Logic(0xFFFF), cmprEqual},
        {"false before true", Logic(0), Logic(1), cmprLower},
        {"date-time by date", DtTm(6, 0), DtTm(5, 999), cmprGreater},
        {"date-time by time", DtTm(5, 100), DtTm(5, 200), cmprLower},
        {"date", Dt(-3), Dt(2), cmprLower},
        {"text against date", Text("2019-03-21"), Dt(737139), cmprEqual},
        {"text against later date", Text("2019-03-22"), Dt(737139), cmprGreater},
        {"date against text date-time", Dt(737139), Text("2019-03-21 00:00:01"), cmprEqual},  // met as dates
        {"clobs", Text("b", bftClob), Text("a", bftClob), cmprGreater},
        {"clob against text", Text("abc", bftClob), Text("abc"), cmprEqual},
        {"wide clob", Wide(u"x", bftWideClob), Text("y"), cmprLower},
        {"bytes as text", Val{bftBytes, {'a', 'b', 0}}, Val{bftBytes, {'a', 'c', 0}}, cmprLower},
        {"int against text", I32(10), Text("9"), cmprLower},  // compared as texts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The two false arguments are the NULL flags of the two sides, so every case compares two
        // present values.
        EXPECT_EQ(CompareValueBuffers(c.a.bytes.data(), c.b.bytes.data(), c.a.type, c.b.type, false, false, c.partial,
                                      c.ignoreCase, 0x400),
                  c.want);
    }
}

TEST(CompareValueBuffers, NullsFirstAndOrderForm) {
    // A BLOB has no order of its own, yet with a NULL flag set the result comes back without an
    // error.
    const Val blob = Blob("x"), i = I32(1);
    // NULLs decide before the types are looked at.
    EXPECT_EQ(CompareValueBuffers(nullptr, i.bytes.data(), bftBlob, bftSignedInt32, true, false, -1, false, 0x400),
              cmprLeftNull);
    EXPECT_EQ(CompareValueBuffers(blob.bytes.data(), nullptr, bftBlob, bftLogical, false, true, -1, false, 0x400),
              cmprRightNull);
    EXPECT_EQ(CompareValueBuffers(nullptr, nullptr, bftBlob, bftBlob, true, true, -1, false, 0x400), cmprBothNull);

    struct Case {
        bool null1, null2;
        int32_t a, b;
        int32_t want;
    };
    // CompareValueBuffersForOrder gives -1, 0 or 1, and a NULL side sorts before any value.
    const Case cases[] = {
        {true, true, 0, 0, 0}, {true, false, 0, 0, -1}, {false, true, 0, 0, 1},
        {false, false, 1, 2, -1}, {false, false, 2, 1, 1}, {false, false, 3, 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareValueBuffersForOrder(&c.a, &c.b, bftSignedInt32, bftSignedInt32, c.null1, c.null2, -1, false,
                                              0x400),
                  c.want);
}

// Every pair of non-NULL values: one type in place (30047 for the types
// without an order), mixed types in their common type for comparison
// (30044 when there is none; 30051 when "1" must be read as a date or time).
TEST(CompareValueBuffers, EveryPairOfTypes) {
    const int64_t before = MemoryManager().TotalMemAllocated();
    for (int a = 0; a < 26; ++a) {
        const Val x = SampleOf(a);
        for (int b = 0; b < 26; ++b) {
            SCOPED_TRACE(std::to_string(a) + " against " + std::to_string(b));
            const Val y = SampleOf(b);
            int32_t want = 0;
            const auto common = GetCommonDataType(x.type, y.type, true);
            // Two values of the same type compare in place, except CLOBs, which go through their
            // common type, Char.
            if (a == b && KindOf(a) != kClob) {
                if (a == 0 || a == 18 || a == 24 || a == 25) want = 30047;
            } else if (common == bftUnknown) {
                want = 30044;
            } else if (KindOf(common) == kDate && (KindOf(a) == kText || KindOf(b) == kText)) {
                want = 30051;
            }
            try {
                const TVOZCompareResult r = CompareValueBuffers(x.bytes.data(), y.bytes.data(), x.type, y.type, false,
                                                                false, -1, false, 0x400);
                EXPECT_EQ(want, 0);
                // A successful comparison must give an ordered result and none of the NULL
                // results.
                EXPECT_TRUE(r == cmprEqual || r == cmprLower || r == cmprGreater);
            } catch (const EVOZException& e) {
                EXPECT_EQ(e.NativeError, want);
            }
            // NULLs are decided before the types are looked at.
            EXPECT_EQ(CompareValueBuffers(nullptr, y.bytes.data(), x.type, y.type, true, false, -1, false, 0x400),
                      cmprLeftNull);
        }
    }
    EXPECT_EQ(MemoryManager().TotalMemAllocated(), before);
}

TEST(CompareValueBuffers, Errors) {
    // vb keeps the default size of -1.
    const Val blob = Blob("x"), text = Text("x"), vb = Val{bftVarBytes, {1, 0}};
    const int64_t before = MemoryManager().TotalMemAllocated();
    ExpectError([&] { CompareValueBuffers(blob.bytes.data(), blob.bytes.data(), bftBlob, bftBlob, false, false, -1, false, 0x400); },
                30047, "Unknown DataType: 'BLOB' - Native error: 30047");
    ExpectError([&] { CompareValueBuffers(vb.bytes.data(), vb.bytes.data(), bftVarBytes, bftVarBytes, false, false, -1, false, 0x400); },
                30047, "Unknown DataType: 'VARBYTES' - Native error: 30047");
    ExpectError([&] { CompareValueBuffers(blob.bytes.data(), text.bytes.data(), bftBlob, bftVarchar, false, false, -1, false, 0x400); },
                30044, "Cannot compare Incompatible DataTypes: 'BLOB' and 'STRING' - Native error: 30044");
    // The NULL flag is false here, so a null pointer counts as a broken value rather than a NULL
    // and fails with 30140.
    ExpectError([&] { CompareValueBuffers(nullptr, text.bytes.data(), bftVarchar, bftVarchar, false, false, -1, false, 0x400); },
                30140, "Value is Null - Native error: 30140");
    ExpectError([&] { CompareValueBuffers(text.bytes.data(), nullptr, bftVarchar, bftDate, false, false, -1, false, 0x400); },
                30140, "Value is Null - Native error: 30140");
    // A side that does not convert fails with the cast's error; the other
    // side's temporary buffer is freed all the same.
    const Val date = Dt(737139), soon = Text("soon");
    ExpectError([&] { CompareValueBuffers(soon.bytes.data(), date.bytes.data(), bftVarchar, bftDate, false, false, -1, false, 0x400); },
                30051, "Cannot cast from 'STRING' to 'DATE' - Native error: 30051");
    // big is the text "x" tagged as a CLOB; an 8-bit integer and a CLOB have no common type, so
    // the comparison fails before either side is converted.
    const Val i = I8(1), big = Text("x");
    ExpectError([&] { CompareValueBuffers(i.bytes.data(), big.bytes.data(), bftSignedInt8, bftClob, false, false, -1, false, 0x400); },
                30044, "Cannot compare Incompatible DataTypes: 'SHORTINT' and 'MEMO' - Native error: 30044");
    // The failed cast of "soon" must have freed the date side's converted copy, which this balance
    // shows.
    EXPECT_EQ(MemoryManager().TotalMemAllocated(), before);
}
