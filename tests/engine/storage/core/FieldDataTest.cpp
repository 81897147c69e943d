// One field value between a memory-form record and the components'
// representation.
#include <gtest/gtest.h>

#include "tests/support/ScopedValue.h"

#include <cstring>
#include <vector>

#include "engine/storage/VOZBaseEngine.h"
#include "tests/engine/storage/core/FieldDefsFixture.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::AddFields;
using voz_test::ExpectError;

namespace {

using Bytes = std::vector<uint8_t>;

class FieldDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Eight fields of mixed widths. The declared sizes 4 and 3 give room for four narrow and
        // three wide characters.
        AddFields(Defs, {{"Tiny", aftShortint}, {"Big", aftCardinal}, {"Ratio", aftSingle}, {"Exact", aftExtended},
                         {"Name", aftString, 4}, {"WName", aftWideString, 3}, {"Doc", aftMemo}, {"Count", aftInteger}});
        // The record is sized by the definitions and zero-filled, so every field starts with zero
        // bytes.
        Record.assign(static_cast<size_t>(Defs.GetMemoryRecordBufferSize()), 0);
    }
    // Returns the start of a field's bytes at its MemoryOffset, which lets the tests inspect raw
    // storage.
    const uint8_t* At(int32_t FieldNo) const { return Record.data() + Defs.GetDef(FieldNo)->MemoryOffset(); }

    TVOZFieldDefs Defs;
    Bytes Record;
};

TEST_F(FieldDataTest, NarrowAndWideTypesTravelInTheComponentsForm) {
    const int16_t tiny = -5;
    // A Shortint takes its value as int16_t but stores one byte, so -5 is stored in two's
    // complement as 0xFB.
    SetFieldData(0, Defs, &tiny, Record.data());
    EXPECT_EQ(At(0)[0], 0xFB) << "one stored byte";
    int16_t tinyBack = 0;
    ASSERT_TRUE(GetFieldData(0, Defs, &tinyBack, Record.data()));
    EXPECT_EQ(tinyBack, -5) << "sign-extended to 16 bits";

    const int64_t big = 0xFFFFFFF0LL;  // above the largest signed 32-bit number
    // A Cardinal travels as int64_t and is stored in 4 bytes. Read back, 0xFFFFFFF0 is the
    // positive 4294967280, not a negative number.
    SetFieldData(1, Defs, &big, Record.data());
    EXPECT_EQ(Bytes(At(1), At(1) + 4), (Bytes{0xF0, 0xFF, 0xFF, 0xFF}));
    int64_t bigBack = -1;
    ASSERT_TRUE(GetFieldData(1, Defs, &bigBack, Record.data()));
    EXPECT_EQ(bigBack, 4294967280LL);

    const double ratio = 0.1;
    SetFieldData(2, Defs, &ratio, Record.data());
    float stored;
    std::memcpy(&stored, At(2), 4);
    // A Single is passed as a double and stored as a 4-byte float, so 0.1 reads back as the float
    // nearest to 0.1.
    EXPECT_EQ(stored, 0.1f) << "rounded to 4 bytes";
    double ratioBack = 0;
    ASSERT_TRUE(GetFieldData(2, Defs, &ratioBack, Record.data()));
    EXPECT_EQ(ratioBack, static_cast<double>(0.1f));

    const double exact = -2.5;
    SetFieldData(3, Defs, &exact, Record.data());
    // -2.5 is -1.01b × 2^1: the significand is 0xA000000000000000, and the top word is the sign
    // bit plus 0x4000, giving 0xC000.
    EXPECT_EQ(Bytes(At(3), At(3) + 10), (Bytes{0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0xC0}));
    double exactBack = 0;
    ASSERT_TRUE(GetFieldData(3, Defs, &exactBack, Record.data()));
    EXPECT_EQ(exactBack, -2.5);

    const int32_t count = 0x01020304;
    SetFieldData(7, Defs, &count, Record.data());
    EXPECT_EQ(Bytes(At(7), At(7) + 4), (Bytes{4, 3, 2, 1}));
    EXPECT_EQ(Record[0], 0x00) << "every value set clears its null flag";
}

TEST_F(FieldDataTest, EmptyTextsAreStoredAsNull) {
    const char name[5] = "abc";
    SetFieldData(4, Defs, name, Record.data());
    // A null buffer asks only whether the field holds a value.
    ASSERT_TRUE(GetFieldData(4, Defs, nullptr, Record.data()));

    // Only the first character decides: the 'z' bytes after a leading zero do not make the text
    // non-NULL.
    const char empty[5] = {0, 'z', 'z', 'z', 0};
    SetFieldData(4, Defs, empty, Record.data());
    EXPECT_FALSE(GetFieldData(4, Defs, nullptr, Record.data()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(At(4))), "abc") << "a NULL field keeps its bytes";

    const char16_t wempty[4] = {0, u'z', 0, 0};
    SetFieldData(5, Defs, wempty, Record.data());
    EXPECT_FALSE(GetFieldData(5, Defs, nullptr, Record.data()));
    const char16_t wname[4] = {0x0628, 0, 0, 0};  // one Arabic letter: low byte 0x28
    SetFieldData(5, Defs, wname, Record.data());
    EXPECT_TRUE(GetFieldData(5, Defs, nullptr, Record.data()));

    const int32_t count = 1;
    SetFieldData(7, Defs, &count, Record.data());
    // Passing nullptr as the value sets the field NULL and leaves its stored 1 in place.
    SetFieldData(7, Defs, nullptr, Record.data());
    EXPECT_FALSE(GetFieldData(7, Defs, nullptr, Record.data()));
    EXPECT_EQ(At(7)[0], 1);
}

TEST_F(FieldDataTest, NullTextReadsAsBlankOnlyUnderTheFlag) {
    SetFieldData(4, Defs, nullptr, Record.data());
    SetFieldData(7, Defs, nullptr, Record.data());
    // Puts stale 'q' bytes under the NULL flags to show what a blank read overwrites.
    std::memset(Record.data() + Defs.GetDef(4)->MemoryOffset(), 'q', 5);
    char text[5] = {'x', 'x', 'x', 'x', 'x'};
    // With the flag off, reading a NULL text returns false and leaves the caller's buffer as it
    // was.
    EXPECT_FALSE(GetFieldData(4, Defs, text, Record.data()));
    EXPECT_EQ(text[0], 'x');

    // ScopedValue sets the global flag for this scope and restores its old value at the end.
    voztest::ScopedValue<bool> blank(NullStringAsBlankString, true);
    EXPECT_TRUE(GetFieldData(4, Defs, text, Record.data()));
    // All five bytes (four characters and a terminator) are zeroed.
    EXPECT_EQ(Bytes(text, text + 5), Bytes(5, 0)) << "zero bytes, not the stale bytes under the NULL";
    int32_t count = 9;
    EXPECT_FALSE(GetFieldData(7, Defs, &count, Record.data())) << "only texts and memos read as blank";
}

TEST_F(FieldDataTest, WithoutBufferOrForBlobsNothingIsCopied) {
    const int32_t count = 3;
    SetFieldData(7, Defs, &count, Record.data());
    const Bytes before = Record;
    // With a null buffer the call is only a NULL test, and the record is unchanged.
    EXPECT_TRUE(GetFieldData(7, Defs, nullptr, Record.data()));
    EXPECT_EQ(Record, before);

    // Clearing the memo's NULL flag directly gives it a value without any bytes being written.
    SetNullFlag(false, 6, Record.data());
    uint8_t probe[10];
    std::memset(probe, 0x5A, sizeof probe);
    EXPECT_TRUE(GetFieldData(6, Defs, probe, Record.data()));
    EXPECT_EQ(Bytes(probe, probe + 10), Bytes(10, 0x5A)) << "BLOB values travel through BLOB streams";
}

TEST_F(FieldDataTest, FieldNumbersAndRecordsAreCheckedBeforeUse) {
    int32_t value = 0;
    // FieldCount is 8, so 0 to 7 are valid. -1, 8 and 1000 all fail, and Get and Set report
    // different codes for the same bad number.
    for (int32_t bad : {-1, 8, 1000}) {
        SCOPED_TRACE(bad);
        ExpectError([&] { GetFieldData(bad, Defs, &value, Record.data()); }, 10000,
                    "Invalid field number - FieldNo = " + std::to_string(bad) +
                        ", FieldCount = 8 - Native error: 10000");
        ExpectError([&] { SetFieldData(bad, Defs, &value, Record.data()); }, 10004,
                    "Invalid field number - FieldNo = " + std::to_string(bad) +
                        ", FieldCount = 8 - Native error: 10004");
    }
    // A null record is refused even when the field number is valid.
    ExpectError([&] { GetFieldData(7, Defs, &value, nullptr); }, 10003, "Nil pointer occured - Native error: 10003");
}

}  // namespace
