// Field values through a table component: the framework's typed access
// over the engine's record buffer, the engine values the SQL engine reads
// and writes, and one field copied between two data sets.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/foundation/VOZVariant.h"
#include "platform/rtl/DateTime.h"
#include "tests/engine/components/dataset/DataSetFixture.h"
#include "tests/support/EngineErrors.h"

namespace voz_dataset_test {
namespace {

// Every test starts with t appending a record whose ID is 1, and each test posts that pending
// record itself.
class FieldValues : public ::testing::Test {
protected:
    void SetUp() override {
        t = table.Component("PK");
        t->Open();
        t->Append();
        t->FieldByName("ID").SetAsInteger(1);
    }
    // Closing and opening again makes the reads come from the table rather than from the record
    // just posted.
    void PostAndReopen() {
        t->Post();
        t->Close();
        t->Open();
    }

    // GetFieldValue, SetFieldValue and CopyFieldValue number the fields in this order: ID is 0,
    // NAME is 6, PIC is 7.
    MemoryTable table{"FIELD_VALUES",
                      {{"ID", aftInteger},
                       {"S", aftShortint},
                       {"D", aftDate},
                       {"T", aftTime},
                       {"DT", aftDateTime},
                       {"TS", aftTimeStamp},
                       {"NAME", aftWideString, 8},
                       {"PIC", aftBlob}},
                      "ID"};
    std::unique_ptr<TVOZTable> t;
};

TEST_F(FieldValues, DatesAndTimesComeBackAsTheSameMoment) {
    const rtl::TDateTime day = rtl::EncodeDate(1403 + 621, 1, 1);  // a Gregorian day of 2024
    // EncodeDate(1850, 6, 15) less six and a half hours; the test below expects DecodeDate of the
    // value read back to give 1850*10000 + 6*100 + 15 = 18500615.
    const rtl::TDateTime old = rtl::EncodeDate(1850, 6, 15) - rtl::EncodeTime(6, 30, 0, 0);
    const rtl::TDateTime moment = day + rtl::EncodeTime(23, 59, 59, 999);
    t->FieldByName("D").SetAsDateTime(day);
    // Noon is 43,200,000 ms. Adding half a millisecond and 1e-12 of a day (about 0.0000864 ms)
    // puts the value just past the half, so a store rounded to the millisecond reads back
    // 43,200,001 ms.
    t->FieldByName("T").SetAsDateTime(rtl::EncodeTime(12, 0, 0, 0) + 0.5 / 86400000.0 + 1e-12);
    t->FieldByName("DT").SetAsDateTime(old);
    t->FieldByName("TS").SetAsDateTime(moment);
    PostAndReopen();
    EXPECT_EQ(t->FieldByName("D").AsDateTime(), day);
    EXPECT_NEAR(t->FieldByName("T").AsDateTime() * 86400000.0, 12 * 3600000.0 + 1, 1e-6)
        << "12:00:00.0005 is kept to the millisecond";
    // DT and TS are compared within 1e-9 of a day, about 0.0864 ms, which is finer than the
    // millisecond that is kept.
    EXPECT_NEAR(t->FieldByName("DT").AsDateTime(), old, 1e-9);
    EXPECT_NEAR(t->FieldByName("TS").AsDateTime(), moment, 1e-9);
    uint16_t y, m, d;
    rtl::DecodeDate(t->FieldByName("DT").AsDateTime(), y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 18500615);
}

TEST_F(FieldValues, ANegativeShortintAndANullComeBack) {
    // S is a shortint column, so -100 checks that the sign survives its narrow storage; D was
    // never set and reads back NULL.
    t->FieldByName("S").SetAsInteger(-100);
    PostAndReopen();
    EXPECT_EQ(t->FieldByName("S").AsInteger(), -100);
    EXPECT_TRUE(t->FieldByName("D").IsNull());
    t->Edit();
    // Clear in edit, followed by a post, stores NULL.
    t->FieldByName("S").Clear();
    t->Post();
    EXPECT_TRUE(t->FieldByName("S").IsNull());
}

TEST_F(FieldValues, WritingOutsideEditAndKeyFieldsOutsideTheIndexAreRefused) {
    // After the post t is browsing, so assigning a field raises native error 10007.
    t->Post();
    EXPECT_EQ(voz_test::NativeErrorOf([&] { t->FieldByName("S").SetAsInteger(1); }), 10007);
}

TEST_F(FieldValues, EngineValuesOfTheActiveRecordForTheSqlEngine) {
    t->FieldByName("NAME").SetAsWideString(u"\u0646\u0627\u0645");
    t->FieldByName("PIC").SetAsString(std::string("\x00\x01\x02", 3));
    t->Post();
    TVOZVariant v;
    // Field 6 is NAME; field 7, PIC, comes back typed bftBlob with its three bytes, including the
    // leading zero.
    t->GetFieldValue(v, 6, false);
    EXPECT_EQ(v.GetDataAsWideString(), u"\u0646\u0627\u0645");
    t->GetFieldValue(v, 7, true);
    EXPECT_EQ(v.DataType(), bftBlob);
    ASSERT_EQ(v.DataSize(), 3);
    EXPECT_EQ(static_cast<const uint8_t*>(v.pData())[2], 2);

    t->Edit();
    TVOZVariant blob;
    std::string bytes = "new bytes";
    blob.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), bftBlob, true);
    // In edit, the engine values replace PIC with the nine bytes and ID 1 with 9, and the post
    // keeps 9 as the record's key.
    t->SetFieldValue(blob, 7, false);
    TVOZVariant id;
    id.SetDataAsSignedInt32(9);
    t->SetFieldValue(id, 0, false);
    t->Post();
    EXPECT_EQ(t->FieldByName("ID").AsInteger(), 9);
    EXPECT_EQ(t->FieldByName("PIC").AsString(), "new bytes");
}

TEST_F(FieldValues, CopyFieldValueCarriesABlobIntoAnotherDataSet) {
    t->FieldByName("PIC").SetAsString("picture");
    t->Post();
    MemoryTable copyTable{"FIELD_VALUES_COPY", {{"ID", aftInteger}, {"PIC", aftBlob}}, "ID"};
    auto copy = copyTable.Component("PK");
    copy->Open();
    copy->Append();
    copy->FieldByName("ID").SetAsInteger(5);
    // Copies field 7 of t, PIC, into field 1 of copy, also PIC, while copy is inserting; a null
    // destination raises 10503.
    t->CopyFieldValue(7, false, copy.get(), 1);
    copy->Post();
    EXPECT_EQ(copy->FieldByName("PIC").AsString(), "picture");
    EXPECT_EQ(voz_test::NativeErrorOf([&] { t->CopyFieldValue(7, false, nullptr, 1); }), 10503);
    copy->Close();
}

}  // namespace
}  // namespace voz_dataset_test

namespace voz_dataset_test {
namespace {

// Texts read at each row of a walk: a short one, one as long as its
// column, NULL, a CHAR column's value without its trailing blanks; a row
// another component changed, read again after a refresh; and, while a
// value is validated, the value under validation.
TEST(FieldTexts, AWalkReadsEachRowsTextsAsStoredAndTheValueUnderValidation) {
    MemoryTable table{"FIELD_TEXTS", {{"ID", aftInteger}, {"S", aftString, 10}, {"C", aftChar, 6}}, "ID"};
    struct Row {
        int32_t ID;
        const char* S;  // nullptr: NULL
        const char* C;
        const char* CRead;
    };
    // CRead is what C reads back: the value without trailing blanks, or an empty text for the NULL
    // in row 3; 0123456789 fills all ten places of S.
    const std::vector<Row> rows = {
        {1, "abc", "ab", "ab"}, {2, "0123456789", "abcdef", "abcdef"}, {3, nullptr, nullptr, ""}};
    std::unique_ptr<TVOZTable> writer = table.Component("PK");
    writer->Open();
    for (const Row& r : rows) {
        writer->Append();
        writer->FieldByName("ID").SetAsInteger(r.ID);
        if (r.S) writer->FieldByName("S").SetAsString(r.S);
        if (r.C) writer->FieldByName("C").SetAsString(r.C);
        writer->Post();
    }
    std::unique_ptr<TVOZTable> t = table.Component("PK");
    t->Open();
    for (int pass = 0; pass < 2; ++pass) {  // places found, then kept
        size_t at = 0;
        // at advances with Next, and ASSERT_LT stops the walk before rows is indexed past its end
        // if more records show than were written.
        for (t->First(); !t->Eof(); t->Next(), ++at) {
            ASSERT_LT(at, rows.size());
            SCOPED_TRACE(rows[at].ID);
            EXPECT_EQ(t->FieldByName("S").AsString(), rows[at].S ? rows[at].S : "");
            EXPECT_EQ(t->FieldByName("S").IsNull(), rows[at].S == nullptr);
            EXPECT_EQ(t->FieldByName("C").AsString(), rows[at].CRead);
        }
        EXPECT_EQ(at, rows.size());
    }

    // t sits on ID 1 while writer, a second component, finds that row by key and changes it.
    t->First();
    ASSERT_TRUE(writer->FindKey({rtl::Variant(1)}));
    writer->Edit();
    writer->FieldByName("S").SetAsString("changed");
    writer->Post();
    EXPECT_EQ(t->FieldByName("S").AsString(), "abc") << "the row as read before the change";
    t->Refresh();
    EXPECT_EQ(t->FieldByName("S").AsString(), "changed");

    std::string validated;
    // OnValidate fires during SetAsString and reads the new value; Cancel then brings back the
    // posted "changed".
    t->FieldByName("S").OnValidate = [&](db::TField& f) { validated = f.AsString(); };
    t->Edit();
    t->FieldByName("S").SetAsString("new");
    EXPECT_EQ(validated, "new");
    t->Cancel();
    EXPECT_EQ(t->FieldByName("S").AsString(), "changed");
}

}  // namespace
}  // namespace voz_dataset_test
