// Field values through a MEMORY table's record buffer: every framework
// field type written in its native form and read back, the engine's bytes
// of the values whose forms differ, and buffers sized exactly as the
// fields say (the sanitizer catches a copy past either side).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/components/dataset/VOZFieldDataConvert.h"
#include "engine/components/dataset/VOZFieldReads.h"
#include "engine/foundation/VOZConverts.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/VOZLocalEngine.h"
#include "engine/storage/core/VOZRecordBuffer.h"
#include "platform/db/FieldTypes.h"
#include "tests/support/ScopedValue.h"

using namespace voz;

namespace {

struct Column {
    const char* Name;
    TVOZAdvancedFieldType Type;
    int32_t Size;           // the column's declared size
    int32_t FieldSize;      // the framework field's size
    std::vector<uint8_t> Native;  // a value in the field's native form
};

template <class T>
std::vector<uint8_t> Bytes(T v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

std::vector<uint8_t> Text(const std::string& s, size_t size) {
    std::vector<uint8_t> b(size, 0);
    std::memcpy(b.data(), s.data(), s.size());
    return b;
}

std::vector<uint8_t> Wide(const std::u16string& s, size_t units) {
    std::vector<uint8_t> b(units * 2, 0);
    std::memcpy(b.data(), s.data(), s.size() * 2);
    return b;
}

// 2024-03-20 12:34:56.789 as the framework's date-time milliseconds.
const int32_t kDay = DateToVOZDate(rtl::EncodeDate(2024, 3, 20));
const int32_t kTime = ((12 * 60 + 34) * 60 + 56) * 1000 + 789;

std::vector<Column> Columns() {
    db::TSQLTimeStamp ts{2024, 3, 20, 12, 34, 56, 789};
    return {
        {"SHORTINT", aftShortint, 0, 0, Bytes<int16_t>(-5)},
        {"SMALLINT", aftSmallint, 0, 0, Bytes<int16_t>(-30000)},
        {"INTEGER", aftInteger, 0, 0, Bytes<int32_t>(-2000000000)},
        {"BYTE", aftByte, 0, 0, Bytes<uint16_t>(250)},
        {"WORD", aftWord, 0, 0, Bytes<uint16_t>(65000)},
        {"AUTOINCSHORTINT", aftAutoIncShortint, 0, 0, Bytes<int32_t>(-7)},
        {"LARGEINT", aftLargeint, 0, 0, Bytes<int64_t>(-(int64_t(1) << 40))},
        {"CARDINAL", aftCardinal, 0, 0, Bytes<int64_t>(4000000000LL)},
        {"SINGLE", aftSingle, 0, 0, Bytes<double>(1.5)},
        {"DOUBLE", aftDouble, 0, 0, Bytes<double>(-2.25e300)},
        {"EXTENDED", aftExtended, 0, 0, Bytes<double>(3.125)},
        {"CURRENCY", aftCurrency, 0, 0, Bytes<double>(12.34)},
        {"LOGICAL", aftBoolean, 0, 0, Bytes<int16_t>(-1)},
        {"DATE", aftDate, 0, 0, Bytes<int32_t>(kDay)},
        {"TIME", aftTime, 0, 0, Bytes<int32_t>(kTime)},
        {"DATETIME", aftDateTime, 0, 0, Bytes<double>(double(kDay) * 86400000.0 + kTime)},
        {"TIMESTAMP", aftTimeStamp, 0, 0, Bytes(ts)},
        {"STRING", aftString, 10, 10, Text("abc'def", 11)},
        {"WIDESTRING", aftWideString, 5, 5, Wide(u"\u0633\u0644\u0627\u0645", 6)},
        {"BYTES", aftBytes, 4, 4, {1, 2, 0xFE, 0xFF}},
        {"VARBYTES", aftVarBytes, 4, 3, {3, 0, 9, 8, 7}},
        {"AUTOINC", aftAutoInc, 0, 0, Bytes<int32_t>(-123456)},
        {"AUTOINCSMALLINT", aftAutoIncSmallint, 0, 0, Bytes<int32_t>(-1234)},
        {"AUTOINCINTEGER", aftAutoIncInteger, 0, 0, Bytes<int32_t>(2000000001)},
        {"AUTOINCLARGEINT", aftAutoIncLargeint, 0, 0, Bytes<int64_t>(-(int64_t(1) << 50))},
    };
}

class FieldDataConvert : public ::testing::Test {
protected:
    void SetUp() override {
        Session.SetDatabaseName("MEMORY");
        Session.SetConnected(true);
        TVOZFieldDefs fields;
        TVOZIndexDefs indexes;
        TVOZConstraintDefs constraints;
        for (const Column& c : Columns()) {
            TVOZFieldDef* d = fields.AddCreated();
            d->SetName(c.Name);
            d->SetFieldDefDataType(c.Type, c.Size);
            d->RecalcInternalSizes();
        }
        Cursor.SetSession(&Session);
        Cursor.SetTableName("FIELD_DATA_CONVERT");
        Cursor.CreateTable(fields, indexes, constraints, true);
        Cursor.OpenTableByFieldDefs(nullptr, nullptr, nullptr);
        Cursor.InternalInitFieldDefs();
        Record = Cursor.AllocateRecordBuffer();
        Cursor.InternalInitRecord(Record, false);
    }
    void TearDown() override {
        Cursor.FreeRecordBuffer(Record);
        Cursor.DeleteTable();
        Cursor.CloseTable();
    }
    std::unique_ptr<db::TField> Field(const Column& c) {
        return db::CreateField(VOZAdvFieldTypeToFieldType(c.Type), c.FieldSize);
    }
    const uint8_t* EngineBytes(int32_t FieldNo) const {
        return Record + Cursor.FieldDefs()->GetDef(FieldNo)->MemoryOffset();
    }

    TVOZLocalSession Session;
    TVOZLocalCursor Cursor;
    uint8_t* Record = nullptr;
};

TEST_F(FieldDataConvert, EveryTypeComesBackAsWrittenThroughBuffersOfItsExactSize) {
    const std::vector<Column> columns = Columns();
    for (int32_t i = 0; i < static_cast<int32_t>(columns.size()); ++i) {
        SCOPED_TRACE(columns[i].Name);
        auto field = Field(columns[i]);
        ASSERT_EQ(static_cast<size_t>(field->DataSize()), columns[i].Native.size());
        auto in = std::make_unique<uint8_t[]>(columns[i].Native.size());
        std::memcpy(in.get(), columns[i].Native.data(), columns[i].Native.size());
        WriteFieldData(Cursor, i, *field, in.get(), Record);
        auto out = std::make_unique<uint8_t[]>(columns[i].Native.size());
        ASSERT_TRUE(ReadFieldData(Cursor, i, *field, out.get(), Record));
        EXPECT_EQ(std::vector<uint8_t>(out.get(), out.get() + columns[i].Native.size()), columns[i].Native);

        WriteFieldData(Cursor, i, *field, nullptr, Record);
        EXPECT_FALSE(ReadFieldData(Cursor, i, *field, out.get(), Record)) << "NULL";
        EXPECT_FALSE(ReadFieldData(Cursor, i, *field, nullptr, Record));
    }
}

TEST_F(FieldDataConvert, TheEngineHoldsItsOwnFormsOfNarrowSignedAndDateTimeValues) {
    const std::vector<Column> columns = Columns();
    auto write = [&](int32_t i) {
        auto field = Field(columns[i]);
        WriteFieldData(Cursor, i, *field, columns[i].Native.data(), Record);
    };
    write(0);  // SHORTINT -5
    EXPECT_EQ(EngineBytes(0)[0], 0xFB);
    write(5);  // AUTOINCSHORTINT -7: one byte, read back sign-extended to Int32
    EXPECT_EQ(EngineBytes(5)[0], 0xF9);
    write(15);  // DATETIME: day number, then milliseconds
    int32_t day, time;
    std::memcpy(&day, EngineBytes(15), 4);
    std::memcpy(&time, EngineBytes(15) + 4, 4);
    EXPECT_EQ(day, kDay);
    EXPECT_EQ(time, kTime);
    write(16);  // TIMESTAMP: the same pair
    std::memcpy(&day, EngineBytes(16), 4);
    std::memcpy(&time, EngineBytes(16) + 4, 4);
    EXPECT_EQ(day, kDay);
    EXPECT_EQ(time, kTime);
    // The framework's own reading of the date-time is the moment written.
    EXPECT_DOUBLE_EQ(VOZDateTimeToDateTime({day, time}),
                     rtl::EncodeDate(2024, 3, 20) + rtl::EncodeTime(12, 34, 56, 789));
}

TEST_F(FieldDataConvert, DateTimesBeforeTheFrameworksDayZeroAndAtTheEdgeOfMidnight) {
    struct Case {
        double NativeMs;
        int32_t Day, Time;
    };
    const Case cases[] = {
        {1.0 * 86400000.0, 1, 0},                      // 0001-01-01 00:00
        {double(kDay) * 86400000.0 + 86399999.0, kDay, 86399999},
        {693000.0 * 86400000.0 + 3600000.0, 693000, 3600000},  // before 1899-12-30
        {double(kDay) * 86400000.0 + 86399999.6, kDay + 1, 0},  // rounds to the next midnight
    };
    db::TDateTimeField field;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.NativeMs);
        uint8_t engine[8];
        DateTimeConvert(db::ftDateTime, &c.NativeMs, false, engine, 8);
        int32_t day, time;
        std::memcpy(&day, engine, 4);
        std::memcpy(&time, engine + 4, 4);
        EXPECT_EQ(day, c.Day);
        EXPECT_EQ(time, c.Time);
        double back;
        DateTimeConvert(db::ftDateTime, engine, true, &back, 8);
        EXPECT_EQ(back, double(c.Day) * 86400000.0 + c.Time);
    }
}

TEST_F(FieldDataConvert, AWholeNumberReadIntoAFieldOfAnotherWidthKeepsItsSignAndNulls) {
    // Framework fields out of step with their columns: a wider field gets
    // the value sign-extended, never the column's bytes and what follows.
    struct Case {
        int32_t Column;
        db::TFieldType WrittenAs, ReadAs;
        int64_t Value;
    };
    const Case cases[] = {
        {1, db::ftSmallint, db::ftInteger, -30000},       // SMALLINT
        {1, db::ftSmallint, db::ftLargeint, -2},
        {2, db::ftInteger, db::ftLargeint, -2000000000},  // INTEGER
        {22, db::ftSmallint, db::ftInteger, -1234},       // AUTOINCSMALLINT
        {23, db::ftInteger, db::ftLargeint, -7},          // AUTOINCINTEGER
    };
    const std::vector<Column> columns = Columns();
    for (const Case& c : cases) {
        SCOPED_TRACE(columns[c.Column].Name);
        auto written = db::CreateField(c.WrittenAs, 0);
        auto read = db::CreateField(c.ReadAs, 0);
        // The bytes after the column's own are not zero: a read that took
        // the wider field's width from the record would show them.
        std::memset(Record + Cursor.FieldDefs()->GetDef(0)->MemoryOffset(), 0x5A,
                    static_cast<size_t>(Cursor.BookmarkOffset() - Cursor.FieldDefs()->GetDef(0)->MemoryOffset()));
        std::vector<uint8_t> in(static_cast<size_t>(written->DataSize()));
        std::memcpy(in.data(), &c.Value, in.size());
        WriteFieldData(Cursor, c.Column, *written, in.data(), Record);
        std::vector<uint8_t> out(static_cast<size_t>(read->DataSize()), 0xAA);
        ASSERT_TRUE(ReadFieldData(Cursor, c.Column, *read, out.data(), Record));
        int64_t back = 0;
        std::memcpy(&back, out.data(), out.size());
        if (out.size() < sizeof back && back >> (8 * out.size() - 1) & 1)
            back |= ~int64_t(0) << (8 * out.size());
        EXPECT_EQ(back, c.Value);
        WriteFieldData(Cursor, c.Column, *written, nullptr, Record);
        EXPECT_FALSE(ReadFieldData(Cursor, c.Column, *read, out.data(), Record)) << "NULL";
    }
}

TEST_F(FieldDataConvert, ATextReadsAsItsColumnHoldsItWithTheRestOfTheFieldCleared) {
    // STRING(10) read through fields of its own width and wider, over
    // stale bytes in the field's buffer; a NULL reads as blank only where
    // the engine is told so.
    const int32_t column = 17;
    for (const int32_t width : {10, 20}) {
        SCOPED_TRACE(width);
        auto field = db::CreateField(db::ftString, width);
        const size_t size = static_cast<size_t>(field->DataSize());
        std::vector<uint8_t> in(size, 0);
        std::memcpy(in.data(), "abc", 3);
        WriteFieldData(Cursor, column, *field, in.data(), Record);
        std::vector<uint8_t> out(size, 0xAA);
        ASSERT_TRUE(ReadFieldData(Cursor, column, *field, out.data(), Record));
        EXPECT_EQ(out, in);

        WriteFieldData(Cursor, column, *field, nullptr, Record);
        std::fill(out.begin(), out.end(), 0xAA);
        EXPECT_FALSE(ReadFieldData(Cursor, column, *field, out.data(), Record));
        EXPECT_EQ(out, std::vector<uint8_t>(size, 0xAA)) << "a NULL leaves the field's buffer alone";
        voztest::ScopedValue<bool> blank(NullStringAsBlankString, true);
        ASSERT_TRUE(ReadFieldData(Cursor, column, *field, out.data(), Record));
        EXPECT_EQ(out, std::vector<uint8_t>(size, 0)) << "blank: zero bytes, not what the record kept under the NULL";
    }
}

TEST_F(FieldDataConvert, ATextLongerThanItsColumnStaysTerminated) {
    // A framework field wider than the column (a definition out of step).
    auto field = db::CreateField(db::ftString, 20);
    std::vector<uint8_t> in(21, 'x');
    in[20] = 0;
    WriteFieldData(Cursor, 17, *field, in.data(), Record);  // STRING(10)
    std::vector<uint8_t> out(21, 0xAA);
    ASSERT_TRUE(ReadFieldData(Cursor, 17, *field, out.data(), Record));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data())), std::string(10, 'x'));
}

TEST_F(FieldDataConvert, TextsThroughAFieldWiderThanTheColumnComeBackCutAtTheColumn) {
    // Narrow and wide texts shorter than, as long as and longer than their
    // column, each from a framework field twice the column's width: what
    // fits comes back whole, the rest cut at the column and terminated.
    struct Case {
        int32_t FieldNo;
        db::TFieldType Type;
        int32_t ColumnUnits;
    };
    for (const Case& c : {Case{17, db::ftString, 10}, Case{18, db::ftWideString, 5}}) {
        const size_t unit = c.Type == db::ftWideString ? 2 : 1;
        auto field = db::CreateField(c.Type, c.ColumnUnits * 2);
        for (const int32_t length : {0, 1, c.ColumnUnits - 1, c.ColumnUnits, c.ColumnUnits + 1, c.ColumnUnits * 2}) {
            SCOPED_TRACE(testing::Message() << "field " << c.FieldNo << ", length " << length);
            std::vector<uint8_t> in(static_cast<size_t>(field->DataSize()), 0);
            for (int32_t i = 0; i < length; ++i) in[static_cast<size_t>(i) * unit] = static_cast<uint8_t>('a' + i);
            Cursor.InternalInitRecord(Record, false);
            WriteFieldData(Cursor, c.FieldNo, *field, in.data(), Record);
            std::vector<uint8_t> out(static_cast<size_t>(field->DataSize()), 0xAA);
            const bool stored = ReadFieldData(Cursor, c.FieldNo, *field, out.data(), Record);
            // An empty text is stored as no value.
            ASSERT_EQ(stored, length > 0);
            if (!stored) continue;
            const int32_t kept = std::min(length, c.ColumnUnits);
            for (int32_t i = 0; i < kept; ++i) EXPECT_EQ(out[static_cast<size_t>(i) * unit], 'a' + i) << i;
            for (size_t i = static_cast<size_t>(kept) * unit; i < unit * static_cast<size_t>(kept + 1); ++i)
                EXPECT_EQ(out[i], 0) << "no end after " << kept << " units";
        }
    }
}

}  // namespace

// A data set's reads keep each field's place in the record; a place is taken
// again only for the cursor's lists it was found in and a field of the type
// and size it was found for. Each read below changes one of them after a
// place was kept, and expects what a read without kept places gives.
TEST_F(FieldDataConvert, KeptPlacesFollowTheCursorsListsAndTheFieldsTypeAndSize) {
    const std::vector<Column> columns = Columns();
    for (int32_t i : {2, 23}) WriteFieldData(Cursor, i, *Field(columns[i]), columns[i].Native.data(), Record);
    TVOZFieldReads reads;
    db::TIntegerField integer;
    db::TLargeintField large;
    db::TSmallintField small;
    int32_t i32 = 0;
    ASSERT_TRUE(reads.Read(Cursor, 2, integer, &i32, Record));
    EXPECT_EQ(i32, -2000000000) << "INTEGER";
    ASSERT_TRUE(reads.Read(Cursor, 2, integer, &i32, Record));
    EXPECT_EQ(i32, -2000000000) << "INTEGER, through its kept place";

    // Another field on that number: a wider one is sign-extended, a
    // narrower one gets its own two bytes (the sanitizer stops a copy of
    // four into them).
    int64_t i64 = 0;
    ASSERT_TRUE(reads.Read(Cursor, 2, large, &i64, Record));
    EXPECT_EQ(i64, -2000000000);
    auto narrow = std::make_unique<uint8_t[]>(2);
    ASSERT_TRUE(reads.Read(Cursor, 2, small, narrow.get(), Record));
    uint8_t expected[2];
    ASSERT_TRUE(ReadFieldData(Cursor, 2, small, expected, Record));
    EXPECT_EQ(std::memcmp(narrow.get(), expected, 2), 0);
    ASSERT_TRUE(reads.Read(Cursor, 2, integer, &i32, Record));
    EXPECT_EQ(i32, -2000000000);

    // The cursor's visible fields change under the kept places: number 2
    // is AUTOINCINTEGER's column now.
    Cursor.ApplyProjection({"SHORTINT", "SMALLINT", "AUTOINCINTEGER"}, {"", "", ""});
    ASSERT_TRUE(reads.Read(Cursor, 2, integer, &i32, Record));
    EXPECT_EQ(i32, 2000000001) << "AUTOINCINTEGER";
    WriteFieldData(Cursor, 2, integer, nullptr, Record);
    EXPECT_FALSE(reads.Read(Cursor, 2, integer, &i32, Record)) << "NULL, through the new place";
    // A number past the visible fields raises as the cursor's read does.
    EXPECT_ANY_THROW(reads.Read(Cursor, 3, integer, &i32, Record));
}

// Writes through kept places leave every record byte as a write without
// them does: each column's value, NULL, an empty text and a text that does
// not end inside its column, then the same after the cursor's visible
// fields change under the places, and through a field of another width on
// a kept number.
TEST_F(FieldDataConvert, WritesThroughKeptPlacesLeaveTheRecordAsTheLongWayDoes) {
    const std::vector<Column> columns = Columns();
    uint8_t* expected = Cursor.AllocateRecordBuffer();
    const auto size = static_cast<size_t>(Cursor.RecordBufferSize());
    TVOZFieldReads places;
    const auto writeBoth = [&](int32_t FieldNo, const db::TField& Field, const void* Buffer) {
        WriteFieldData(Cursor, FieldNo, Field, Buffer, expected);
        places.Write(Cursor, FieldNo, Field, Buffer, Record);
        EXPECT_EQ(std::memcmp(Record, expected, size), 0) << "field " << FieldNo;
    };
    const auto bothStart = [&] {
        Cursor.InternalInitRecord(Record, false);
        Cursor.InternalInitRecord(expected, false);
    };
    bothStart();
    for (int round = 0; round < 2; ++round)  // the places found, then kept
        for (size_t i = 0; i < columns.size(); ++i) {
            SCOPED_TRACE(columns[i].Name);
            auto field = Field(columns[i]);
            std::vector<uint8_t> in(columns[i].Native);
            in.resize(std::max(in.size(), static_cast<size_t>(field->DataSize())), 0);
            writeBoth(static_cast<int32_t>(i), *field, in.data());
            writeBoth(static_cast<int32_t>(i), *field, nullptr);
            writeBoth(static_cast<int32_t>(i), *field, in.data());
        }
    // STRING(10): empty, as long as the column, longer (cut), from fields
    // of its width and wider.
    for (const int32_t width : {10, 20}) {
        auto field = db::CreateField(db::ftString, width);
        for (const size_t length : {size_t(0), size_t(10), size_t(width)}) {
            SCOPED_TRACE(testing::Message() << "width " << width << ", length " << length);
            std::vector<uint8_t> in(static_cast<size_t>(field->DataSize()), 0);
            std::fill_n(in.begin(), length, 'x');
            writeBoth(17, *field, in.data());
            writeBoth(17, *field, in.data());
        }
    }

    // Number 2 is AUTOINCINTEGER's column after the projection; then a
    // LARGEINT field writes to it, then the INTEGER field again.
    bothStart();
    db::TIntegerField integer;
    db::TLargeintField large;
    const int32_t i32 = 77;
    const int64_t i64 = -5;
    writeBoth(2, integer, &i32);
    Cursor.ApplyProjection({"SHORTINT", "SMALLINT", "AUTOINCINTEGER"}, {"", "", ""});
    writeBoth(2, integer, &i32);
    int32_t back = 0;
    ASSERT_TRUE(ReadFieldData(Cursor, 2, integer, &back, Record));
    EXPECT_EQ(back, 77);
    writeBoth(2, large, &i64);
    writeBoth(2, integer, &i32);
    // A number past the visible fields raises as the long way does.
    EXPECT_ANY_THROW(places.Write(Cursor, 3, integer, &i32, Record));
    Cursor.FreeRecordBuffer(expected);
}

// A text read as characters through a kept place gives what the native
// read leaves in the field's buffer up to its first zero: a short text, one
// as long as the column (no end inside it), an empty one and NULL, through
// a field of the column's width and a wider one. A place is taken only once
// a read found it, for the cursor's lists it was found in and a field of
// its size: otherwise the characters are read the long way.
TEST_F(FieldDataConvert, TextsReadAsCharactersAreWhatTheNativeReadHolds) {
    constexpr int32_t kString = 17;  // STRING(10)
    const auto nativeText = [&](const db::TField& Field) {
        std::vector<char> out(static_cast<size_t>(Field.DataSize()) + 1, 0);
        return ReadFieldData(Cursor, kString, Field, out.data(), Record) ? std::string(out.data()) : std::string();
    };
    for (const int32_t width : {10, 20}) {
        auto field = db::CreateField(db::ftString, width);
        TVOZFieldReads reads;
        std::string_view text = "left over";
        EXPECT_FALSE(reads.ReadText(Cursor, kString, *field, Record, text)) << "no place found yet";
        std::vector<uint8_t> native(static_cast<size_t>(field->DataSize()), 0);
        reads.Read(Cursor, kString, *field, native.data(), Record);
        for (const char* value : std::initializer_list<const char*>{"abc'def", "0123456789", "", nullptr}) {
            SCOPED_TRACE(testing::Message() << "width " << width << ", " << (value ? value : "NULL"));
            std::vector<uint8_t> in(static_cast<size_t>(field->DataSize()), 0);
            if (value) std::memcpy(in.data(), value, std::strlen(value));
            WriteFieldData(Cursor, kString, *field, value ? in.data() : nullptr, Record);
            ASSERT_TRUE(reads.ReadText(Cursor, kString, *field, Record, text));
            EXPECT_EQ(text, nativeText(*field));
            EXPECT_EQ(text, value ? value : "");
        }
        // A field of another size on the place is read the long way.
        auto narrow = db::CreateField(db::ftString, 4);
        EXPECT_FALSE(reads.ReadText(Cursor, kString, *narrow, Record, text));
        if (width != 20) continue;
        // The cursor's lists change under the place: no read until one is
        // found in the new lists, where number 0 is the text's column.
        const std::vector<uint8_t> in = Text("xyz", native.size());
        WriteFieldData(Cursor, kString, *field, in.data(), Record);
        Cursor.ApplyProjection({"STRING"}, {""});
        EXPECT_FALSE(reads.ReadText(Cursor, 0, *field, Record, text));
        reads.Read(Cursor, 0, *field, native.data(), Record);
        ASSERT_TRUE(reads.ReadText(Cursor, 0, *field, Record, text));
        EXPECT_EQ(text, "xyz");
    }
}
