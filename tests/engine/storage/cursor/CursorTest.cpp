// The engine cursor's own operations: field values in record buffers of the
// documented layout, the text clean-up of key buffers, projection, index
// name, key ranges, SQL filter, buffers and saved positions.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZVariant.h"
#include "platform/rtl/Endian.h"
#include "tests/engine/storage/core/CoreFakes.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::ExpectError;
using voz_test::FakeCursor;
using voz_test::FakeRecordBitmap;
using voz_test::NativeErrorOf;

namespace {

// A record buffer of the engine memory manager, freed with the test.
struct Buffer {
    // Takes the buffer from the cursor itself, so its size follows the layout the fixture
    // computed; a Buffer must therefore be made only after Layout().
    explicit Buffer(TVOZCursor& c) : cursor(c), p(c.AllocateRecordBuffer()) {}
    // FreeRecordBuffer also sets the pointer it is given to null, as the buffer test further down
    // shows.
    ~Buffer() { cursor.FreeRecordBuffer(p); }
    TVOZCursor& cursor;
    uint8_t* p;
};

// Nine fields, so that the null flags take two bytes: field 8 is bit 0 of
// the second byte.
struct NineFields : ::testing::Test {
    // Field numbers in the tests below are the order of these AddField calls: I32 is 0, Last is 8.
    NineFields() {
        c.AddField("I32", aftInteger);
        c.AddField("I16", aftSmallint);
        c.AddField("Name", aftString, 10);
        c.AddField("Wide", aftWideString, 4);
        c.AddField("Dbl", aftDouble);
        c.AddField("Big", aftLargeint);
        c.AddField("Flag", aftBoolean);
        c.AddField("Day", aftDate);
        c.AddField("Last", aftInteger);
        // Offsets and sizes exist only after Layout(), so it runs once all fields are added.
        c.Layout();
    }
    FakeCursor c;
};

// Traced: nine fields need ceil(9/8) = 2 flag bytes. A 10-character text takes 11 bytes with its
// terminator. A 4-character wide text takes (4 + 1) * 2 = 10. The flag takes 2. So Last starts at
// 51, the bookmark at 51 + 4 = 55, and the record ends at 55 + 7 = 62.
TEST_F(NineFields, LayoutFollowsTheDocumentedRecordBuffer) {
    // Null flags 2 bytes, then 4 + 2 + 11 + 10 + 8 + 8 + 2 + 4 + 4 value
    // bytes, then the 7-byte bookmark.
    const std::vector<int32_t> offsets = {2, 6, 8, 19, 29, 37, 45, 47, 51};
    // The stream message names the failing field number, as offsets has one entry per field.
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(c.FieldDefs()->GetDef(i)->MemoryOffset(), offsets[i]) << i;
    EXPECT_EQ(c.FieldValuesOffset(), 2);
    EXPECT_EQ(c.BookmarkOffset(), 55);
    EXPECT_EQ(c.RecordBufferSize(), 62);
    EXPECT_EQ(c.KeyBufferSize(), 61);
}

// Each field's null flag starts set. The checks then show which flags each write cleared and which
// it left alone.
TEST_F(NineFields, ValuesLandAtTheirOffsetsLittleEndianAndClearTheirNullFlag) {
    Buffer b(c);
    // Only the two flag bytes are set; the value bytes stay as allocated.
    std::memset(b.p, 0xFF, 2);  // every field NULL
    c.SetCurrentRecordBuffer(b.p);

    // The box's setters convert into the box's type: one box per value.
    auto set = [&](int32_t fieldNo, bool direct, auto fill) {
        TVOZVariant v;
        fill(v);
        // Writes through the given buffer, not the current one, so the direct and visible
        // numbering can both be tried.
        c.SetFieldValue(v, fieldNo, direct, b.p);
    };
    {
        TVOZVariant v;
        v.SetAsInteger(0x01020304);
        // A null buffer means the one given to SetCurrentRecordBuffer above.
        c.SetFieldValue(v, 0, false, nullptr);  // the current record buffer
    }
    set(8, true, [](TVOZVariant& v) { v.SetAsInteger(-2); });
    set(2, false, [](TVOZVariant& v) { v.SetAsAnsiString("abc"); });
    set(3, false, [](TVOZVariant& v) { v.SetAsWideString(u"\u0633\u0644\u0627\u0645"); });
    set(4, false, [](TVOZVariant& v) { v.SetAsDouble(1.5); });
    set(6, false, [](TVOZVariant& v) { v.SetAsBoolean(true); });

    // Fields 0, 2, 3, 4 and 6 were written, giving bits 0x01, 0x04, 0x08, 0x10 and 0x40. Fields 1,
    // 5 and 7 stay NULL, so the byte is 0xA2.
    EXPECT_EQ(b.p[0], 0xFF & ~(0x01 | 0x04 | 0x08 | 0x10 | 0x40));
    EXPECT_EQ(b.p[1], 0xFE);  // field 8 is bit 0 of byte 1
    EXPECT_EQ(rtl::LoadI32(b.p + 2), 0x01020304);
    // The lowest byte comes first, which shows the integer is stored little-endian and not in host
    // order.
    EXPECT_EQ(b.p[2], 0x04);
    EXPECT_EQ(rtl::LoadI32(b.p + 51), -2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.p + 8)), "abc");
    // The wide text starts at 19. Its fourth character sits at 19 + 3 * 2 = 25, and the terminator
    // at 27.
    EXPECT_EQ(rtl::LoadU16(b.p + 19), 0x0633u);
    EXPECT_EQ(rtl::LoadU16(b.p + 25), 0x0645u);
    EXPECT_EQ(rtl::LoadU16(b.p + 27), 0u);
    double d;
    std::memcpy(&d, b.p + 29, 8);
    EXPECT_EQ(d, 1.5);
    // True is stored in the flag's two bytes as all bits set, not as 1.
    EXPECT_EQ(rtl::LoadU16(b.p + 45), 0xFFFFu);

    TVOZVariant r;
    c.GetFieldValue(r, 0, false);
    // The box read back takes the field's own base type.
    EXPECT_EQ(r.DataType(), bftSignedInt32);
    EXPECT_EQ(r.AsInteger(), 0x01020304);
    c.GetFieldValue(r, 3, true);
    EXPECT_EQ(r.AsWideString(), u"\u0633\u0644\u0627\u0645");
    c.GetFieldValue(r, 6, false);
    EXPECT_TRUE(r.AsBoolean());
}

// A NULL write leaves the old value bytes in place; only the flag changes.
TEST_F(NineFields, NullValueOnlySetsTheFlagAndReadsBackAsUnknownNull) {
    Buffer b(c);
    c.SetCurrentRecordBuffer(b.p);
    TVOZVariant v;
    v.SetAsDouble(2.25);
    c.SetFieldValue(v, 4, false, nullptr);
    // A copy of the double's eight bytes, to compare after the NULL write.
    const std::vector<uint8_t> before(b.p + 29, b.p + 37);

    // A box made with only a type holds no value, so it counts as NULL.
    TVOZVariant null(bftDouble);
    c.SetFieldValue(null, 4, false, nullptr);
    EXPECT_TRUE(CheckNullFlag(4, b.p));
    EXPECT_EQ(std::vector<uint8_t>(b.p + 29, b.p + 37), before);

    TVOZVariant r;
    r.SetAsInteger(5);
    // r is first given an integer, to show that GetFieldValue replaces both its value and its
    // type.
    c.GetFieldValue(r, 4, false);
    EXPECT_TRUE(r.IsNull());
    EXPECT_EQ(r.DataType(), bftUnknown);
}

// The caller's own box is converted in place: after the call it holds a double, not the integer it
// was given.
TEST_F(NineFields, SetFieldValueCastsTheCallersValueToTheFieldType) {
    Buffer b(c);
    TVOZVariant v;
    v.SetAsInteger(7);
    c.SetFieldValue(v, 4, false, b.p);
    EXPECT_EQ(v.DataType(), bftDouble);
    double d;
    std::memcpy(&d, b.p + 29, 8);
    EXPECT_EQ(d, 7.0);
}

// A value of the field's own number, date or time type is written in
// place, the very bytes SetFieldValue writes, and the value is left as it
// is; any value that needs a cast, a NULL or a text is refused untouched,
// for the caller to write through SetFieldValue.
TEST_F(NineFields, OwnTypeValuesAreWrittenInPlaceAsSetFieldValueWritesThem) {
    // InPlace is the expected result of SetOwnTypeFieldValue for each value.
    struct TCase {
        const char* What;
        int32_t FieldNo;
        std::function<void(TVOZVariant&)> Fill;
        bool InPlace;
    };
    // A boolean is refused even though it matches its field's type. So are wrong types, NULLs and
    // texts; only numbers, dates and times go in place.
    const TCase cases[] = {
        {"an integer", 0, [](TVOZVariant& v) { v.SetAsInteger(-7); }, true},
        {"the last field, a flag in the second byte", 8, [](TVOZVariant& v) { v.SetAsInteger(1 << 30); }, true},
        {"a double", 4, [](TVOZVariant& v) { v.SetAsDouble(2.5); }, true},
        {"a 64-bit integer", 5, [](TVOZVariant& v) { v.SetAsInt64(int64_t(1) << 40); }, true},
        {"a date", 7, [](TVOZVariant& v) { v.SetAsVOZDate(700000); }, true},
        {"an integer for a double field", 4, [](TVOZVariant& v) { v.SetAsInteger(3); }, false},
        {"a 64-bit integer for an integer field", 0, [](TVOZVariant& v) { v.SetAsInt64(5); }, false},
        {"a NULL integer", 0, [](TVOZVariant& v) { v.Clear(bftSignedInt32); }, false},
        {"a text", 2, [](TVOZVariant& v) { v.SetAsAnsiString("abc"); }, false},
        {"a flag", 6, [](TVOZVariant& v) { v.SetAsBoolean(true); }, false},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.What);
        Buffer inPlace(c), through(c);
        // Every field NULL, old bytes everywhere.
        std::memset(inPlace.p, 0xA5, static_cast<size_t>(c.RecordBufferSize()));
        std::memset(inPlace.p, 0xFF, 2);
        std::memcpy(through.p, inPlace.p, static_cast<size_t>(c.RecordBufferSize()));
        TVOZVariant v;
        t.Fill(v);
        const TVOZBaseFieldType type = v.DataType();
        // ASSERT, since the checks that follow depend on which path was taken.
        ASSERT_EQ(c.SetOwnTypeFieldValue(v, t.FieldNo, inPlace.p), t.InPlace);
        EXPECT_EQ(v.DataType(), type) << "the value is not cast";
        if (!t.InPlace) {
            EXPECT_EQ(std::memcmp(inPlace.p, through.p, static_cast<size_t>(c.RecordBufferSize())), 0)
                << "nothing is written";
            continue;
        }
        // The same value is written the usual way into the twin buffer. Equal buffers then prove
        // the value bytes and the cleared flag match byte for byte.
        c.SetFieldValue(v, t.FieldNo, true, through.p);
        EXPECT_EQ(std::memcmp(inPlace.p, through.p, static_cast<size_t>(c.RecordBufferSize())), 0);
        EXPECT_FALSE(CheckNullFlag(t.FieldNo, inPlace.p));
    }
}

// An empty text, narrow or wide, sets the null flag and zeroes the field's whole value area.
TEST_F(NineFields, EmptyTextIsStoredAsAnEmptyNullValueNotTheOldBytes) {
    // The old bytes would make the record differ from the same record read
    // back from the file, and a key built from it would carry them.
    const TVOZFieldDef* narrow = c.FieldDefs()->GetDef(2);
    const TVOZFieldDef* wide = c.FieldDefs()->GetDef(3);
    Buffer b(c);
    TVOZVariant v;
    v.SetAsAnsiString("old");
    c.SetFieldValue(v, 2, false, b.p);
    ASSERT_FALSE(CheckNullFlag(2, b.p));
    v.SetAsAnsiString("");
    c.SetFieldValue(v, 2, false, b.p);
    EXPECT_TRUE(CheckNullFlag(2, b.p));
    // The whole MemoryDataSize must be zero, terminator slot included.
    EXPECT_EQ(std::vector<uint8_t>(b.p + narrow->MemoryOffset(), b.p + narrow->MemoryOffset() + narrow->MemoryDataSize()),
              std::vector<uint8_t>(static_cast<size_t>(narrow->MemoryDataSize()), 0));

    TVOZVariant w;
    w.SetAsWideString(u"ab");
    c.SetFieldValue(w, 3, false, b.p);
    ASSERT_FALSE(CheckNullFlag(3, b.p));
    w.SetAsWideString(u"");
    c.SetFieldValue(w, 3, false, b.p);
    EXPECT_TRUE(CheckNullFlag(3, b.p));
    EXPECT_EQ(std::vector<uint8_t>(b.p + wide->MemoryOffset(), b.p + wide->MemoryOffset() + wide->MemoryDataSize()),
              std::vector<uint8_t>(static_cast<size_t>(wide->MemoryDataSize()), 0));
}

// A refused text must not touch the buffer, not even the null flag.
TEST_F(NineFields, TooLongTextIsRefusedAndLeavesTheFieldAsItWas) {
    Buffer b(c);
    const std::vector<uint8_t> before(b.p, b.p + c.RecordBufferSize());
    std::vector<uint8_t> image = before;
    // The flag is set first, so the check can show that a refusal leaves the field NULL rather
    // than clearing the flag.
    SetNullFlag(true, 2, b.p);
    image.assign(b.p, b.p + c.RecordBufferSize());
    TVOZVariant v;
    // 11 characters plus a terminator need 12 bytes, but the field holds 11. The next value, of 10
    // characters, fills it exactly.
    v.SetAsAnsiString("eleven char");  // 11 characters + terminator > 11 bytes
    // NativeErrorOf returns the engine code of the exception the call raises.
    EXPECT_EQ(NativeErrorOf([&] { c.SetFieldValue(v, 2, false, b.p); }), 20056);
    EXPECT_EQ(std::vector<uint8_t>(b.p, b.p + c.RecordBufferSize()), image);
    v.SetAsAnsiString("ten chars!");
    c.SetFieldValue(v, 2, false, b.p);
    EXPECT_FALSE(CheckNullFlag(2, b.p));
}

// Each operation and numbering has its own code. The reported FieldCount is 9 for table numbers
// and 2 for visible ones.
TEST_F(NineFields, FieldNumbersOutsideTheFieldsRaiseTheirOwnCodes) {
    Buffer b(c);
    c.SetCurrentRecordBuffer(b.p);
    // With a projection, visible numbers run only from 0 to 1, while direct numbers still cover
    // all nine fields.
    c.ApplyProjection({"Name", "I32"}, {"", ""});  // two visible fields
    TVOZVariant v;
    v.SetAsInteger(1);
    struct Case {
        const char* what;
        int32_t fieldNo;
        bool direct;
        int32_t code;
        int32_t count;
    };
    const Case cases[] = {
        {"get direct", 9, true, 20191, 9},   {"get direct negative", -1, true, 20191, 9},
        {"get visible", 2, false, 10317, 2}, {"get visible negative", -1, false, 10317, 2},
        {"set direct", 9, true, 20192, 9},   {"set visible", 2, false, 20193, 2},
        {"set visible negative", -3, false, 20193, 2},
        {"data get", 2, false, 10005, 2},    {"data get negative", -1, false, 10005, 2},
        {"data set", 2, false, 10006, 2},
    };
    for (const Case& k : cases) {
        // Every case shares this message pattern; only the number, the count and the code change.
        const std::string text = "Invalid field number - FieldNo = " + std::to_string(k.fieldNo) +
                                 ", FieldCount = " + std::to_string(k.count) + " - Native error: " +
                                 std::to_string(k.code);
        const std::string what = k.what;
        int32_t out = 0;
        // rfind(prefix, 0) == 0 tests for a prefix. "data get" does not start with "get", so the
        // branches do not overlap.
        if (what.rfind("get", 0) == 0)
            ExpectError([&] { c.GetFieldValue(v, k.fieldNo, k.direct); }, k.code, text);
        else if (what.rfind("set", 0) == 0)
            ExpectError([&] { c.SetFieldValue(v, k.fieldNo, k.direct, nullptr); }, k.code, text);
        else if (what.rfind("data get", 0) == 0)
            ExpectError([&] { c.GetFieldData(k.fieldNo, &out, b.p); }, k.code, text);
        else
            ExpectError([&] { c.SetFieldData(k.fieldNo, &out, b.p); }, k.code, text);
    }
    // Within the visible fields but beyond them as table numbers is fine.
    c.GetFieldValue(v, 1, false);
}

// A visible field reads and writes the bytes of the table field it refers to, at that field's
// offset and null flag.
TEST_F(NineFields, VisibleFieldNumbersMapToTheirTableFields) {
    Buffer b(c);
    c.SetCurrentRecordBuffer(b.p);
    // Visible 0 is Last (table field 8) and visible 1 is I32 (table field 0).
    c.ApplyProjection({"Last", "I32"}, {"", ""});
    TVOZVariant v;
    v.SetAsInteger(42);
    c.SetFieldValue(v, 0, false, nullptr);  // visible 0 is table field 8
    EXPECT_EQ(rtl::LoadI32(b.p + 51), 42);
    EXPECT_FALSE(CheckNullFlag(8, b.p));
    // I32 still holds the zero of the freshly allocated buffer.
    EXPECT_EQ(rtl::LoadI32(b.p + 2), 0);
    c.GetFieldValue(v, 0, false);
    EXPECT_EQ(v.AsInteger(), 42);

    // The components' representation goes the same way.
    int32_t data = 0;
    // GetFieldData copies the raw value and returns true when the field is not NULL.
    EXPECT_TRUE(c.GetFieldData(0, &data, b.p));
    EXPECT_EQ(data, 42);
    data = 77;
    c.SetFieldData(1, &data, b.p);  // visible 1 is table field 0
    EXPECT_EQ(rtl::LoadI32(b.p + 2), 77);
    EXPECT_FALSE(CheckNullFlag(0, b.p));
    // Null data sets the flag. GetFieldData then returns false for that field.
    c.SetFieldData(0, nullptr, b.p);
    EXPECT_TRUE(CheckNullFlag(8, b.p));
    EXPECT_FALSE(c.GetFieldData(0, &data, b.p));
}

// With no fields there are no null flag bytes, and the record is the 7-byte bookmark alone.
TEST(CursorFields, TableWithoutFieldsHasTheBookmarkAlone) {
    FakeCursor c;
    c.Layout();
    EXPECT_EQ(c.FieldValuesOffset(), 0);
    EXPECT_EQ(c.BookmarkOffset(), 0);
    EXPECT_EQ(c.RecordBufferSize(), 7);
}

// Four fields need one flag byte, so the values start at offset 1.
TEST(CursorFields, ClearStringFieldsGarbageZeroesTextTailsAndNullTexts) {
    FakeCursor c;
    c.AddField("A", aftString, 6);      // 7 bytes at 1
    c.AddField("W", aftWideString, 3);  // 8 bytes at 8
    c.AddField("N", aftString, 2);      // 3 bytes at 16, NULL
    c.AddField("I", aftInteger);        // 4 bytes at 19
    c.Layout();
    Buffer b(c);
    // 0xAB marks garbage, so every byte that gets cleaned is visible.
    std::memset(b.p, 0xAB, static_cast<size_t>(c.RecordBufferSize()));
    b.p[0] = 0x04;  // only N is NULL
    // "ab" and its terminator, followed by garbage to the end of the field.
    std::memcpy(b.p + 1, "ab\0", 3);
    rtl::StoreU16(b.p + 8, u'x');
    rtl::StoreU16(b.p + 10, 0);

    // Text fields are zeroed after their terminator, and a NULL text is zeroed whole. Other types,
    // like the integer, are left as they are.
    c.ClearStringFieldsGarbage(b.p);

    const std::vector<uint8_t> a(b.p + 1, b.p + 8);
    EXPECT_EQ(a, (std::vector<uint8_t>{'a', 'b', 0, 0, 0, 0, 0}));
    const std::vector<uint8_t> w(b.p + 8, b.p + 16);
    EXPECT_EQ(w, (std::vector<uint8_t>{'x', 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(b.p + 16, b.p + 19), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(b.p + 19, b.p + 23), (std::vector<uint8_t>(4, 0xAB)));
    // A text that fills its field without terminator is left whole.
    std::memset(b.p + 1, 'z', 7);
    c.ClearStringFieldsGarbage(b.p);
    EXPECT_EQ(std::vector<uint8_t>(b.p + 1, b.p + 8), std::vector<uint8_t>(7, 'z'));
}

struct Projection : ::testing::Test {
    Projection() {
        c.AddField("Alpha", aftInteger);
        c.AddField("Beta", aftString, 5);
        c.AddField("Gamma", aftDouble);
        c.Layout();
    }
    // Lists the visible names in visible order, for comparing with whole lists.
    std::vector<std::string> VisibleNames() const {
        std::vector<std::string> names;
        for (int32_t i = 0; i < c.VisibleFieldDefs()->GetCount(); ++i)
            names.push_back(c.VisibleFieldDefs()->GetDef(i)->Name());
        return names;
    }
    FakeCursor c;
};

// Names match ignoring case, and so do clashing aliases: "A", "A" and "a" all collide. The second
// and third take the numbered names A_1 and a_2; the spelling of each alias is kept.
TEST_F(Projection, RepeatedAliasesTakeNumberedNames) {
    c.ApplyProjection({"alpha", "Beta", "GAMMA"}, {"A", "A", "a"});
    EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"A", "A_1", "a_2"}));
    for (int32_t i = 0; i < 3; ++i) {
        const TVOZFieldDef* def = c.VisibleFieldDefs()->GetDef(i);
        // Each visible definition refers back to its table field and shares its offset, so both
        // read the same bytes.
        EXPECT_EQ(def->FieldNoReference(), i);
        EXPECT_EQ(def->MemoryOffset(), c.FieldDefs()->GetDef(i)->MemoryOffset());
    }
}

TEST_F(Projection, OrderAndNamesFollowTheLists) {
    // An empty alias keeps the field's name, and one table field may appear twice.
    c.ApplyProjection({"Gamma", "Alpha", "Gamma"}, {"", "", "G"});
    EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"Gamma", "Alpha", "G"}));
    EXPECT_EQ(c.VisibleFieldDefs()->GetDef(0)->FieldNoReference(), 2);
    EXPECT_EQ(c.VisibleFieldDefs()->GetDef(1)->FieldNoReference(), 0);
    EXPECT_EQ(c.VisibleFieldDefs()->GetDef(2)->FieldNoReference(), 2);
    EXPECT_EQ(c.VisibleFieldDefs()->GetDef(2)->BaseFieldType(), bftDouble);
}

// The alias is cut to its first 255 characters rather than refused.
TEST_F(Projection, AliasesAreCutTo255Characters) {
    const std::string longAlias(300, 'x');
    c.ApplyProjection({"Alpha"}, {longAlias});
    EXPECT_EQ(VisibleNames(), (std::vector<std::string>{std::string(255, 'x')}));
}

// Each refusal leaves the earlier visible fields, here all the table fields. That holds even when
// the lists fail on a later name, after Alpha was already found.
TEST_F(Projection, BadListsRaiseAndLeaveTheVisibleFields) {
    ExpectError([&] { c.ApplyProjection({"Alpha", "Beta"}, {""}); }, 10321,
                "Error - different list lengths. L1 = 2, L2 = 1 - Native error: 10321");
    ExpectError([&] { c.ApplyProjection({}, {}); }, 10322,
                "No fields were specified while setting projection - Native error: 10322");
    ExpectError([&] { c.ApplyProjection({"Alpha", "Delta"}, {"", ""}); }, 10323,
                "Cannot find field Delta - Native error: 10323");
    EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
}

// The old name is found ignoring case. A new name that clashes ignoring case is refused, including
// the field's own name. A long new name is cut to 255 characters.
TEST_F(Projection, RenameFieldRenamesTheCursorsOwnDefinition) {
    ExpectError([&] { c.RenameField("Delta", "X"); }, 30345, "Field 'Delta' not found - Native error: 30345");
    ExpectError([&] { c.RenameField("Alpha", "BETA"); }, 30346,
                "Cannot rename field 'Alpha'. Field 'BETA' already exists - Native error: 30346");
    ExpectError([&] { c.RenameField("Alpha", "Alpha"); }, 30346,
                "Cannot rename field 'Alpha'. Field 'Alpha' already exists - Native error: 30346");
    c.RenameField("alpha", std::string(300, 'n'));
    EXPECT_EQ(c.FieldDefs()->GetDef(0)->Name(), std::string(255, 'n'));
}

// The index is found ignoring case, but IndexName keeps the spelling given. An unknown name raises
// nothing: it clears the index, with ID -1.
TEST(CursorView, SetIndexNameFindsTheIndexIgnoringCase) {
    FakeCursor c;
    TVOZIndexDef* def = c.OwnIndexDefs().AddCreated();
    def->SetName("ByName");
    def->SetObjectID(31);
    c.SetIndexName("BYNAME");
    EXPECT_EQ(c.IndexName(), "BYNAME");
    EXPECT_EQ(c.IndexID(), 31);
    EXPECT_TRUE(c.IsIndexApplied());
    c.SetIndexName("Missing");
    EXPECT_EQ(c.IndexID(), -1);
    EXPECT_FALSE(c.IsIndexApplied());
}

// The cursor keeps the caller's key buffers and does not copy them, so they must outlive the
// range.
TEST(CursorView, RangesAreBorrowedAndDisableTheBitmap) {
    FakeCursor c;
    auto bitmap = std::make_unique<FakeRecordBitmap>();
    FakeRecordBitmap* bits = bitmap.get();
    // Without a record bitmap, ApplyRange has nothing to clear and must not fail.
    c.ApplyRange(nullptr, nullptr, 0, 0, false, false);  // no bitmap yet: nothing to clear
    c.SetRecordBitmap(std::move(bitmap));

    uint8_t start[4] = {}, end[4] = {};
    c.ApplyRange(start, end, 1, 2, true, false);
    // Each ApplyRange and ResetRange clears the bitmap once.
    EXPECT_EQ(bits->clears, 1);
    EXPECT_EQ(c.RangeStartBuffer(), start);
    EXPECT_EQ(c.RangeEndBuffer(), end);
    EXPECT_EQ(c.RangeStartKeyFieldCount(), 1);
    EXPECT_EQ(c.RangeEndKeyFieldCount(), 2);
    EXPECT_TRUE(c.RangeStartExclusive());
    EXPECT_FALSE(c.RangeEndExclusive());
    EXPECT_TRUE(c.IsRangeApplied());
    EXPECT_TRUE(c.IsViewRestricted());

    c.ResetRange();
    EXPECT_EQ(bits->clears, 2);
    EXPECT_FALSE(c.IsRangeApplied());
    EXPECT_FALSE(c.IsViewRestricted());
    // A start key alone is not required; an end key by itself applies a range.
    c.ApplyRange(nullptr, end, 0, 1, false, false);
    EXPECT_TRUE(c.IsRangeApplied());
}

// A minimal expression that records every AssignCursor call and its arguments.
class BindingExpression : public TVOZExpression {
public:
    bool ParseForDefaultValueExpression(const std::u16string&) override { return false; }
    TVOZVariant* GetValue(bool) override { return nullptr; }
    bool GetResult() override { return true; }
    bool IsEmpty() const override { return false; }
    void AssignCursor(TVOZCursor* Cursor, void* ParentQueryAO, TVOZCursor* ParentCursor) override {
        cursor = Cursor;
        parentAO = ParentQueryAO;
        parent = ParentCursor;
        ++binds;
    }
    TVOZCursor* cursor = nullptr;
    void* parentAO = nullptr;
    TVOZCursor* parent = nullptr;
    int binds = 0;
};

// The filter lives on the stack, so the cursor only borrows it.
TEST(CursorView, SqlFilterIsBorrowedAndBoundToTheCursor) {
    FakeCursor c, parent;
    BindingExpression filter;
    int ao = 0;
    // SetSQLFilter binds the expression to this cursor and passes the parent objects on unchanged.
    c.SetSQLFilter(&filter, &ao, &parent);
    EXPECT_EQ(c.SQLFilterExpression(), &filter);
    EXPECT_EQ(filter.cursor, &c);
    EXPECT_EQ(filter.parentAO, &ao);
    EXPECT_EQ(filter.parent, &parent);
    EXPECT_TRUE(c.IsFilterApplied());
    EXPECT_TRUE(c.IsViewRestricted());
    c.SetSQLFilter(nullptr, nullptr, nullptr);
    // Clearing the filter does not bind it again.
    EXPECT_EQ(filter.binds, 1);
    EXPECT_FALSE(c.IsFilterApplied());
}

// A distinct count above zero, a FilterRecord callback and an owned filter expression each
// restrict the view on their own.
TEST(CursorView, EachKindOfRestrictionCounts) {
    FakeCursor c;
    EXPECT_FALSE(c.IsViewRestricted());
    c.SetDistinctFieldCount(1);
    EXPECT_TRUE(c.IsDistinctApplied());
    EXPECT_TRUE(c.IsViewRestricted());
    c.SetDistinctFieldCount(0);
    c.FilterRecord = [](uint8_t*, void*) { return true; };
    EXPECT_TRUE(c.IsFilterApplied());
    c.FilterRecord = nullptr;
    c.SetFilterExpression(std::make_unique<BindingExpression>());
    EXPECT_TRUE(c.IsFilterApplied());
    c.SetFilterExpression(nullptr);
    // Once all three are removed, nothing restricts the view.
    EXPECT_FALSE(c.IsViewRestricted());
}

// The memory manager reports each buffer's exact size, and a new record buffer comes back zeroed.
TEST(CursorBuffers, RecordAndKeyBuffersComeFromTheMemoryManager) {
    FakeCursor c;
    c.AddField("A", aftInteger);
    c.Layout();
    const int64_t before = MemoryManager().TotalMemAllocated();
    uint8_t* record = c.AllocateRecordBuffer();
    EXPECT_EQ(MemoryManager().GetMemoryBufferSize(record), c.RecordBufferSize());
    EXPECT_EQ(std::vector<uint8_t>(record, record + c.RecordBufferSize()),
              std::vector<uint8_t>(static_cast<size_t>(c.RecordBufferSize()), 0));
    uint8_t* key = c.AllocateKeyRecordBuffer();
    EXPECT_EQ(MemoryManager().GetMemoryBufferSize(key), c.KeyBufferSize());

    std::memset(key, 0xCC, static_cast<size_t>(c.KeyBufferSize()));
    // InternalInitKeyBuffer zeroes all KeyBufferSize bytes, then passes the buffer once to the
    // record initialiser with InsertMode false.
    c.InternalInitKeyBuffer(key);
    EXPECT_EQ(std::vector<uint8_t>(key, key + c.KeyBufferSize()),
              std::vector<uint8_t>(static_cast<size_t>(c.KeyBufferSize()), 0));
    ASSERT_EQ(c.initRecordCalls.size(), 1u);
    EXPECT_EQ(c.initRecordCalls[0].Buffer, key);
    EXPECT_FALSE(c.initRecordCalls[0].InsertMode);

    // A key buffer is freed through FreeRecordBuffer as well. Both pointers are nulled, and total
    // allocation returns to its starting value.
    c.FreeRecordBuffer(record);
    c.FreeRecordBuffer(key);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(MemoryManager().TotalMemAllocated(), before);
}

// A saved position holds the record ID and the first and last flags. Restoring it brings all three
// back, whatever moved meanwhile.
TEST(CursorBuffers, SavedPositionComesBackWhateverHappensInBetween) {
    FakeCursor c;
    c.CurrentRecordID = TVOZPageItemID{12, 3};
    c.FirstPosition = false;
    c.LastPosition = true;
    TVOZCursorPosition* pos = c.SavePosition();
    c.CurrentRecordID = TVOZPageItemID{1, 1};
    c.LastPosition = false;
    c.RestorePosition(pos);
    EXPECT_EQ(c.CurrentRecordID, (TVOZPageItemID{12, 3}));
    EXPECT_TRUE(c.LastPosition);
    c.FreePosition(pos);
    EXPECT_EQ(pos, nullptr);

    const int64_t before = MemoryManager().TotalMemAllocated();
    try {
        // When the guard's scope is left, here by the exception, the guard restores the position
        // saved at construction. Its saved position is freed too: the memory total afterwards
        // equals the one taken before it.
        TVOZCursorPositionGuard guard(&c);
        c.CurrentRecordID = TVOZPageItemID{5, 5};
        c.FirstPosition = true;
        throw rtl::Exception("walk failed");
    } catch (const rtl::Exception&) {
    }
    EXPECT_EQ(c.CurrentRecordID, (TVOZPageItemID{12, 3}));
    EXPECT_FALSE(c.FirstPosition);
    EXPECT_TRUE(c.LastPosition);
    EXPECT_EQ(MemoryManager().TotalMemAllocated(), before);
}

}  // namespace
