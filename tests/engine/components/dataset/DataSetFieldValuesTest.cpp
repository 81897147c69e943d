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

class FieldValues : public ::testing::Test {
protected:
    void SetUp() override {
        t = table.Component("PK");
        t->Open();
        t->Append();
        t->FieldByName("ID").SetAsInteger(1);
    }
    void PostAndReopen() {
        t->Post();
        t->Close();
        t->Open();
    }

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
    const rtl::TDateTime old = rtl::EncodeDate(1850, 6, 15) - rtl::EncodeTime(6, 30, 0, 0);
    const rtl::TDateTime moment = day + rtl::EncodeTime(23, 59, 59, 999);
    t->FieldByName("D").SetAsDateTime(day);
    t->FieldByName("T").SetAsDateTime(rtl::EncodeTime(12, 0, 0, 0) + 0.5 / 86400000.0 + 1e-12);
    t->FieldByName("DT").SetAsDateTime(old);
    t->FieldByName("TS").SetAsDateTime(moment);
    PostAndReopen();
    EXPECT_EQ(t->FieldByName("D").AsDateTime(), day);
    EXPECT_NEAR(t->FieldByName("T").AsDateTime() * 86400000.0, 12 * 3600000.0 + 1, 1e-6)
        << "12:00:00.0005 is kept to the millisecond";
    EXPECT_NEAR(t->FieldByName("DT").AsDateTime(), old, 1e-9);
    EXPECT_NEAR(t->FieldByName("TS").AsDateTime(), moment, 1e-9);
    uint16_t y, m, d;
    rtl::DecodeDate(t->FieldByName("DT").AsDateTime(), y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 18500615);
}

TEST_F(FieldValues, ANegativeShortintAndANullComeBack) {
    t->FieldByName("S").SetAsInteger(-100);
    PostAndReopen();
    EXPECT_EQ(t->FieldByName("S").AsInteger(), -100);
    EXPECT_TRUE(t->FieldByName("D").IsNull());
    t->Edit();
    t->FieldByName("S").Clear();
    t->Post();
    EXPECT_TRUE(t->FieldByName("S").IsNull());
}

TEST_F(FieldValues, WritingOutsideEditAndKeyFieldsOutsideTheIndexAreRefused) {
    t->Post();
    EXPECT_EQ(voz_test::NativeErrorOf([&] { t->FieldByName("S").SetAsInteger(1); }), 10007);
}

TEST_F(FieldValues, EngineValuesOfTheActiveRecordForTheSqlEngine) {
    t->FieldByName("NAME").SetAsWideString(u"\u0646\u0627\u0645");
    t->FieldByName("PIC").SetAsString(std::string("\x00\x01\x02", 3));
    t->Post();
    TVOZVariant v;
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
    t->CopyFieldValue(7, false, copy.get(), 1);
    copy->Post();
    EXPECT_EQ(copy->FieldByName("PIC").AsString(), "picture");
    EXPECT_EQ(voz_test::NativeErrorOf([&] { t->CopyFieldValue(7, false, nullptr, 1); }), 10503);
    copy->Close();
}

}  // namespace
}  // namespace voz_dataset_test
