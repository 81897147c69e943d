/*
 * ReadRows copies every row of a dataset into TQueryRows. Each row looks its values up by field
 * name without regard to case, so "eid" finds EID. A null field reports IsNull and reads as an
 * empty string, while an absent name reports Has false and reads as 0.
 */
#include <gtest/gtest.h>

#include "app/picker/DataSetRows.h"
#include "tests/support/ArrayDataSet.h"

namespace {

using db::Variant;
using db::test::ArrayDataSet;

TEST(DataSetRows, CopiesEveryRowWithTypedValues) {
    ArrayDataSet ds({{"EID", db::ftInteger}, {"ETitle", db::ftWideString, 40}, {"Lat", db::ftFloat},
                     {"Pic", db::ftBlob}});
    ds.Open();
    ds.AppendRecord({Variant(int32_t{7}), Variant(std::u16string(u"نوروز")), Variant(35.5), Variant()});
    // Only EID and Pic are set, so ETitle and Lat stay null in this row.
    ds.Append();
    ds.FieldByName("EID").SetAsInteger(8);
    ds.FieldByName("Pic").SetAsBytes({0x89, 'P', 'N', 'G'});
    ds.Post();

    const app::TQueryRows rows = app::ReadRows(ds);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Int("eid"), 7);
    EXPECT_EQ(rows[0].Str("ETitle"), QString::fromUtf16(u"نوروز"));
    EXPECT_DOUBLE_EQ(rows[0].Float("Lat"), 35.5);
    EXPECT_TRUE(rows[0].IsNull("Pic"));
    EXPECT_EQ(rows[1].Bytes("Pic"), QByteArray("\x89PNG"));
    EXPECT_TRUE(rows[1].IsNull("ETitle"));
    EXPECT_EQ(rows[1].Str("ETitle"), "");
    EXPECT_FALSE(rows[1].Has("Missing"));
    EXPECT_EQ(rows[1].Int("Missing"), 0);
}

}  // namespace
