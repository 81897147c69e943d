// Index keys: building them from records, comparing them, and the order
// they give against the order of the values they were made from.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/VOZBTree.h"
#include "platform/rtl/Endian.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::ExpectError;


namespace {

using Bytes = std::vector<uint8_t>;

// A record id in its stored form, as index entries hold it.
Bytes Stored(const TVOZPageItemID& Id) {
    // The id is written with SaveTo into StoredSize bytes. CompareShortKeys takes record ids in
    // this form.
    Bytes b(TVOZPageItemID::StoredSize);
    Id.SaveTo(b.data());
    return b;
}

// Engine errors carry their code in the message too.
template <class F>
void ExpectEngineError(F&& f, int32_t code, const std::string& message) {
    // Expected messages are written without the suffix, and this helper appends " - Native error:
    // <code>" before matching.
    ExpectError(std::forward<F>(f), code, message + " - Native error: " + std::to_string(code));
}

// A table of records kept in memory, read back by record id.
class TestTable : public TVOZKeyRecordSource {
public:
    // Switching FieldManager and WithDefs off lets the Assign tests reach errors 20044 and 20045.
    bool HasFieldManager() const override { return FieldManager; }
    const TVOZFieldDefs* GetFieldDefs() const override { return WithDefs ? &Defs : nullptr; }
    int32_t GetMemoryRecordBufferSize() const override { return Defs.GetMemoryRecordBufferSize(); }
    // Every call counts in Reads, including failed ones. An unknown id, or any mode other than
    // grmCurrent, reports grrError, and the key code turns that into 20170. The whole stored
    // record is copied into Info.RecordBuffer.
    void GetRecordBuffer(int32_t, TVOZNavigationInfo& Info) override {
        ++Reads;
        auto it = Records.find(Info.RecordID);
        if (it == Records.end() || Info.GetRecordMode != grmCurrent) {
            Info.GetRecordResult = grrError;
            return;
        }
        std::memcpy(Info.RecordBuffer, it->second.data(), it->second.size());
        Info.GetRecordResult = grrOK;
    }

    // Offsets are recalculated after each field is added, so NewRecord and Set always see the
    // current layout.
    TVOZFieldDef* Add(const std::string& Name, TVOZBaseFieldType Type, int32_t Size = 0) {
        TVOZFieldDef* f = Defs.AddCreated();
        f->SetName(Name);
        f->SetFieldDefDataType(Type, Size);
        Defs.RecalcFieldOffsets();
        return f;
    }
    // A record with every field NULL.
    Bytes NewRecord() const {
        // The buffer starts all zero before each null flag is set, so the data bytes of a NULL
        // field are zero.
        Bytes r(static_cast<size_t>(Defs.GetMemoryRecordBufferSize()), 0);
        for (int32_t i = 0; i < Defs.Count(); ++i) SetNullFlag(true, i, r.data());
        return r;
    }
    // The field's bytes are zeroed first, so a shorter value leaves no bytes from an earlier one.
    // The null flag is then cleared. A failed ASSERT_LE returns from Set alone and leaves the
    // record untouched.
    void Set(Bytes& Record, const std::string& Field, const void* Value, size_t Size) const {
        const int32_t no = Defs.GetDefNumberByName(Field);
        const TVOZFieldDef* f = Defs.GetDef(no);
        ASSERT_LE(Size, static_cast<size_t>(f->MemoryDataSize()));
        std::memset(Record.data() + f->MemoryOffset(), 0, static_cast<size_t>(f->MemoryDataSize()));
        std::memcpy(Record.data() + f->MemoryOffset(), Value, Size);
        SetNullFlag(false, no, Record.data());
    }
    void SetText(Bytes& Record, const std::string& Field, const std::string& Value) const {
        // The terminating zero is stored too. "abc" takes 4 bytes and must fit the field's memory
        // size.
        Set(Record, Field, Value.c_str(), Value.size() + 1);
    }
    void SetWide(Bytes& Record, const std::string& Field, const std::u16string& Value) const {
        // A string of n characters takes 2n+2 bytes: each character is stored by rtl::StoreU16,
        // followed by a two-byte zero.
        Bytes b((Value.size() + 1) * 2, 0);
        for (size_t i = 0; i < Value.size(); ++i) rtl::StoreU16(b.data() + 2 * i, Value[i]);
        Set(Record, Field, b.data(), b.size());
    }
    template <class T>
    void SetNum(Bytes& Record, const std::string& Field, T Value) const {
        // The value's memory bytes are copied in host order.
        Set(Record, Field, &Value, sizeof(T));
    }

    // Records is keyed by record id. GetRecordBuffer serves reads from it, and Reads counts them.
    TVOZFieldDefs Defs;
    std::map<TVOZPageItemID, Bytes> Records;
    bool FieldManager = true;
    bool WithDefs = true;
    int Reads = 0;
};

// The default MaxIndexedSize of 1000 exceeds every field used here, so a column is cut only where
// a test sets a smaller size.
struct Col {
    std::string Field;
    bool Descending = false;
    bool CaseInsensitive = false;
    int32_t MaxIndexedSize = 1000;
};

// Field names are widened one byte per character, which is enough for the ASCII names used here.
std::unique_ptr<TVOZIndexDef> MakeIndex(const std::vector<Col>& Cols) {
    auto def = std::make_unique<TVOZIndexDef>();
    def->SetColumnCount(static_cast<int32_t>(Cols.size()));
    for (size_t i = 0; i < Cols.size(); ++i) {
        TVOZIndexColumn* c = def->GetIndexColumn(static_cast<int32_t>(i));
        c->SetFieldName(std::u16string(Cols[i].Field.begin(), Cols[i].Field.end()));
        c->SetDescending(Cols[i].Descending);
        c->SetCaseInsensitive(Cols[i].CaseInsensitive);
        c->SetMaxIndexedSize(Cols[i].MaxIndexedSize);
    }
    return def;
}

// Keys of exactly their size, so that a read past a key is caught.
Bytes ShortKey(TVOZRecordKeyRef& Ref, const Bytes& Record) {
    // The buffer starts zeroed, so any byte the key maker does not write reads as zero.
    Bytes k(static_cast<size_t>(Ref.ShortKeySize()), 0);
    Ref.MakeShortKeyFromRecordBuffer(Record.data(), k.data());
    return k;
}
Bytes FullKey(TVOZRecordKeyRef& Ref, const Bytes& Record) {
    Bytes k(static_cast<size_t>(Ref.FullKeySize()), 0);
    Ref.MakeFullKeyFromRecordBuffer(Record.data(), k.data());
    return k;
}

// Column layout: NAME (varchar 20) is cut to 10 bytes, ID (int32) is descending, and WNAME (wide
// varchar 8) is case-insensitive. Its memory size is (8+1)*2 = 18 bytes.
TEST(BTreeKeyRef, AssignLaysOutPartsFromTheIndexColumns) {
    TestTable t;
    t.Add("NAME", bftVarchar, 20);
    t.Add("ID", bftSignedInt32);
    t.Add("WNAME", bftWideVarchar, 8);
    TVOZRecordKeyRef ref;
    // Before Assign there are no parts and every size is zero.
    EXPECT_EQ(ref.GetPartCount(), 0);
    EXPECT_EQ(ref.ShortKeySize(), 0);
    EXPECT_EQ(ref.ReferenceSize(), 0);
    // Each column entry gives name, descending, case-insensitive and max indexed size. For ID the
    // size 0 is given to a number.
    ref.Assign(*MakeIndex({{"NAME", false, false, 10}, {"ID", true, false, 0}, {"WNAME", false, true, 20}}), &t);
    ASSERT_EQ(ref.GetPartCount(), 3);
    EXPECT_EQ(ref.CompareFieldCount(), 3);
    EXPECT_FALSE(ref.KeyIsReference());
    const TVOZKeyPart& name = ref.Parts[0];
    EXPECT_EQ(name.ShortSize, 13);  // 10 bytes kept + null byte + 2 added
    EXPECT_EQ(name.AddedSize, 2);
    EXPECT_EQ(name.FullSize, 1 + 21);
    EXPECT_EQ(name.OffsetInRecordBuffer, t.Defs.GetDef(0)->MemoryOffset());
    EXPECT_EQ(name.FieldNo, 0);
    // A number is never cut, whatever its column says.
    const TVOZKeyPart& id = ref.Parts[1];
    // ID's part starts right after NAME's: at 13, NAME's short size, and at 22, NAME's full size
    // of 1+21.
    EXPECT_EQ(id.OffsetInShortKeyBuffer, 13);
    EXPECT_EQ(id.OffsetInFullKeyBuffer, 22);
    EXPECT_EQ(id.ShortSize, 5);
    EXPECT_EQ(id.AddedSize, 0);
    EXPECT_EQ(id.FieldNo, 1);
    EXPECT_TRUE(id.Descending);
    EXPECT_EQ(id.DataType, bftSignedInt32);
    // 18 bytes fit a column indexing 20: kept whole.
    const TVOZKeyPart& wname = ref.Parts[2];
    EXPECT_EQ(wname.ShortSize, 19);
    EXPECT_EQ(wname.AddedSize, 0);
    EXPECT_TRUE(wname.CaseInsensitive);
    // Short key: 13+5+19 = 37 bytes. Full key: 22+5+19 = 46 bytes. Only NAME differs between them.
    EXPECT_EQ(ref.ShortKeySize(), 13 + 5 + 19);
    EXPECT_EQ(ref.FullKeySize(), 22 + 5 + 19);
    // -1 for every part means whole values are compared, since no partial compare was set.
    EXPECT_EQ(ref.CompareLengths(), (std::vector<int32_t>{-1, -1, -1}));
}

TEST(BTreeKeyRef, AssignRefusesIndexesThatDoNotFitTheTable) {
    TestTable t;
    t.Add("NAME", bftVarchar, 20);
    t.Add("PIC", bftBlob);
    TVOZRecordKeyRef ref;
    // A column naming no field of the table raises 20043.
    ExpectEngineError([&] { ref.Assign(*MakeIndex({{"NAME"}, {"MISSING"}}), &t); }, 20043,
                "Cannot find index field 'MISSING'");
    // A BLOB field raises 20295 even though it exists.
    ExpectEngineError([&] { ref.Assign(*MakeIndex({{"PIC"}}), &t); }, 20295,
                "Cannot index BLOB field 'PIC'. Direct indexing of BLOB fields is not supported yet, please use "
                "CAST(blob_field, string) function to convert BLOB field to a string expression before indexing.");
    // With the field manager present but no field definitions, the error is 20045.
    t.WithDefs = false;
    ExpectEngineError([&] { ref.Assign(*MakeIndex({{"NAME"}}), &t); }, 20045, "Pointer is nil");
    // With both switched off the error is 20044, the same as a null source. So the field manager
    // is checked before the definitions.
    t.FieldManager = false;
    ExpectEngineError([&] { ref.Assign(*MakeIndex({{"NAME"}}), &t); }, 20044, "Pointer is nil");
    ExpectEngineError([&] { ref.Assign(*MakeIndex({{"NAME"}}), nullptr); }, 20044, "Pointer is nil");
}

// Every indexable type: the key holds the null byte and the value's memory
// bytes; a NULL holds the null byte alone.
TEST(BTreeKeyRef, KeysOfEveryIndexableTypeCopyTheRecordValue) {
    // There are 21 types. Each field is added with size 6, and each column indexes 100 bytes, more
    // than any field holds.
    const TVOZBaseFieldType types[] = {bftChar,          bftWideChar,     bftVarchar,       bftWideVarchar,
                                       bftSignedInt8,    bftSignedInt16,  bftSignedInt32,   bftSignedInt64,
                                       bftUnsignedInt8,  bftUnsignedInt16, bftUnsignedInt32, bftSingle,
                                       bftDouble,        bftExtended,     bftDate,          bftTime,
                                       bftDateTime,      bftLogical,      bftCurrency,      bftBytes,
                                       bftVarBytes};
    TestTable t;
    std::vector<Col> cols;
    for (size_t i = 0; i < std::size(types); ++i) {
        const std::string name = "F" + std::to_string(i);
        t.Add(name, types[i], 6);
        cols.push_back({name, false, false, 100});
    }
    TVOZRecordKeyRef ref;
    ref.Assign(*MakeIndex(cols), &t);
    Bytes record = t.NewRecord();
    // A fixed seed keeps the random bytes the same on every run.
    std::mt19937 rng(7);
    for (int32_t i = 0; i < t.Defs.Count(); ++i) {
        // Fields 2, 5, 8 and so on stay NULL, so every type mixes set and NULL parts.
        if (i % 3 == 2) continue;  // left NULL
        const TVOZFieldDef* f = t.Defs.GetDef(i);
        Bytes value(static_cast<size_t>(f->MemoryDataSize()));
        for (auto& b : value) b = static_cast<uint8_t>(rng());
        t.Set(record, f->Name(), value.data(), value.size());
    }
    const Bytes full = FullKey(ref, record);
    const Bytes shrt = ShortKey(ref, record);
    // Making a key records the buffer it was made from.
    EXPECT_EQ(ref.LastRecordBuffer(), record.data());
    for (int32_t i = 0; i < ref.GetPartCount(); ++i) {
        SCOPED_TRACE(BftToStr(types[i]));
        const TVOZKeyPart& p = ref.Parts[static_cast<size_t>(i)];
        const TVOZFieldDef* f = t.Defs.GetDef(i);
        ASSERT_EQ(p.FullSize, f->MemoryDataSize() + 1);
        // Nothing is cut, so the short and full parts have the same size.
        ASSERT_EQ(p.ShortSize, p.FullSize);
        const bool isNull = i % 3 == 2;
        // The first byte of each part is its null marker.
        EXPECT_EQ(full[static_cast<size_t>(p.OffsetInFullKeyBuffer)], isNull ? BTreeKeyIsNull : BTreeKeyIsNotNull);
        EXPECT_EQ(shrt[static_cast<size_t>(p.OffsetInShortKeyBuffer)], isNull ? BTreeKeyIsNull : BTreeKeyIsNotNull);
        const uint8_t* src = record.data() + f->MemoryOffset();
        // After a NULL marker the bytes must be zero. The buffers start zeroed, so this holds
        // whether the key maker writes zeros or skips those bytes.
        const Bytes expected = isNull ? Bytes(static_cast<size_t>(p.FullSize - 1), 0) : Bytes(src, src + p.FullSize - 1);
        EXPECT_EQ(Bytes(full.begin() + p.OffsetInFullKeyBuffer + 1, full.begin() + p.OffsetInFullKeyBuffer + p.FullSize),
                  expected);
        EXPECT_EQ(Bytes(shrt.begin() + p.OffsetInShortKeyBuffer + 1,
                        shrt.begin() + p.OffsetInShortKeyBuffer + p.ShortSize),
                  expected);
    }
}

TEST(BTreeKeyRef, ShortKeyOfACutTextKeepsThePrefixAndLeavesTheAddedBytes) {
    TestTable t;
    t.Add("S", bftVarchar, 20);
    t.Add("N", bftSignedInt16);
    TVOZRecordKeyRef ref;
    // S is cut to 10 bytes and N is an int16, so the short key takes 13 + 3 = 16 bytes.
    ref.Assign(*MakeIndex({{"S", false, false, 10}, {"N"}}), &t);
    Bytes r = t.NewRecord();
    t.SetText(r, "S", "abcdefghijklmnop");
    t.SetNum<int16_t>(r, "N", -2);
    // The key is copied out before FreeAndNilKeyBuffer frees the buffer and sets the pointer to
    // null.
    uint8_t* k = ref.AllocShortKeyBuffer();
    ref.MakeShortKeyFromRecordBuffer(r.data(), k);
    const Bytes key(k, k + ref.ShortKeySize());
    TVOZBTreeKeyRef::FreeAndNilKeyBuffer(k);
    EXPECT_EQ(k, nullptr);
    // The layout is: S's not-null marker, then ten kept bytes, then two added bytes left zero. N
    // follows with its marker and then -2 as its memory bytes FE FF.
    const std::string expected = std::string("\0abcdefghij\0\0\0", 14) + "\xFE\xFF";
    EXPECT_EQ(std::string(key.begin(), key.end()), expected);
}

// One-column comparisons: (column options, value 1, value 2, expected).
struct TextCase {
    bool Descending;
    bool CaseInsensitive;
    const char* A;  // nullptr for NULL
    const char* B;
    int Expected;
};

// Text order is not byte order. Digits come before letters, and letters compare alphabetically, so
// "a" comes before "B". Case breaks ties with capitals first, so "A" comes before "a". NULL sorts
// before every value, even "", and a descending column reverses NULL as well.
TEST(BTreeKeyCompare, TextColumnsByDirectionCaseAndNull) {
    const TextCase cases[] = {
        {false, false, "abc", "abd", -1}, {false, false, "abd", "abc", 1},   {false, false, "abc", "abc", 0},
        {false, false, "ab", "abc", -1},  {false, false, "", "a", -1},       {false, false, "B", "a", 1},
        {false, false, "A", "a", -1},     {false, false, "a", "B", -1},      {false, false, "9", "a", -1},
        {false, true, "ABC", "abc", 0},   {false, true, "abD", "ABc", 1},    {false, true, "a", "B", -1},
        {true, false, "abc", "abd", 1},   {true, false, "ab", "abc", 1},     {true, true, "ABC", "abc", 0},
        {false, false, nullptr, "", -1},  {false, false, "", nullptr, 1},    {false, false, nullptr, nullptr, 0},
        {true, false, nullptr, "a", 1},   {true, false, "a", nullptr, -1},   {true, true, nullptr, nullptr, 0},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string(c.A ? c.A : "NULL") + " vs " + (c.B ? c.B : "NULL") + (c.Descending ? " desc" : "") +
                     (c.CaseInsensitive ? " nocase" : ""));
        // The table and the ref are rebuilt for each case because the column options differ.
        TestTable t;
        t.Add("S", bftVarchar, 8);
        TVOZRecordKeyRef ref;
        ref.Assign(*MakeIndex({{"S", c.Descending, c.CaseInsensitive, 100}}), &t);
        Bytes a = t.NewRecord(), b = t.NewRecord();
        if (c.A) t.SetText(a, "S", c.A);
        if (c.B) t.SetText(b, "S", c.B);
        // Indexing 100 bytes of an 8-character field cuts nothing, so the short and full
        // comparisons must agree.
        EXPECT_EQ(ref.CompareFullKeys(FullKey(ref, a).data(), FullKey(ref, b).data()), c.Expected);
        EXPECT_EQ(ref.CompareShortKeys(ShortKey(ref, a).data(), ShortKey(ref, b).data(), false, 0, nullptr, nullptr),
                  c.Expected);
    }
}

TEST(BTreeKeyCompare, NumbersDatesAndFloatsCompareByValue) {
    TestTable t;
    t.Add("I8", bftSignedInt8);
    t.Add("U32", bftUnsignedInt32);
    t.Add("I64", bftSignedInt64);
    t.Add("D", bftDouble);
    t.Add("E", bftExtended);
    t.Add("DT", bftDateTime);
    t.Add("L", bftLogical);
    // A fresh one-column ref is built per call. The short-key result is checked against the
    // full-key result, which is then returned.
    auto compare = [&](const std::string& field, bool desc, auto setA, auto setB) {
        TVOZRecordKeyRef ref;
        ref.Assign(*MakeIndex({{field, desc}}), &t);
        Bytes a = t.NewRecord(), b = t.NewRecord();
        setA(a);
        setB(b);
        const int full = ref.CompareFullKeys(FullKey(ref, a).data(), FullKey(ref, b).data());
        EXPECT_EQ(ref.CompareShortKeys(ShortKey(ref, a).data(), ShortKey(ref, b).data(), false, 0, nullptr, nullptr),
                  full);
        return full;
    };
    // Field and value are captured by value so that the returned setter outlives this call.
    auto num = [&](const std::string& f, auto v) { return [&t, f, v](Bytes& r) { t.SetNum(r, f, v); }; };
    // Leaves the field NULL.
    auto null = [](Bytes&) {};
    EXPECT_EQ(compare("I8", false, num("I8", int8_t(-1)), num("I8", int8_t(1))), -1);
    EXPECT_EQ(compare("I8", true, num("I8", int8_t(-1)), num("I8", int8_t(1))), 1);
    // The comparison is unsigned: 0xFFFFFFFF is greater than 1.
    EXPECT_EQ(compare("U32", false, num("U32", uint32_t(0xFFFFFFFF)), num("U32", uint32_t(1))), 1);
    EXPECT_EQ(compare("I64", false, num("I64", INT64_MIN), num("I64", INT64_MAX)), -1);
    EXPECT_EQ(compare("I64", false, null, num("I64", INT64_MIN)), -1);
    EXPECT_EQ(compare("I64", true, null, num("I64", INT64_MIN)), 1);
    // Negative and positive zero compare equal.
    EXPECT_EQ(compare("D", false, num("D", -0.0), num("D", 0.0)), 0);
    EXPECT_EQ(compare("D", false, num("D", -1e300), num("D", 2.5)), -1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN sorts below every number, including -infinity, and NULL sorts below NaN.
    EXPECT_EQ(compare("D", false, num("D", nan), num("D", -inf)), -1);
    EXPECT_EQ(compare("D", false, num("D", 1.0), num("D", nan)), 1);
    // NaNs of either sign are equal to each other.
    EXPECT_EQ(compare("D", false, num("D", nan), num("D", -nan)), 0);
    EXPECT_EQ(compare("D", false, null, num("D", nan)), -1);
    long double e1 = -2.5L, e2 = 3.25L;
    auto ext = [&](long double v) {
        return [&t, v](Bytes& r) {
            uint8_t b[10];
            // The first 10 bytes of a long double are copied as the Extended value.
            std::memcpy(b, &v, 10);
            t.Set(r, "E", b, 10);
        };
    };
    EXPECT_EQ(compare("E", false, ext(e1), ext(e2)), -1);
    EXPECT_EQ(compare("E", false, ext(std::numeric_limits<long double>::quiet_NaN()), ext(e1)), -1);
    auto dt = [&](int32_t date, int32_t time) {
        return [&t, date, time](Bytes& r) {
            uint8_t b[8];
            rtl::StoreI32(b, date);
            rtl::StoreI32(b + 4, time);
            t.Set(r, "DT", b, 8);
        };
    };
    // The date is compared before the time. With the same date, time 5 follows time 4. Date 699999
    // with the last time of its day still comes before date 700000 at time 0.
    EXPECT_EQ(compare("DT", false, dt(700000, 5), dt(700000, 4)), 1);
    EXPECT_EQ(compare("DT", false, dt(699999, 86399999), dt(700000, 0)), -1);
    EXPECT_EQ(compare("L", false, num("L", uint16_t(0)), num("L", uint16_t(1))), -1);
}

// Keys of whole numbers only (32 and 64 bits, dates, times; ascending and
// descending, NULL among them) compare in place, and so do the records they
// are made of: every pair gives the order of the values, on all columns and
// on the leading ones only. A key with
// any other kind of part keeps the general comparison.
TEST(BTreeKeyCompare, WholeNumberKeysCompareInPlaceInTheOrderOfTheirValues) {
    TestTable t;
    t.Add("I", bftSignedInt32);
    t.Add("L", bftSignedInt64);
    t.Add("D", bftDate);
    t.Add("T", bftTime);
    t.Add("H", bftSignedInt16);
    t.Add("S", bftVarchar, 8);
    TVOZRecordKeyRef ref;
    ref.Assign(*MakeIndex({{"I", true}, {"L", false}, {"D", false}, {"T", true}}), &t);
    // Mixed directions across int32, int64, date and time columns still allow the in-place
    // comparison.
    EXPECT_EQ(ref.FCompareKind, kckWholeNumbers);
    for (const char* other : {"H", "S"}) {
        TVOZRecordKeyRef general;
        general.Assign(*MakeIndex({{"I", false}, {other, false}}), &t);
        // Adding an int16 or a varchar column makes the comparison general.
        EXPECT_EQ(general.FCompareKind, kckGeneral) << other;
    }

    // Values of each column: NULL (nullopt), the extremes and a few close
    // ones, so that equal leading columns are common.
    using Value = std::optional<int64_t>;
    const std::vector<Value> ints = {std::nullopt, INT32_MIN, -1, 0, 1, INT32_MAX};
    // The values ±2^32 differ only in the high 32 bits.
    const std::vector<Value> longs = {std::nullopt, INT64_MIN, -(int64_t(1) << 32), 0, int64_t(1) << 32, INT64_MAX};
    std::mt19937 rng(20261214);
    struct Row {
        std::array<Value, 4> V;
        Bytes Record, Key, Full;
    };
    std::vector<Row> rows;
    for (int i = 0; i < 120; ++i) {
        Row r;
        r.V[0] = ints[rng() % ints.size()];
        r.V[1] = longs[rng() % longs.size()];
        r.V[2] = ints[rng() % ints.size()];
        // T draws only 0, 1 and INT32_MAX, so the time column is never NULL or negative.
        r.V[3] = ints[rng() % 3 + 3];
        Bytes rec = t.NewRecord();
        const char* names[] = {"I", "L", "D", "T"};
        for (int c = 0; c < 4; ++c) {
            if (!r.V[c]) continue;
            // Only L is an int64. The other three fields are stored as int32.
            if (c == 1)
                t.SetNum(rec, names[c], *r.V[c]);
            else
                t.SetNum(rec, names[c], static_cast<int32_t>(*r.V[c]));
        }
        r.Key = ShortKey(ref, rec);
        r.Full = FullKey(ref, rec);
        r.Record = rec;
        rows.push_back(std::move(r));
    }
    // These must follow the directions given to the index above.
    const bool descending[] = {true, false, false, true};
    // The expected order: NULL sorts first, then numeric order, reversed on descending columns,
    // and the first unequal column decides. With 0 columns every pair is equal.
    auto expected = [&](const Row& a, const Row& b, int columns) {
        for (int c = 0; c < columns; ++c) {
            const Value &x = a.V[c], &y = b.V[c];
            int r = x == y ? 0 : !x ? -1 : !y ? 1 : *x < *y ? -1 : 1;
            if (descending[c]) r = -r;
            if (r != 0) return r;
        }
        return 0;
    };
    // Each count is checked over all 120×120 pairs. With 0 compared columns every result must be
    // 0.
    for (int columns : {4, 2, 0}) {
        ref.SetCompareFieldCount(columns);
        for (const Row& a : rows)
            for (const Row& b : rows) {
                const int want = expected(a, b, columns);
                ASSERT_EQ(ref.CompareShortKeys(a.Key.data(), b.Key.data(), false, 0, nullptr, nullptr), want);
                ASSERT_EQ(ref.CompareFullKeys(a.Full.data(), b.Full.data()), want);
                // The records themselves, read where they stand.
                ASSERT_EQ(ref.CompareWholeNumberRecords(a.Record.data(), b.Record.data(), columns), want);
            }
    }
}

// A text column of 20 characters indexing 10 bytes: equal prefixes tie
// unless full keys may be fetched for a known record.
TEST(BTreeKeyCompare, CutTextsTieOnThePrefixUnlessTheRecordsMayDecide) {
    TestTable t;
    t.Add("S", bftVarchar, 20);
    t.Add("N", bftSignedInt32);
    TVOZRecordKeyRef ref;
    ref.Assign(*MakeIndex({{"S", false, false, 10}, {"N"}}), &t);
    Bytes a = t.NewRecord(), b = t.NewRecord();
    // Both texts share the 10-byte prefix "0123456789". They differ only in the cut-off tail, and
    // N orders them the other way from S.
    t.SetText(a, "S", "0123456789zzz");
    t.SetText(b, "S", "0123456789aaa");
    t.SetNum<int32_t>(a, "N", 1);
    t.SetNum<int32_t>(b, "N", 2);
    const TVOZPageItemID idA{5, 1}, idB{5, 2};
    t.Records[idA] = a;
    t.Records[idB] = b;
    const Bytes ka = ShortKey(ref, a), kb = ShortKey(ref, b);
    // Without fetching, a tie on the cut prefix ends the comparison with 0.
    EXPECT_EQ(ref.CompareShortKeys(ka.data(), kb.data(), false, 0, Stored(idA).data(), Stored(idB).data()), 0);  // the second part unseen
    // With the second record id missing, no record is fetched, and N decides: 1 < 2.
    EXPECT_EQ(ref.CompareShortKeys(ka.data(), kb.data(), true, 0, Stored(idA).data(), nullptr), -1);  // by the second part
    t.Reads = 0;
    // Both records are read and "zzz" after "aaa" decides. Two comparisons each read both records,
    // so Reads reaches 4.
    EXPECT_EQ(ref.CompareShortKeys(ka.data(), kb.data(), true, 0, Stored(idA).data(), Stored(idB).data()), 1);
    EXPECT_EQ(ref.CompareShortKeys(kb.data(), ka.data(), true, 0, Stored(idB).data(), Stored(idA).data()), -1);
    EXPECT_EQ(t.Reads, 4);
    // Without a record id for key 1 its record is the one it was made from.
    ShortKey(ref, a);
    EXPECT_EQ(ref.CompareShortKeys(ka.data(), kb.data(), true, 0, nullptr, Stored(idB).data()), 1);
    // A descending column turns the full-key answer too.
    TVOZRecordKeyRef desc;
    desc.Assign(*MakeIndex({{"S", true, false, 10}, {"N"}}), &t);
    // The descending column turns the fetched answer from 1 to -1.
    EXPECT_EQ(desc.CompareShortKeys(ShortKey(desc, a).data(), ShortKey(desc, b).data(), true, 0, Stored(idA).data(), Stored(idB).data()), -1);
    // Values that end inside the prefix decide alone: no record is read.
    Bytes c = t.NewRecord(), d = t.NewRecord();
    t.SetText(c, "S", "short");
    t.SetText(d, "S", "short");
    t.SetNum<int32_t>(c, "N", 9);
    t.SetNum<int32_t>(d, "N", 3);
    t.Reads = 0;
    // "short" ends inside the 10-byte prefix, so the S parts tie for good, and N decides: 9 > 3.
    EXPECT_EQ(ref.CompareShortKeys(ShortKey(ref, c).data(), ShortKey(ref, d).data(), true, 0, Stored(idA).data(), Stored(idB).data()), 1);
    EXPECT_EQ(t.Reads, 0);
    // A record that cannot be read is an error, and the keys stay as they were.
    const TVOZPageItemID missing{7, 0};
    // Record id {7, 0} is not in Records, so the read reports grrError.
    const Bytes kaBefore = ka;
    ExpectEngineError([&] { ref.CompareShortKeys(ka.data(), kb.data(), true, 0, Stored(idA).data(), Stored(missing).data()); }, 20170,
                "Cannot retrieve record for index");
    EXPECT_EQ(ka, kaBefore);
}

// A wide text cut at an odd byte count keeps whole characters and never
// reads past its part; comparisons of cut keys never reverse the order of
// the values.
TEST(BTreeKeyCompare, CutWideTextsAtAnOddSizeStayInsideTheirPart) {
    TestTable t;
    t.Add("W", bftWideVarchar, 10);
    TVOZRecordKeyRef ref;
    ref.Assign(*MakeIndex({{"W", false, false, 5}}), &t);
    // Cutting at 5 bytes keeps two whole characters.
    ASSERT_EQ(ref.ShortKeySize(), 8);
    Bytes a = t.NewRecord(), b = t.NewRecord();
    t.SetWide(a, "W", u"\u0627\u0628\u067E");  // ا ب پ
    t.SetWide(b, "W", u"\u0627\u0628\u062A");  // ا ب ت: after پ in the alphabet, before it by code point
    t.Records[{1, 0}] = a;
    t.Records[{1, 1}] = b;
    const TVOZPageItemID ia{1, 0}, ib{1, 1};
    const Bytes ka = ShortKey(ref, a), kb = ShortKey(ref, b);
    // The first two characters are equal, and the third lies beyond the kept prefix, so the cut
    // keys tie.
    EXPECT_EQ(ref.CompareShortKeys(ka.data(), kb.data(), false, 0, nullptr, nullptr), 0);
    // Once the records are read, the third characters decide by alphabet, not by code point,
    // giving -1.
    EXPECT_EQ(ref.CompareShortKeys(ka.data(), kb.data(), true, 0, Stored(ia).data(), Stored(ib).data()), -1);
    EXPECT_EQ(ref.CompareFullKeys(FullKey(ref, a).data(), FullKey(ref, b).data()), -1);
}

TEST(BTreeKeyCompare, PartialCompareAndCompareFieldCount) {
    TestTable t;
    t.Add("S", bftVarchar, 10);
    t.Add("W", bftWideVarchar, 10);
    t.Add("N", bftSignedInt32);
    TVOZRecordKeyRef ref;
    ref.Assign(*MakeIndex({{"S"}, {"W"}, {"N"}}), &t);
    auto rec = [&](const std::string& s, const std::u16string& w, int32_t n) {
        Bytes r = t.NewRecord();
        t.SetText(r, "S", s);
        t.SetWide(r, "W", w);
        t.SetNum(r, "N", n);
        return r;
    };
    // The search record is S "ab", W "x" and N 0.
    const Bytes search = rec("ab", u"x", 0);
    ref.SetPartialCompare(search.data(), true);
    // The compare lengths become those of the search values: 2 bytes of S and 1 character of W. N
    // keeps -1 and is compared whole.
    EXPECT_EQ(ref.CompareLengths(), (std::vector<int32_t>{2, 1, -1}));
    ref.SetCompareFieldCount(1);
    const Bytes key = FullKey(ref, search);
    // With one compared field, any S starting with "ab" matches. "aa" sorts before "ab", so it
    // gives -1.
    EXPECT_EQ(ref.CompareFullKeys(FullKey(ref, rec("abc", u"q", 1)).data(), key.data()), 0);
    EXPECT_EQ(ref.CompareFullKeys(FullKey(ref, rec("abz", u"q", 1)).data(), key.data()), 0);
    EXPECT_EQ(ref.CompareFullKeys(FullKey(ref, rec("aa", u"q", 1)).data(), key.data()), -1);
    // The short keys give the same answer, and the empty W is never looked at.
    EXPECT_EQ(ref.CompareShortKeys(ShortKey(ref, rec("abz", u"", 7)).data(), ShortKey(ref, search).data(), false, 0,
                                   nullptr, nullptr),
              0);
    ref.SetCompareFieldCount(2);
    // W "xyz" starts with "x" and matches. "w" sorts before "x", so it gives -1.
    EXPECT_EQ(ref.CompareFullKeys(FullKey(ref, rec("abc", u"xyz", 1)).data(), key.data()), 0);
    EXPECT_EQ(ref.CompareFullKeys(FullKey(ref, rec("abc", u"w", 1)).data(), key.data()), -1);
    ref.SetCompareFieldCount(99);  // never more than the parts there are
    // The 99 is clamped to the three parts, so N (1 > 0) decides.
    EXPECT_EQ(ref.CompareFullKeys(FullKey(ref, rec("abc", u"xyz", 1)).data(), key.data()), 1);
    // Partial compare off right after partial lengths were set compares
    // whole values again, and on again finds the lengths anew.
    ref.SetPartialCompare(nullptr, false);
    EXPECT_EQ(ref.CompareLengths(), (std::vector<int32_t>{-1, -1, -1}));
    ref.SetPartialCompare(search.data(), true);
    EXPECT_EQ(ref.CompareLengths(), (std::vector<int32_t>{2, 1, -1}));
    // A NULL search value compares whole.
    Bytes nullSearch = t.NewRecord();
    // Every field of this search record is NULL, so all parts compare whole.
    ref.SetPartialCompare(nullSearch.data(), true);
    EXPECT_EQ(ref.CompareLengths(), (std::vector<int32_t>{-1, -1, -1}));
    // The flag decides: with false, even a non-NULL search record leaves whole lengths.
    ref.SetPartialCompare(search.data(), false);
    EXPECT_EQ(ref.CompareLengths(), (std::vector<int32_t>{-1, -1, -1}));
    ref.SetCompareFieldCount(1);
    // Compared whole, "abc" follows "ab".
    EXPECT_EQ(ref.CompareFullKeys(FullKey(ref, rec("abc", u"q", 1)).data(), key.data()), 1);
}

TEST(BTreeKeyCompare, ReferencesAndPageKeys) {
    // Page and item are written by SaveTo into 6 bytes.
    auto id = [](int32_t page, uint16_t item) {
        Bytes b(6);
        TVOZPageItemID{page, item}.SaveTo(b.data());
        return b;
    };
    struct {
        Bytes A, B;
        int32_t Size;
        int Expected;
    } cases[] = {
        {id(5, 1), id(5, 2), 6, -1},        {id(6, 0), id(5, 9), 6, 1},
        {id(-1, 0), id(1, 0), 6, -1},       {id(5, 0xFFFF), id(5, 1), 6, 1},
        {id(3, 3), id(3, 3), 6, 0},         {{0x01, 0x80}, {0x01, 0x7F}, 2, 1},
        {{0x00, 0xFF}, {0x01, 0x00}, 2, -1}, {{7, 7}, {7, 7}, 2, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TVOZBTreeKeyRef::CompareReferences(c.A.data(), c.B.data(), c.Size), c.Expected);

    // A page key is a single int32 part of 4 bytes, with 2-byte references.
    TVOZPageKeyRef pages;
    EXPECT_EQ(pages.ShortKeySize(), 4);
    EXPECT_EQ(pages.FullKeySize(), 4);
    EXPECT_EQ(pages.ReferenceSize(), 2);
    ASSERT_EQ(pages.GetPartCount(), 1);
    EXPECT_EQ(pages.Parts[0].DataType, bftSignedInt32);
    auto page = [](int32_t n) {
        Bytes b(4);
        rtl::StoreI32(b.data(), n);
        return b;
    };
    // The keys compare as signed values: -5 < 3, and 256 > 1.
    EXPECT_EQ(pages.CompareShortKeys(page(2).data(), page(10).data(), true, 0, nullptr, nullptr), -1);
    EXPECT_EQ(pages.CompareFullKeys(page(-5).data(), page(3).data()), -1);
    EXPECT_EQ(pages.CompareFullKeys(page(256).data(), page(1).data()), 1);
    EXPECT_EQ(pages.CompareFullKeys(page(42).data(), page(42).data()), 0);
}

// Random values of several columns: sorting their keys must give the order
// of the values, and the comparison must be a consistent order throughout,
// also for cut keys whose ties go to the records.
TEST(BTreeKeyCompare, RandomKeysSortAsTheirValues) {
    std::mt19937 rng(20261212);
    TestTable t;
    t.Add("S", bftVarchar, 6);
    t.Add("W", bftWideVarchar, 4);
    t.Add("D", bftDouble);
    t.Add("I", bftSignedInt16);
    t.Add("C", bftChar, 4);
    TVOZRecordKeyRef ref;
    // S cut to 3 bytes, W cut to 5 bytes (two and a half characters), C cut
    // to 2 bytes and compared without regard to case.
    ref.Assign(*MakeIndex({{"S", false, false, 3}, {"W", true, false, 5}, {"D", false, false}, {"I", true, true},
                           {"C", false, true, 2}}),
               &t);

    // Letters whose collation order is known: digits, then letters; the
    // Persian ones in alphabet order, which is not their code-point order.
    const std::string alpha8 = "01ab";
    // Index 0 is the lowest in collation. A value's W holds ranks into this string, not
    // characters.
    const std::u16string alpha16 = u"\u0622\u0627\u0628\u067E\u062A";
    const std::string alphaCase = "1aAbB";
    struct Value {
        bool NullS, NullD, NanD;
        std::string S, C;
        std::vector<int> W;  // ranks in alpha16
        double D;
        int16_t I;
        TVOZPageItemID Id;
    };
    std::vector<Value> values;
    for (int i = 0; i < 300; ++i) {
        Value v{};
        v.NullS = rng() % 8 == 0;
        v.NullD = rng() % 8 == 0;
        // S values of up to 6 characters are cut to 3 bytes, so many keys tie on the prefix and
        // need their records.
        for (int n = static_cast<int>(rng() % 7); n > 0; --n) v.S += alpha8[rng() % alpha8.size()];
        for (int n = static_cast<int>(rng() % 5); n > 0; --n) v.W.push_back(static_cast<int>(rng() % alpha16.size()));
        // D takes one of -1, -0.5, 0, 0.5 and 1, so equal values are common.
        v.D = static_cast<double>(static_cast<int>(rng() % 5) - 2) / 2;
        v.NanD = rng() % 10 == 0;
        for (int n = static_cast<int>(rng() % 5); n > 0; --n) v.C += alphaCase[rng() % alphaCase.size()];
        v.I = static_cast<int16_t>(static_cast<int>(rng() % 5) - 2);
        // Ids are unique: page i/10 and item i%10.
        v.Id = {static_cast<int32_t>(i / 10), static_cast<uint16_t>(i % 10)};
        values.push_back(v);
    }
    // The expected order, from the values alone.
    auto sign = [](auto a, auto b) { return a < b ? -1 : b < a ? 1 : 0; };
    auto expected = [&](const Value& a, const Value& b) {
        // std::string order matches collation here because alpha8 lists digits before lowercase
        // letters. A shorter prefix sorts first, as with "ab" before "abc".
        if (int r = a.NullS != b.NullS ? (a.NullS ? -1 : 1) : a.NullS ? 0 : sign(a.S, b.S)) return r;
        // Comparing the rank vectors gives alphabet order. The sign is negated because W is
        // descending.
        if (int r = -sign(a.W, b.W)) return r;
        // NULL first, then NaN, then the numbers.
        auto rankD = [](const Value& v) { return v.NullD ? 0 : v.NanD ? 1 : 2; };
        if (int r = sign(rankD(a), rankD(b))) return r;
        // Numbers are compared only when both values have rank 2. Two NaNs, or two NULLs, are
        // equal.
        if (int r = rankD(a) == 2 ? sign(a.D, b.D) : 0) return r;
        if (int r = -sign(a.I, b.I)) return r;
        auto folded = [](std::string x) {
            for (char& c : x) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return x;
        };
        // Lowercase folding models C's case-insensitive column.
        return sign(folded(a.C), folded(b.C));
    };
    std::vector<Bytes> shortKeys, fullKeys;
    for (const Value& v : values) {
        Bytes r = t.NewRecord();
        if (!v.NullS) t.SetText(r, "S", v.S);
        std::u16string w;
        for (int c : v.W) w += alpha16[static_cast<size_t>(c)];
        // W is always set, possibly to "", so it is never NULL.
        t.SetWide(r, "W", w);
        // NanD has no effect when NullD is set.
        if (!v.NullD) t.SetNum(r, "D", v.NanD ? std::numeric_limits<double>::quiet_NaN() : v.D);
        t.SetNum(r, "I", v.I);
        t.SetText(r, "C", v.C);
        t.Records[v.Id] = r;
        shortKeys.push_back(ShortKey(ref, r));
        fullKeys.push_back(FullKey(ref, r));
    }
    const size_t n = values.size();
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            const int want = expected(values[i], values[j]);
            ASSERT_EQ(ref.CompareFullKeys(fullKeys[i].data(), fullKeys[j].data()), want) << i << " " << j;
            // With both record ids, the records resolve every prefix tie, so the result must be
            // the exact value order.
            ASSERT_EQ(ref.CompareShortKeys(shortKeys[i].data(), shortKeys[j].data(), true, 0, Stored(values[i].Id).data(),
                                           Stored(values[j].Id).data()),
                      want)
                << i << " " << j;
            // Prefix-only comparisons may tie, never contradict.
            const int cut = ref.CompareShortKeys(shortKeys[i].data(), shortKeys[j].data(), false, 0, nullptr, nullptr);
            ASSERT_TRUE(cut == 0 || cut == want) << i << " " << j;
            // Swapping the operands must flip the sign.
            ASSERT_EQ(cut, -ref.CompareShortKeys(shortKeys[j].data(), shortKeys[i].data(), false, 0, nullptr, nullptr));
        }
    }
    // The prefix-only comparison is a strict weak order of its own:
    // irreflexive, and "not after" is transitive over random triples.
    auto cutCmp = [&](size_t a, size_t b) {
        return ref.CompareShortKeys(shortKeys[a].data(), shortKeys[b].data(), false, 0, nullptr, nullptr);
    };
    // Every key must equal itself.
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(cutCmp(i, i), 0);
    // 20000 random triples check that both "not after" and "before" are transitive.
    for (int trial = 0; trial < 20000; ++trial) {
        const size_t a = rng() % n, b = rng() % n, c = rng() % n;
        if (cutCmp(a, b) <= 0 && cutCmp(b, c) <= 0) {
            ASSERT_LE(cutCmp(a, c), 0) << a << " " << b << " " << c;
        }
        if (cutCmp(a, b) < 0 && cutCmp(b, c) < 0) {
            ASSERT_LT(cutCmp(a, c), 0) << a << " " << b << " " << c;
        }
    }
    // Sorting by the prefix-only comparison keeps the value order between
    // keys it tells apart (it is a consistent order of its own).
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    // std::stable_sort needs a strict weak order, which the checks above support.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return ref.CompareShortKeys(shortKeys[a].data(), shortKeys[b].data(), false, 0, nullptr, nullptr) < 0;
    });
    // Within a window of 20 places, no key may come after one sorted later than it.
    for (size_t i = 0; i + 1 < n; ++i)
        for (size_t j = i + 1; j < std::min(n, i + 20); ++j)
            ASSERT_LE(ref.CompareShortKeys(shortKeys[order[i]].data(), shortKeys[order[j]].data(), false, 0, nullptr,
                                           nullptr),
                      0);
}

TEST(BTreeKeyRef, RetrieveFullKeyByRecordIDReadsTheRecord) {
    TestTable t;
    t.Add("S", bftVarchar, 4);
    TVOZRecordKeyRef ref;
    // "abcd" fills the whole 4-character field.
    ref.Assign(*MakeIndex({{"S"}}), &t);
    Bytes r = t.NewRecord();
    t.SetText(r, "S", "abcd");
    t.Records[{3, 4}] = r;
    Bytes k(static_cast<size_t>(ref.FullKeySize()));
    // The record is read by its id through GetRecordBuffer, and the key built from it must equal
    // the one made from the buffer directly.
    ref.RetrieveFullKeyByRecordID({3, 4}, k.data(), 0);
    EXPECT_EQ(k, FullKey(ref, r));
    // Id {3, 5} is not stored, so the read fails with 20170.
    ExpectEngineError([&] { ref.RetrieveFullKeyByRecordID({3, 5}, k.data(), 0); }, 20170, "Cannot retrieve record for index");
}

}  // namespace
