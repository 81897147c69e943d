/*
 * Checks the engine's field-type tables and conversions, the memory size of each base type,
 * copying a value into freshly allocated memory, and the day-number and millisecond forms of dates
 * and times. The SQLFieldTypes table feeds the lookups between base, advanced and library field
 * types, and every type predicate is checked against a flag string per advanced type. Each size
 * and conversion is traced with worked numbers, including lengths and dates that overflow 32 bits.
 * The only shared state is the memory manager's running total, which must end where it started.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/foundation/VOZConverts.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using namespace db;
using voz_test::Raised;

TEST(SQLFieldTypes, RowsThatDecideTheLookups) {
    // Fixing the count pins the indexes used next; a row inserted in the middle shifts them and
    // fails here first.
    ASSERT_EQ(SQLFieldTypes.size(), 62u);
    EXPECT_EQ(SQLFieldTypes[0].SqlName, "CHAR");
    EXPECT_EQ(SQLFieldTypes[33].FieldType, ftBCD);  // row 34
    EXPECT_EQ(SQLFieldTypes[61].SqlName, "GUID");
    EXPECT_EQ(SQLFieldTypes[61].BaseFieldType, bftChar);
    // Every row's advanced type maps to a base type of the same kind.
    for (const auto& row : SQLFieldTypes) {
        SCOPED_TRACE(std::string(row.SqlName));
        EXPECT_EQ(IsBLOBFieldType(row.AdvancedFieldType), IsBLOBFieldType(row.BaseFieldType));
        EXPECT_EQ(IsWideStringFieldType(row.AdvancedFieldType), IsWideStringFieldType(row.BaseFieldType));
    }
}

TEST(SQLFieldTypes, ConversionsTakeTheFirstMatchingRow) {
    const std::pair<TVOZBaseFieldType, TVOZAdvancedFieldType> b2a[] = {
        {bftSignedInt32, aftInteger}, {bftDateTime, aftDateTime}, {bftChar, aftChar},
        {bftClob, aftMemo},           {bftBlob, aftBlob},         {bftUnsignedInt32, aftCardinal},
        {bftBFile, aftUnknown},       {bftUnknown, aftUnknown},
    };
    // A base type with no advanced counterpart, such as bftBFile, comes back as aftUnknown rather
    // than raising.
    for (auto [b, a] : b2a) EXPECT_EQ(BaseFieldTypeToAdvancedFieldType(b), a) << int(b);

    const std::pair<TVOZAdvancedFieldType, TVOZBaseFieldType> a2b[] = {
        {aftAutoInc, bftSignedInt32}, {aftTimeStamp, bftDateTime}, {aftGuid, bftChar},
        {aftGraphic, bftBlob},        {aftUnknown, bftUnknown},    {aftWideMemo, bftWideClob},
    };
    for (auto [a, b] : a2b) EXPECT_EQ(AdvancedFieldTypeToBaseFieldType(a), b) << int(a);

    const std::pair<TFieldType, TVOZAdvancedFieldType> f2a[] = {
        {ftBCD, aftDouble},       {ftLargeint, aftLargeint}, {ftWord, aftWord},
        {ftAutoInc, aftAutoInc},  {ftSmallint, aftSmallint}, {ftOraClob, aftBlob},
        {ftGuid, aftGuid},        {ftFixedChar, aftChar},
    };
    for (auto [f, a] : f2a) EXPECT_EQ(FieldTypeToVOZAdvFieldType(f), a) << int(f);
    // Unlike the lookups above, a library field type with no advanced counterpart raises an engine
    // error instead of returning aftUnknown.
    auto e = Raised([] { FieldTypeToVOZAdvFieldType(ftFMTBcd); });
    EXPECT_EQ(e.NativeError, 30289);
    EXPECT_STREQ(e.what(), "Unknown DataType: '37' - Native error: 30289");

    // The reverse mapping is not the inverse: ftBCD goes to aftDouble but aftDouble comes back as
    // ftFloat, and aftCardinal widens to ftLargeint.
    EXPECT_EQ(VOZAdvFieldTypeToFieldType(aftDouble), ftFloat);
    EXPECT_EQ(VOZAdvFieldTypeToFieldType(aftCardinal), ftLargeint);
    EXPECT_EQ(VOZAdvFieldTypeToFieldType(aftUnknown), ftUnknown);
    EXPECT_EQ(AftToStr(aftDouble), "FLOAT");
    EXPECT_EQ(AftToStr(aftUnknown), "Unknown");
    EXPECT_EQ(BftToStr(bftVarchar), "STRING");
    EXPECT_EQ(BftToStr(bftBFile), "Unknown");
    EXPECT_EQ(BftToStr(bftSignedInt32), "INTEGER");
}

TEST(SQLFieldTypes, Predicates) {
    // One row per advanced type: BLOB, string, wide, bytes, autoinc, numeric,
    // date-time, sizeable, convertible.
    struct Row {
        TVOZAdvancedFieldType t;
        // The positions follow the order of the got array below: BLOB, string, wide, bytes,
        // autoinc, numeric, date-time, sizeable, convertible.
        const char* flags;  // 9 characters, 'x' = true
    };
    const Row rows[] = {
        {aftUnknown, "........."},          {aftChar, ".x.....xx"},
        {aftString, ".x.....xx"},           {aftWideChar, ".xx....xx"},
        {aftWideString, ".xx....xx"},       {aftShortint, ".....x..x"},
        {aftSmallint, ".....x..x"},         {aftInteger, ".....x..x"},
        {aftLargeint, ".....x..x"},         {aftByte, ".....x..x"},
        {aftWord, ".....x..x"},             {aftCardinal, ".....x..x"},
        {aftAutoInc, "....xx..x"},          {aftAutoIncShortint, "....xx..x"},
        {aftAutoIncSmallint, "....xx..x"},  {aftAutoIncInteger, "....xx..x"},
        {aftAutoIncLargeint, "....xx..x"},  {aftAutoIncByte, "....xx..x"},
        {aftAutoIncWord, "....xx..x"},      {aftAutoIncCardinal, "....xx..x"},
        {aftSingle, ".....x..x"},           {aftDouble, ".....x..x"},
        {aftExtended, ".....x..x"},         {aftBoolean, "........x"},
        {aftCurrency, ".....x..x"},         {aftDate, "......x.x"},
        {aftTime, "......x.x"},             {aftDateTime, "......x.x"},
        {aftTimeStamp, "......x.x"},        {aftBytes, "...x...x."},
        {aftVarBytes, "...x...x."},         {aftBlob, "x........"},
        {aftGraphic, "x........"},          {aftMemo, "x.......x"},
        {aftFormattedMemo, "x.......x"},    {aftWideMemo, "x.......x"},
        {aftGuid, ".x......."},
    };
    // Together with the index check below, the rows must list every advanced type in enum order,
    // so a new enum value fails here until it gets a row.
    ASSERT_EQ(std::size(rows), size_t(VOZAdvancedFieldTypeCount));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto t = rows[i].t;
        SCOPED_TRACE(AftToStr(t) + " #" + std::to_string(i));
        ASSERT_EQ(size_t(t), i);
        const bool got[9] = {IsBLOBFieldType(t),   IsStringFieldType(t),   IsWideStringFieldType(t),
                             IsBytesFieldType(t),  IsAutoincFieldType(t),  IsNumericFieldType(t),
                             IsDateTimeFieldType(t), IsSizebleFieldType(t), IsConvertableFieldType(t)};
        for (int k = 0; k < 9; ++k) EXPECT_EQ(got[k], rows[i].flags[k] == 'x') << "predicate " << k;
    }
    // The predicates also take base types; these spot checks cover the base-type overloads.
    EXPECT_TRUE(IsNumericFieldType(bftCurrency));
    EXPECT_FALSE(IsNumericFieldType(bftLogical));
    EXPECT_TRUE(IsStringFieldType(bftWideVarchar));
    EXPECT_FALSE(IsStringFieldType(bftClob));
    EXPECT_TRUE(IsDateTimeFieldType(bftTime));
    EXPECT_TRUE(IsBLOBFieldType(bftWideClob));
}

TEST(GetDataSizeInMemory, EveryBaseType) {
    const int32_t L = 10;
    // Indexed by base-type ordinal, with -1 for the types that raise. With L = 10, narrow text and
    // bytes take L + 1 = 11 and wide text (L + 1) * 2 = 22; fixed types ignore L.
    const int32_t sizes[VOZBaseFieldTypeCount] = {
        -1, L + 1, (L + 1) * 2, L + 1, (L + 1) * 2, 1, 2, 4, 8, 1, 2, 4, 4,
        8,  10,    4,           4,     8,           10, 10, 10, 2, 8, L + 1, L + 1, -1,
    };
    for (int t = 0; t < VOZBaseFieldTypeCount; ++t) {
        SCOPED_TRACE(t);
        const auto bft = static_cast<TVOZBaseFieldType>(t);
        if (sizes[t] < 0) {
            auto e = Raised([&] { GetDataSizeInMemory(bft, L); });
            EXPECT_EQ(e.NativeError, 30050);
            EXPECT_STREQ(e.what(), "Unknown DataType: 'Unknown' - Native error: 30050");
        } else {
            EXPECT_EQ(GetDataSizeInMemory(bft, L), sizes[t]);
        }
    }
    EXPECT_EQ(GetDataSizeInMemory(bftWideVarchar, 10), 22);
    // Bytes, like narrow text, take one byte more than the declared length: 16 gives 17.
    EXPECT_EQ(GetDataSizeInMemory(bftBytes, 16), 17);
}

TEST(GetDataSizeInMemory, DeclaredLengthsAreChecked) {
    // A length read from a table definition must not wrap into a small or
    // negative record size.
    struct Case {
        TVOZBaseFieldType type;
        int32_t length;
        int32_t size;  // 0: overflow, -1: range error
    };
    // Worked limits: bftVarchar at INT32_MAX - 1 needs INT32_MAX bytes, but at INT32_MAX it needs
    // one more and overflows. bftWideVarchar at INT32_MAX / 2 - 1 = 1073741822 needs (1073741822 +
    // 1) * 2 = INT32_MAX - 1, while 1073741823 needs 2^31 and overflows. A negative length on a
    // sized type is a range error, not an overflow.
    const Case cases[] = {
        {bftVarchar, 0, 1},
        {bftVarchar, INT32_MAX - 1, INT32_MAX},
        {bftVarchar, INT32_MAX, 0},
        {bftVarBytes, INT32_MAX, 0},
        {bftWideChar, 0, 2},
        {bftWideVarchar, INT32_MAX / 2 - 1, INT32_MAX - 1},
        {bftWideVarchar, INT32_MAX / 2, 0},
        {bftWideVarchar, INT32_MAX, 0},
        {bftChar, -1, -1},
        {bftWideChar, INT32_MIN, -1},
        {bftSignedInt32, -5, 4},  // the length of a fixed-size type plays no part
        {bftDouble, INT32_MAX, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " / " + std::to_string(c.length));
        // Every real size in the table is positive, so 0 and -1 are free to mark the two
        // exceptions.
        if (c.size == 0)
            EXPECT_THROW(GetDataSizeInMemory(c.type, c.length), rtl::EIntOverflow);
        else if (c.size < 0)
            EXPECT_THROW(GetDataSizeInMemory(c.type, c.length), rtl::ERangeError);
        else
            EXPECT_EQ(GetDataSizeInMemory(c.type, c.length), c.size);
    }
}

TEST(AllocMemAndSetData, CopiesTextsAndFixedValues) {
    auto& mm = MemoryManager();
    // The closing check against this total shows that each FreeAndNillMem returned its block and
    // that the failing calls kept nothing.
    const int64_t before = mm.TotalMemAllocated();
    void* buf = nullptr;
    int32_t size = 0;

    AllocMemAndSetData(bftVarchar, "salam", buf, size);
    // Five characters plus one more for the terminator that STREQ reads.
    EXPECT_EQ(size, 6);
    EXPECT_STREQ(static_cast<const char*>(buf), "salam");
    mm.FreeAndNillMem(buf);

    const char16_t wide[] = u"\u0633\u0644\u0627\u0645";
    AllocMemAndSetData(bftWideChar, wide, buf, size);
    // Four UTF-16 units plus the terminator, 2 bytes each, give 10; the compare covers the
    // terminator too.
    EXPECT_EQ(size, 10);
    EXPECT_EQ(std::memcmp(buf, wide, 10), 0);
    mm.FreeAndNillMem(buf);

    const int64_t big = 0x0102030405060708;
    AllocMemAndSetData(bftSignedInt64, &big, buf, size);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(std::memcmp(buf, &big, 8), 0);
    mm.FreeAndNillMem(buf);

    // A null source raises before anything is kept: buf stays null, so there is nothing to free.
    auto e = Raised([&] { AllocMemAndSetData(bftSignedInt32, nullptr, buf, size); });
    EXPECT_EQ(e.NativeError, 30054);
    EXPECT_STREQ(e.what(), "Cannot copy data into new memory - Native error: 30054");
    EXPECT_EQ(buf, nullptr);
    // A base type with no memory size gives the same 30050 error as GetDataSizeInMemory.
    auto u = Raised([&] { AllocMemAndSetData(bftBFile, &big, buf, size); });
    EXPECT_EQ(u.NativeError, 30050);
    EXPECT_EQ(mm.TotalMemAllocated(), before);
}

// Day numbers count 0001-01-01 as day 1, so TDateTime zero (1899-12-30) is day 693594, and that
// day maps back to 0.0.
TEST(VOZDateTime, EngineDayNumbersAndTimes) {
    const struct {
        uint16_t y, m, d;
        int32_t day;
    } dates[] = {
        {1899, 12, 30, 693594}, {2000, 1, 1, 730120}, {1, 1, 1, 1}, {2019, 3, 21, 737139}, {9999, 12, 31, 3652059},
    };
    for (const auto& c : dates) {
        SCOPED_TRACE(c.day);
        const rtl::TDateTime t = rtl::EncodeDate(c.y, c.m, c.d);
        EXPECT_EQ(DateToVOZDate(t), c.day);
        EXPECT_EQ(VOZDateToDate(c.day), t);
        EXPECT_EQ(c.day, rtl::GregorianToDayNumber(c.y, c.m, c.d));
    }
    EXPECT_EQ(VOZDateToDate(693594), 0.0);
    // Engine times are milliseconds since midnight: 12:00 is 12 * 3600000 = 43200000.
    EXPECT_EQ(TimeToVOZTime(rtl::EncodeTime(12, 0, 0, 0)), 43200000);
    EXPECT_EQ(TimeToVOZTime(rtl::EncodeTime(23, 59, 59, 999)), 86399999);
    EXPECT_EQ(TimeToVOZTime(rtl::EncodeTime(0, 0, 0, 1)), 1);
    EXPECT_EQ(VOZTimeToTime(43200000), 0.5);
    EXPECT_EQ(VOZTimeToTime(0), 0.0);
    // Every millisecond of a day survives the round trip through TDateTime.
    for (int32_t ms = 0; ms < VOZMSecsPerDay; ms += 997)
        ASSERT_EQ(TimeToVOZTime(43545.0 + VOZTimeToTime(ms)), ms) << ms;

    const rtl::TDateTime moment = rtl::EncodeDate(2019, 3, 21) + rtl::EncodeTime(10, 15, 0, 0);
    // 10:15 is 10 * 3600000 + 15 * 60000 = 36900000 ms, stored next to the day number 737139.
    EXPECT_EQ(DateTimeToVOZDateTime(moment), (TVOZDateTime{737139, 36900000}));
    EXPECT_DOUBLE_EQ(VOZDateTimeToDateTime({737139, 36900000}), moment);

    // Three billion days lies outside int32, so the conversion raises instead of wrapping.
    EXPECT_THROW(DateToVOZDate(3e9), rtl::EIntOverflow);
    EXPECT_THROW(DateToVOZDate(-3e9), rtl::EIntOverflow);
}

TEST(VOZDateTime, MomentsBefore1899AndNearMidnight) {
    // Before 1899-12-30 a TDateTime counts its time away from zero: -1.25 is
    // 1899-12-29 06:00. The engine time is the time of day all the same, so
    // the moments of one day keep their order and a date-time built from a
    // day and a time reads back as that day and time.
    const double almostMidnight = 1.0 - 0.4 / VOZMSecsPerDay;  // 0.4 ms before
    const struct {
        rtl::TDateTime t;
        TVOZDateTime x;
        rtl::TDateTime back;
    } cases[] = {
        {-1.25, {693593, 21600000}, -1.25},
        {-1.125, {693593, 10800000}, -1.125},
        {-0.75, {693594, 64800000}, 0.75},  // 1899-12-30 18:00, either way round
        {-693593.5, {1, 43200000}, -693593.5},  // 0001-01-01 12:00
        {43545.0 + almostMidnight, {737140, 0}, 43546.0},
        {-2.0 - almostMidnight, {693593, 0}, -1.0},
        {43545.5, {737139, 43200000}, 43545.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(DateTimeToVOZDateTime(c.t), c.x);
        EXPECT_EQ(VOZDateTimeToDateTime(c.x), c.back);
        EXPECT_EQ(TimeToVOZTime(c.t), c.x.Time);
        uint16_t h, m, sec, ms;
        rtl::DecodeTime(c.t, h, m, sec, ms);
        // Only the two near-midnight cases have a zero time, and their milliseconds went into the
        // day, so they are left out of the DecodeTime comparison.
        if (c.x.Time != 0) {
            EXPECT_EQ(h * 3600000 + m * 60000 + sec * 1000 + ms, c.x.Time);
        }
    }
    // -1.125 (03:00) is the larger double yet the earlier time of day, which shows that times are
    // ordered by the time of day and not by the raw value.
    EXPECT_LT(DateTimeToVOZDateTime(-1.125).Time, DateTimeToVOZDateTime(-1.25).Time);
    EXPECT_EQ(TimeToVOZTime(-0.25), 21600000);
    EXPECT_EQ(TimeToVOZTime(almostMidnight), 0);
    // With the delta added, this date lands at day INT32_MAX plus a time that rounds up, so the
    // carried day goes past int32 and raises.
    EXPECT_THROW(DateTimeToVOZDateTime(2147483647.0 - VOZDateDelta + almostMidnight), rtl::EIntOverflow);
}
