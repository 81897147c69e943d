// Record buffers: the layout of both forms, the conversions between them
// and record comparison.
#include <gtest/gtest.h>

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

// Id INTEGER, Name CHAR(5), Doc BLOB, Small SHORTINT, Amount EXTENDED.
class RecordBufferTest : public ::testing::Test {
protected:
    // Runs before each test, so every test starts from a fresh set holding the five fields; the 5
    // passed with Name is its CHAR length.
    void SetUp() override {
        AddFields(Defs, {{"Id", aftInteger}, {"Name", aftString, 5}, {"Doc", aftBlob},
                         {"Small", aftShortint}, {"Amount", aftExtended}});
    }
    TVOZFieldDefs Defs;
};

TEST_F(RecordBufferTest, BothFormsLaidOutFieldAfterFieldBehindTheNullFlags) {
    struct Row {
        int32_t MemoryOffset, MemorySize, DiskOffset, DiskSize;
    };
    // One null-flag byte covers five fields, so Id starts at 1. Name takes 6 bytes, its 5
    // characters and a terminating zero. Doc takes 10 bytes in memory but 6 on disk, so every
    // later disk offset trails its memory offset by 4: Small is at 21 against 17, Amount at 22
    // against 18.
    const Row expected[] = {{1, 4, 1, 4}, {5, 6, 5, 6}, {11, 10, 11, 6}, {21, 1, 17, 1}, {22, 10, 18, 10}};
    for (int32_t i = 0; i < Defs.GetCount(); ++i) {
        SCOPED_TRACE(Defs.GetDef(i)->Name());
        EXPECT_EQ(Defs.GetDef(i)->MemoryOffset(), expected[i].MemoryOffset);
        EXPECT_EQ(Defs.GetDef(i)->MemoryDataSize(), expected[i].MemorySize);
        EXPECT_EQ(Defs.GetDef(i)->DiskOffset(), expected[i].DiskOffset);
        EXPECT_EQ(Defs.GetDef(i)->DiskDataSize(), expected[i].DiskSize);
    }
    // Each total is the last field's offset plus its size: 22 + 10 = 32 in memory and 18 + 10 = 28
    // on disk.
    EXPECT_EQ(Defs.GetMemoryRecordBufferSize(), 32);
    EXPECT_EQ(Defs.GetDiskRecordBufferSize(), 28);
}

TEST(RecordBufferNullFlags, NineFieldsTakeTwoBytesAndTheNinthIsBitZeroOfTheSecond) {
    TVOZFieldDefs defs;
    std::vector<voz_test::FieldSpec> fields;
    for (int i = 0; i < 9; ++i) fields.push_back({"F" + std::to_string(i), aftByte});
    AddFields(defs, fields);
    // The flag area gives one bit per field, rounded up to whole bytes. Nine fields take two
    // bytes, which is why the first field's data starts at offset 2.
    EXPECT_EQ(NullFlagsSize(8), 1);
    EXPECT_EQ(NullFlagsSize(9), 2);
    EXPECT_EQ(NullFlagsSize(0), 0);
    EXPECT_EQ(defs.GetDef(0)->MemoryOffset(), 2);

    Bytes record(static_cast<size_t>(defs.GetMemoryRecordBufferSize()), 0);
    // Field 8 lands in byte 8 / 8 = 1 at bit 8 % 8 = 0, and field 3 lands in byte 0 at bit 3,
    // giving 0x08. The buffer is otherwise zero, so each check sees only its own flag.
    SetNullFlag(true, 8, record.data());
    EXPECT_EQ(record[0], 0x00);
    EXPECT_EQ(record[1], 0x01);
    SetNullFlag(true, 3, record.data());
    EXPECT_EQ(record[0], 0x08);
    // GetFieldData answers false for a field flagged NULL, even with no destination passed. Field
    // 7's flag is clear, so it answers true.
    EXPECT_FALSE(GetFieldData(3, defs, nullptr, record.data()));
    EXPECT_FALSE(GetFieldData(8, defs, nullptr, record.data()));
    EXPECT_TRUE(GetFieldData(7, defs, nullptr, record.data()));
}

TEST_F(RecordBufferTest, MemoryToDiskDropsTheBlobCacheHandleAndBackZeroesIt) {
    // The flag byte 0x14 sets bits 2 and 4. Doc's 10 memory bytes are its 6-byte reference at
    // 11..16 and a 4-byte cache handle at 17..20.
    Bytes mem = {
        0x14,                                            // Doc and Amount NULL
        0x78, 0x56, 0x34, 0x12,                          // Id
        'a', 'b', 0, 'x', 'y', 0,                        // Name, bytes after the zero kept
        1, 2, 3, 4, 5, 6, 0xAA, 0xBB, 0xCC, 0xDD,        // Doc: reference, then cache handle
        0xFB,                                            // Small
        9, 8, 7, 6, 5, 4, 3, 2, 1, 0};                   // Amount
    ASSERT_EQ(mem.size(), 32u);
    // The disk form is the memory form with the cache handle bytes 17..20 cut out, so Small and
    // Amount move up by four.
    const Bytes disk = {0x14, 0x78, 0x56, 0x34, 0x12, 'a', 'b', 0, 'x', 'y', 0, 1, 2, 3, 4,
                        5,    6,    0xFB, 9,    8,    7,   6,   5, 4,   3,   2, 1, 0};

    // Destinations are filled with 0xEE so that any byte the conversion leaves unwritten shows up
    // in the comparison.
    Bytes toDisk(28, 0xEE);
    MemRecordBufferToDiskRecordBuffer(Defs, mem.data(), toDisk.data());
    EXPECT_EQ(toDisk, disk);

    Bytes back(32, 0xEE);
    DiskRecordBufferToMemRecordBuffer(Defs, disk.data(), back.data());
    Bytes expected = mem;
    std::memset(expected.data() + 17, 0, 4);  // no cache handle on disk
    EXPECT_EQ(back, expected);
    // The handle is read little-endian, so bytes AA BB CC DD give 0xDDCCBBAA. After the round
    // trip, the zeroed handle reads back as NoBlobCacheHandle.
    EXPECT_EQ(GetBlobCacheHandle(*Defs.GetDef(2), back.data()), NoBlobCacheHandle);
    EXPECT_EQ(GetBlobCacheHandle(*Defs.GetDef(2), mem.data()), 0xDDCCBBAAu);
}

TEST(RecordBufferForms, WithoutBlobsDiskToMemoryIsTheRecordsBytesAndNothingPastThem) {
    TVOZFieldDefs defs;
    AddFields(defs, {{"Id", aftInteger}, {"Name", aftString, 5}, {"Small", aftShortint}, {"Amount", aftExtended}});
    // With no BLOB field, both forms share one layout of 1 + 4 + 6 + 1 + 10 = 22 bytes, and the
    // conversion writes exactly that many.
    ASSERT_EQ(defs.GetDiskRecordBufferSize(), defs.GetMemoryRecordBufferSize());
    const Bytes disk = {0x08,                                // Amount NULL
                        0x78, 0x56, 0x34, 0x12,              // Id
                        'a', 'b', 0, 'x', 'y', 0,            // Name, bytes after the zero kept
                        0xFB,                                // Small
                        9, 8, 7, 6, 5, 4, 3, 2, 1, 0};       // Amount's bytes though NULL
    ASSERT_EQ(disk.size(), static_cast<size_t>(defs.GetDiskRecordBufferSize()));
    // The buffer goes on past the record: what follows is not the record's.
    Bytes back(disk.size() + 8, 0xEE);
    DiskRecordBufferToMemRecordBuffer(defs, disk.data(), back.data());
    EXPECT_EQ(Bytes(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(disk.size())), disk);
    EXPECT_EQ(Bytes(back.begin() + static_cast<std::ptrdiff_t>(disk.size()), back.end()), Bytes(8, 0xEE));
    int32_t id = 0;
    EXPECT_TRUE(GetFieldData(0, defs, &id, back.data()));
    EXPECT_EQ(id, 0x12345678);
    // Flag byte 0x08 sets bit 3, which is Amount's, so the field reads as NULL although its ten
    // bytes are still present.
    EXPECT_FALSE(GetFieldData(3, defs, nullptr, back.data()));
}

TEST_F(RecordBufferTest, RecordComparisonSeesEveryValueByteButNotTheCacheHandle) {
    Bytes a(32, 0);
    const int32_t id = 7;
    SetFieldData(0, Defs, &id, a.data());
    const char name[6] = "ab";
    SetFieldData(1, Defs, name, a.data());
    // Doc is flagged NULL, yet the case at offset 11 shows that its reference bytes still count in
    // the comparison.
    SetNullFlag(true, 2, a.data());

    struct Case {
        const char* What;
        int32_t Offset;
        bool Equal;
    };
    // The offsets follow the layout above. 4 is Id's top byte (1..4), 8 lies just after the zero
    // that ends "ab" at 7, 11 starts Doc's reference, and 31 is Amount's last byte (22..31).
    const Case cases[] = {
        {"the null flags", 0, false},
        {"a high byte of the integer", 4, false},
        {"a byte after the text's terminating zero", 8, false},
        {"the BLOB reference", 11, false},
        {"the BLOB cache handle", 17, true},
        {"the last byte of the extended value", 31, false},
    };
    // Each case flips one bit in a copy. The field-aware comparison ignores only the cache handle
    // at 17..20, while the sized byte comparison sees all 32 bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Bytes b = a;
        b[static_cast<size_t>(c.Offset)] ^= 0x40;
        EXPECT_EQ(CompareRecordBuffers(Defs, a.data(), b.data()), c.Equal);
        EXPECT_FALSE(CompareRecordBuffers(a.data(), b.data(), 32)) << "the plain comparison sees every byte";
    }
    EXPECT_TRUE(CompareRecordBuffers(Defs, a.data(), a.data()));

    // Each nil argument has its own native error code: 10122 for the first buffer and 10123 for
    // the second.
    ExpectError([&] { CompareRecordBuffers(Defs, nullptr, a.data()); }, 10122,
                "Nil pointer occured - Native error: 10122");
    ExpectError([&] { CompareRecordBuffers(Defs, a.data(), nullptr); }, 10123,
                "Nil pointer occured - Native error: 10123");
}

TEST_F(RecordBufferTest, BlobFieldsPresentRefusesABlobWithoutBlockSize) {
    EXPECT_TRUE(BlobFieldsPresent(Defs));
    // A BLOB field whose block size is 0 makes BlobFieldsPresent throw 10421 naming the field,
    // instead of answering true.
    Defs.GetDef(2)->SetBLOBBlockSize(0);
    ExpectError([&] { BlobFieldsPresent(Defs); }, 10421,
                "BLOB block size should be > 0 for field Doc - Native error: 10421");

    TVOZFieldDefs plain;
    AddFields(plain, {{"A", aftInteger}, {"B", aftString, 3}});
    // With no BLOB field, it answers false and throws nothing.
    EXPECT_FALSE(BlobFieldsPresent(plain));
}

}  // namespace
