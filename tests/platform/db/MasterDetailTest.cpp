// A detail data set following its master, and the refusal of a circle.
#include <gtest/gtest.h>

#include "DataSetTestSupport.h"

namespace db::test {
namespace {

std::vector<std::u16string> Titles(ArrayDataSet& ds) {
    std::vector<std::u16string> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName("Title").AsWideString());
    return out;
}

TEST(MasterDetail, DetailFollowsItsMaster) {
    ArrayDataSet groups({{"GroupID", ftInteger}, {"Name", ftWideString, 20}});
    groups.Open();
    groups.AppendRecord({Variant(int32_t{1}), Variant(std::u16string(u"Family"))});
    groups.AppendRecord({Variant(int32_t{2}), Variant(std::u16string(u"Work"))});
    groups.AppendRecord({Variant(int32_t{3}), Variant(std::u16string(u"Empty"))});

    ArrayDataSet phones({{"ID", ftInteger}, {"GroupID", ftInteger}, {"Title", ftWideString, 20}});
    phones.Open();
    phones.AppendRecord({Variant(int32_t{1}), Variant(int32_t{1}), Variant(std::u16string(u"Mother"))});
    phones.AppendRecord({Variant(int32_t{2}), Variant(int32_t{2}), Variant(std::u16string(u"Boss"))});
    phones.AppendRecord({Variant(int32_t{3}), Variant(int32_t{1}), Variant(std::u16string(u"Brother"))});
    phones.Close();

    TDataSource groupSource;
    groupSource.SetDataSet(&groups);
    phones.SetDetailFields("GroupID");
    phones.SetMasterFields("GroupID");
    phones.SetMasterSource(&groupSource);
    groups.First();
    phones.Open();
    EXPECT_EQ(Titles(phones), (std::vector<std::u16string>{u"Mother", u"Brother"}));

    groups.Next();  // the master moves: the detail follows, on its first record
    EXPECT_EQ(phones.FieldByName("Title").AsWideString(), u"Boss");
    EXPECT_EQ(phones.RecordCount(), 1);
    groups.Next();
    EXPECT_TRUE(phones.IsEmpty());

    // A new detail record starts with the master's values before OnNewRecord runs.
    int32_t seen = 0;
    phones.OnNewRecord = [&](TDataSet& d) { seen = d.FieldByName("GroupID").AsInteger(); };
    phones.Append();
    EXPECT_EQ(seen, 3);
    phones.FieldByName("Title").SetAsWideString(u"Friend");
    phones.Post();
    EXPECT_EQ(Titles(phones), (std::vector<std::u16string>{u"Friend"}));

    // Changing the master's key field moves the detail too.
    groups.First();
    EXPECT_EQ(phones.RecordCount(), 2);
    groups.Edit();
    groups.FieldByName("GroupID").SetAsInteger(3);
    EXPECT_EQ(Titles(phones), (std::vector<std::u16string>{u"Friend"}));
    groups.Cancel();
    EXPECT_EQ(phones.RecordCount(), 2);

    // Closing the master (the link goes inactive) cancels the detail's range.
    groups.Close();
    EXPECT_EQ(phones.RecordCount(), 4);
}

TEST(MasterDetail, CircularLinksAreRefused) {
    ArrayDataSet a({{"ID", ftInteger}}), b({{"ID", ftInteger}}), c({{"ID", ftInteger}});
    a.SetName("A");
    b.SetName("B");
    c.SetName("C");
    TDataSource sa, sb, sc;
    sa.SetDataSet(&a);
    sb.SetDataSet(&b);
    sc.SetDataSet(&c);
    b.SetMasterSource(&sa);  // A -> B
    c.SetMasterSource(&sb);  // B -> C
    try {
        a.SetMasterSource(&sc);  // C -> A would close the circle
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "A: Circular datalinks are not allowed");
    }
    EXPECT_EQ(a.MasterSource(), nullptr);
    EXPECT_THROW(a.SetMasterSource(&sa), EDatabaseError);  // its own source
    EXPECT_TRUE(sa.IsLinkedTo(&c));
    EXPECT_FALSE(sc.IsLinkedTo(&a));
    c.SetMasterSource(nullptr);
    a.SetMasterSource(&sc);  // no circle any more
    EXPECT_EQ(a.MasterSource(), &sc);
}

}  // namespace
}  // namespace db::test
