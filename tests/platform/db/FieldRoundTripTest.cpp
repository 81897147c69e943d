// Every field type through a record buffer and back: values, NULL, empty
// texts, the native date and time forms, and a 1 MB BLOB.
#include <gtest/gtest.h>

#include <cstring>
#include <exception>
#include <string>

#include "tests/support/ArrayDataSet.h"

namespace db::test {
namespace {

std::vector<ColumnSpec> AllTypes() {
    return {{"S", ftString, 10},     {"FC", ftFixedChar, 5}, {"W", ftWideString, 10}, {"G", ftGuid, 38},
            {"SI", ftSmallint},      {"I", ftInteger},       {"WO", ftWord},          {"A", ftAutoInc},
            {"L", ftLargeint},       {"B", ftBoolean},       {"F", ftFloat},          {"CU", ftCurrency},
            {"BC", ftBCD},           {"D", ftDate},          {"T", ftTime},           {"DT", ftDateTime},
            {"TS", ftTimeStamp},     {"BY", ftBytes, 4},     {"VB", ftVarBytes, 8},   {"BL", ftBlob},
            {"M", ftMemo},           {"WM", ftWideMemo},     {"GR", ftGraphic}};
}

class FieldRoundTrip : public ::testing::Test {
protected:
    // The table opens empty; each test appends its own rows.
    FieldRoundTrip() { ds.Open(); }
    // Leaves the record and comes back, so values are read from stored rows.
    void Revisit(int32_t Id) {
        // First and Last move the cursor off the current record, so the Locate that follows reads
        // values from the stored row and not from the edit buffer.
        ds.First();
        ds.Last();
        ASSERT_TRUE(ds.Locate("I", Variant(Id), 0));
    }
    TField& F(const char* Name) { return ds.FieldByName(Name); }
    ArrayDataSet ds{AllTypes()};
};

TEST_F(FieldRoundTrip, DefaultFieldsHaveTheClassOfTheirType) {
    // The 23 entries of AllTypes each give one field.
    ASSERT_EQ(ds.FieldCount(), 23);
    EXPECT_NE(dynamic_cast<TStringField*>(&F("S")), nullptr);
    EXPECT_TRUE(static_cast<TStringField&>(F("FC")).FixedChar());
    EXPECT_NE(dynamic_cast<TWideStringField*>(&F("W")), nullptr);
    EXPECT_NE(dynamic_cast<TGuidField*>(&F("G")), nullptr);
    EXPECT_NE(dynamic_cast<TSmallintField*>(&F("SI")), nullptr);
    EXPECT_NE(dynamic_cast<TWordField*>(&F("WO")), nullptr);
    EXPECT_NE(dynamic_cast<TAutoIncField*>(&F("A")), nullptr);
    EXPECT_NE(dynamic_cast<TLargeintField*>(&F("L")), nullptr);
    EXPECT_NE(dynamic_cast<TCurrencyField*>(&F("CU")), nullptr);
    EXPECT_NE(dynamic_cast<TBCDField*>(&F("BC")), nullptr);
    EXPECT_NE(dynamic_cast<TDateField*>(&F("D")), nullptr);
    EXPECT_NE(dynamic_cast<TTimeField*>(&F("T")), nullptr);
    EXPECT_NE(dynamic_cast<TSQLTimeStampField*>(&F("TS")), nullptr);
    EXPECT_NE(dynamic_cast<TVarBytesField*>(&F("VB")), nullptr);
    EXPECT_NE(dynamic_cast<TMemoField*>(&F("M")), nullptr);
    EXPECT_NE(dynamic_cast<TWideMemoField*>(&F("WM")), nullptr);
    EXPECT_NE(dynamic_cast<TGraphicField*>(&F("GR")), nullptr);
    // W is 10 wide characters plus one, which is 22 bytes. S is 10 bytes plus one, which is 11. VB
    // adds two bytes to its eight, which is 10.
    EXPECT_EQ(F("W").DataSize(), 22);
    EXPECT_EQ(F("S").DataSize(), 11);
    EXPECT_EQ(F("VB").DataSize(), 10);
    EXPECT_EQ(F("TS").DataSize(), 16);
    EXPECT_EQ(F("I").FieldNo(), 6);
}

TEST_F(FieldRoundTrip, ValuesComeBackAsWritten) {
    const rtl::TDateTime day = rtl::EncodeDate(2019, 3, 21);
    const rtl::TDateTime moment = day + rtl::EncodeTime(10, 15, 0, 0);
    std::vector<uint8_t> big(1 << 20);
    // Fills the megabyte with a pattern that depends on position instead of zeros, so the
    // comparison after SaveToStream checks the content and not only the length.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>((i * 131) ^ (i >> 9));

    ds.Append();
    F("S").SetAsString("\xD3\xE1\xC7\xE3 ABCDEFGH");  // cut to 10 characters
    F("FC").SetAsString("ab");
    F("W").SetAsWideString(u"\u0633\u0644\u0627\u0645\u200C\u0647\u0627");
    // 36 GUID characters plus two braces fit the size of 38 exactly.
    F("G").SetAsString("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    // SI and WO take the ends of their ranges, and L takes INT64_MIN, so any narrowing or sign
    // loss in the buffer would show.
    F("SI").SetAsInteger(-32768);
    F("I").SetAsInteger(1);
    F("WO").SetAsInteger(65535);
    F("A").SetAsInteger(7);
    F("L").SetAsLargeInt(INT64_MIN);
    F("B").SetAsBoolean(true);
    F("F").SetAsFloat(-1.5e-300);
    F("CU").SetAsCurrency(12.3456);
    F("BC").SetAsFloat(0.1);
    F("D").SetAsDateTime(day);
    // The 250 ms do not show in AsString ("10:15:00") but are kept in the native form checked
    // below.
    F("T").SetAsDateTime(rtl::EncodeTime(10, 15, 0, 250));
    F("DT").SetAsDateTime(moment);
    // This adds 5 ms. The float sum is not exact, so the read-back uses EXPECT_NEAR, while the
    // native Fractions must be exactly 5.
    F("TS").SetAsDateTime(moment + rtl::EncodeTime(0, 0, 0, 5));
    F("BY").SetAsBytes({1, 2, 3, 4});
    F("VB").SetAsBytes({9, 8, 7});
    TBytesStream blob(big);
    static_cast<TBlobField&>(F("BL")).LoadFromStream(blob);
    // LoadFromStream marks the BLOB modified before Post.
    EXPECT_TRUE(static_cast<TBlobField&>(F("BL")).Modified());
    F("M").SetAsString("memo \xC7");
    F("WM").SetAsWideString(u"\u06A9\u062A\u0627\u0628");
    F("GR").SetAsBytes({0xFF, 0xD8, 0xFF});
    ds.Post();
    Revisit(1);

    // The first four bytes, a space and "ABCDE" make the 10 characters the field keeps.
    EXPECT_EQ(F("S").AsString(), "\xD3\xE1\xC7\xE3 ABCDE");
    // The same ten characters read as wide text: the four 8-bit bytes become four wide characters.
    EXPECT_EQ(F("S").AsWideString(), u"\u0633\u0644\u0627\u0645 ABCDE");
    EXPECT_EQ(F("FC").AsString(), "ab");
    EXPECT_EQ(F("W").AsWideString(), u"\u0633\u0644\u0627\u0645\u200C\u0647\u0627");
    EXPECT_EQ(F("G").AsString(), "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    EXPECT_EQ(F("SI").AsInteger(), -32768);
    EXPECT_EQ(F("WO").AsInteger(), 65535);
    EXPECT_EQ(F("A").AsInteger(), 7);
    EXPECT_EQ(F("L").AsLargeInt(), INT64_MIN);
    EXPECT_EQ(F("L").AsString(), "-9223372036854775808");
    EXPECT_TRUE(F("B").AsBoolean());
    EXPECT_EQ(F("B").AsString(), "True");
    EXPECT_EQ(F("F").AsFloat(), -1.5e-300);
    EXPECT_EQ(F("CU").AsCurrency(), 12.3456);
    EXPECT_EQ(F("CU").AsString(), "12.3456");
    EXPECT_EQ(F("BC").AsFloat(), 0.1);
    EXPECT_EQ(F("D").AsDateTime(), day);
    EXPECT_EQ(F("D").AsString(), "2019-03-21");
    EXPECT_EQ(F("T").AsString(), "10:15:00");
    EXPECT_EQ(F("DT").AsDateTime(), moment);
    EXPECT_EQ(F("DT").AsString(), "2019-03-21 10:15:00");
    // The read-back is compared to 1e-9 of a day, because the TDateTime sum for the timestamp is a
    // float.
    EXPECT_NEAR(F("TS").AsDateTime(), moment + rtl::EncodeTime(0, 0, 0, 5), 1e-9);
    EXPECT_EQ(F("BY").AsBytes(), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(F("VB").AsBytes(), (std::vector<uint8_t>{9, 8, 7}));
    auto& bl = static_cast<TBlobField&>(F("BL"));
    // 1 << 20 is 1048576 bytes.
    EXPECT_EQ(bl.BlobSize(), 1 << 20);
    TBytesStream out;
    bl.SaveToStream(out);
    // EXPECT_TRUE on == reports only the expression on failure, not both megabyte vectors.
    EXPECT_TRUE(out.Bytes() == big);
    EXPECT_EQ(F("M").AsString(), "memo \xC7");
    EXPECT_EQ(F("WM").AsWideString(), u"\u06A9\u062A\u0627\u0628");
    EXPECT_EQ(F("WM").AsVariant(), Variant(std::u16string(u"\u06A9\u062A\u0627\u0628")));
    EXPECT_EQ(F("GR").AsBytes(), (std::vector<uint8_t>{0xFF, 0xD8, 0xFF}));

    // The native forms the fields exchange with the data set.
    int32_t date = 0;
    ASSERT_TRUE(F("D").GetData(&date));
    // This equals 43545 (the TDateTime of the same day, checked in ConversionsAndRefusals) plus
    // 693594.
    EXPECT_EQ(date, 737139);
    double dateTime = 0;
    ASSERT_TRUE(F("DT").GetData(&dateTime));
    // 737139 days times 86400000 ms is 63688809600000, and adding 36900000 ms for 10:15:00 gives
    // this value.
    EXPECT_EQ(dateTime, 63688846500000.0);
    int32_t time = 0;
    ASSERT_TRUE(F("T").GetData(&time));
    // 10·3600000 + 15·60000 + 250 = 36900250 ms since midnight.
    EXPECT_EQ(time, 36900250);
    int16_t flag = 0;
    ASSERT_TRUE(F("B").GetData(&flag));
    // True is stored as an int16 with all bits set.
    EXPECT_EQ(flag, -1);
    TSQLTimeStamp ts{};
    ASSERT_TRUE(F("TS").GetData(&ts));
    EXPECT_EQ(ts.Year, 2019);
    EXPECT_EQ(ts.Hour, 10);
    EXPECT_EQ(ts.Fractions, 5u);
}

// Record 1 sets only I, so every other field is NULL. Record 2 adds empty texts and a zero.
TEST_F(FieldRoundTrip, NullAndEmptyValues) {
    ds.Append();
    F("I").SetAsInteger(1);
    ds.Post();
    ds.Append();
    F("I").SetAsInteger(2);
    F("S").SetAsString("");
    F("W").SetAsWideString(u"");
    F("M").SetAsString("");
    F("L").SetAsLargeInt(0);
    ds.Post();

    Revisit(1);
    for (int32_t i = 0; i < ds.FieldCount(); ++i) {
        TField& f = ds.Fields()[i];
        if (f.FieldName() == "I") continue;
        SCOPED_TRACE(f.FieldName());
        EXPECT_TRUE(f.IsNull());
        EXPECT_TRUE(VarIsNull(f.AsVariant()));
        EXPECT_EQ(f.AsString(), "");
    }
    // A NULL number reads as 0, a NULL boolean as false and a NULL date as 0.0.
    EXPECT_EQ(F("SI").AsInteger(), 0);
    EXPECT_FALSE(F("B").AsBoolean());
    EXPECT_EQ(F("DT").AsDateTime(), 0.0);

    Revisit(2);
    EXPECT_FALSE(F("S").IsNull());  // an empty text is a value, not NULL
    EXPECT_EQ(F("S").AsVariant(), Variant(std::string()));
    EXPECT_FALSE(F("W").IsNull());
    EXPECT_FALSE(F("L").IsNull());
    EXPECT_TRUE(F("M").IsNull());   // an empty BLOB is NULL in this data set
    EXPECT_TRUE(F("BL").IsNull());

    // Clearing stores NULL; an empty text clears a number.
    ds.Edit();
    // Three routes to NULL: Clear, empty text on a number, and a Null variant.
    F("L").Clear();
    F("SI").SetAsString("");
    F("S").SetValue(Variant::Null());
    ds.Post();
    Revisit(2);
    EXPECT_TRUE(F("L").IsNull());
    EXPECT_TRUE(F("SI").IsNull());
    EXPECT_TRUE(F("S").IsNull());
}

TEST_F(FieldRoundTrip, ConversionsAndRefusals) {
    ds.Append();
    F("I").SetAsString("42");
    // Text set into an integer field comes back as an int32 variant.
    EXPECT_EQ(F("I").AsVariant(), Variant(int32_t{42}));
    F("S").SetAsInteger(-7);
    EXPECT_EQ(F("S").AsInteger(), -7);
    // The string field stores numbers as text and parses them back.
    F("S").SetAsFloat(2.5);
    EXPECT_EQ(F("S").AsFloat(), 2.5);
    F("B").SetAsString("f");
    EXPECT_FALSE(F("B").AsBoolean());
    // "f" and "TRUE" are both accepted, so boolean text ignores case.
    F("B").SetAsString("TRUE");
    EXPECT_TRUE(F("B").AsBoolean());
    F("W").SetAsString("\xD3\xE1");  // 8-bit text into a wide field
    EXPECT_EQ(F("W").AsWideString(), u"\u0633\u0644");
    F("S").SetAsWideString(u"\u06CC\u4E2D");  // best fit for FARSI YEH, '?' for what the code page lacks
    EXPECT_EQ(F("S").AsString(), "\xED?");
    F("D").SetAsString("2019-03-21");
    EXPECT_EQ(F("D").AsDateTime(), 43545.0);
    F("F").SetValue(Variant(int32_t{3}));
    EXPECT_EQ(F("F").AsFloat(), 3.0);

    // Each action must throw EDatabaseError with exactly this message. If it does not throw,
    // ADD_FAILURE records that; any other exception type leaves the test.
    struct Refusal { const char* Field; std::function<void()> Act; const char* Message; };
    const Refusal refusals[] = {
        {"SI", [&] { F("SI").SetAsInteger(40000); },
         "40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
        {"WO", [&] { F("WO").SetAsInteger(-1); }, "-1 is not a valid value for field 'WO'. The allowed range is 0 to 65535"},
        {"I", [&] { F("I").SetAsString("12x"); }, "'12x' is not a valid integer value for field 'I'"},
        {"F", [&] { F("F").SetAsString("1,5"); }, "'1,5' is not a valid floating point value for field 'F'"},
        {"B", [&] { F("B").SetAsString("maybe"); }, "'maybe' is not a valid boolean value for field 'B'"},
        {"D", [&] { F("D").SetAsString("2019-02-30"); }, "'2019-02-30' is not a valid date and time value for field 'D'"},
        {"I", [&] { (void)F("I").AsDateTime(); }, "Cannot access field 'I' as type DateTime"},
        {"BY", [&] { (void)F("BY").AsInteger(); }, "Cannot access field 'BY' as type Integer"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.Message);
        try {
            r.Act();
            ADD_FAILURE();
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), r.Message);
        }
    }
    // SI was never set before its refused 40000, so it is still NULL.
    EXPECT_EQ(F("SI").IsNull(), true);  // a refused value leaves the field as it was
    auto& range = static_cast<TIntegerField&>(F("I"));
    // The bounds are inclusive: 11 is refused and 10 is taken.
    range.SetMinValue(1);
    range.SetMaxValue(10);
    EXPECT_THROW(range.SetAsInteger(11), EDatabaseError);
    range.SetAsInteger(10);
    // Cancel discards the appended row.
    ds.Cancel();
}

// A signed whole number in a variant of any width sets a field as the same
// number set directly does, refusals included, and a NULL variant clears it.
TEST_F(FieldRoundTrip, SignedVariantsSetAsTheirNumber) {
    ds.Append();
    const Variant values[] = {Variant(int8_t{-5}), Variant(int16_t{300}), Variant(int32_t{-70000}),
                              Variant(int64_t{5000000000}), Variant(int32_t{1})};
    for (const char* name : {"SI", "I", "WO", "L", "F", "S", "B", "CU", "BC"})
        for (const Variant& v : values) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(v.AsInt64()));
            std::string direct, viaVariant;
            try {
                F(name).SetAsLargeInt(v.AsInt64());
                direct = F(name).AsString();
            } catch (const std::exception& e) {
                direct = std::string("refused: ") + e.what();
            }
            // Clearing between the paths keeps a variant path that silently sets nothing from
            // still reading the direct value and matching by accident.
            F(name).Clear();
            try {
                F(name).SetValue(v);
                viaVariant = F(name).AsString();
            } catch (const std::exception& e) {
                viaVariant = std::string("refused: ") + e.what();
            }
            EXPECT_EQ(viaVariant, direct);
            F(name).SetValue(Variant::Null());
            EXPECT_TRUE(F(name).IsNull());
        }
    ds.Cancel();
}

// A BLOB written in write mode starts empty; a write stream closed without
// writing into an empty value changes nothing.
TEST_F(FieldRoundTrip, BlobStreams) {
    ds.Append();
    F("I").SetAsInteger(1);
    auto& m = static_cast<TBlobField&>(F("M"));
    { auto s = ds.CreateBlobStream(&m, bmWrite); }
    EXPECT_FALSE(m.Modified());
    m.SetAsString("first text");
    m.SetAsString("second");  // a write stream starts from an empty value
    EXPECT_EQ(m.AsString(), "second");
    {
        // bmReadWrite keeps the existing text, so seeking to the end and writing appends.
        auto s = ds.CreateBlobStream(&m, bmReadWrite);
        s->Seek(0, rtl::soEnd);
        s->WriteBuffer("!", 1);
    }
    EXPECT_EQ(m.AsString(), "second!");
    ds.Post();
    EXPECT_EQ(m.AsString(), "second!");
    // The record is in browse state after Post, so a write stream is refused.
    EXPECT_THROW(ds.CreateBlobStream(&m, bmWrite), EDatabaseError);  // browsing
    ds.Edit();
    // Clearing inside the edit makes the BLOB NULL until Cancel restores the posted value.
    m.Clear();
    EXPECT_TRUE(m.IsNull());
    ds.Cancel();
    EXPECT_EQ(m.AsString(), "second!");  // cancelled with the edit
}

}  // namespace
}  // namespace db::test
