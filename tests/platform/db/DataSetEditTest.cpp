// Editing: read-only refusal, required fields, the error actions of a
// failing post, whole records, Modified and CheckBrowseMode.
#include <gtest/gtest.h>

#include "DataSetTestSupport.h"

namespace db::test {
namespace {

class EditTest : public ::testing::Test {
protected:
    EditTest() {
        ds.SetName("People");
        ds.Open();
        FillPeople(ds, 3);
        ds.First();
    }
    ArrayDataSet ds{PeopleColumns()};
};

TEST_F(EditTest, ReadOnlyDataSetRefusesChanges) {
    ds.ReadOnlyData = true;
    struct Case { const char* Name; std::function<void()> Act; };
    const Case cases[] = {{"Insert", [&] { ds.Insert(); }}, {"Append", [&] { ds.Append(); }},
                          {"Edit", [&] { ds.Edit(); }},
                          {"AppendRecord", [&] { ds.AppendRecord({Variant(int32_t{9})}); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            c.Act();
            ADD_FAILURE();
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), "People: Cannot modify a read-only dataset");
        }
        EXPECT_EQ(ds.State(), dsBrowse);
    }
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_FALSE(ds.CanModify());
    EXPECT_FALSE(ds.FieldByName("ID").CanModify());
}

TEST_F(EditTest, RequiredFieldMustHaveAValue) {
    std::vector<std::string> focused;
    ds.Append();
    ds.FieldByName("Name").SetAsWideString(u"Nobody");
    try {
        ds.Post();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Field 'ID' must have a value");
    }
    EXPECT_EQ(ds.State(), dsInsert);  // still inserting: the caller can correct and post again
    ds.FieldByName("ID").SetAsInteger(4);
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 4);
    // A read-only field is not checked.
    ds.FieldByName("ID").SetReadOnly(true);
    ds.Append();
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 5);
    try {
        ds.Edit();
        ds.FieldByName("ID").SetAsInteger(1);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "People: Field 'ID' cannot be modified");
    }
    ds.Cancel();
}

TEST_F(EditTest, PostErrorActions) {
    std::vector<std::string> seen;
    TDataAction answer = daFail;
    ds.OnPostError = [&](TDataSet&, EDatabaseError& e, TDataAction& action) {
        seen.push_back(e.what());
        action = answer;
    };
    // Retry: the handler asks again and the second post succeeds.
    ds.FailPosts = 1;
    answer = daRetry;
    ds.Edit();
    ds.FieldByName("City").SetAsString("Qom");
    ds.Post();
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.FieldByName("City").AsString(), "Qom");
    // Abort: a silent abort; the edit stays open.
    ds.FailPosts = 1;
    answer = daAbort;
    ds.Edit();
    ds.FieldByName("City").SetAsString("Yazd");
    EXPECT_THROW(ds.Post(), rtl::EAbort);
    EXPECT_EQ(ds.State(), dsEdit);
    // Fail: the error itself; the edit stays open and can be posted again.
    ds.FailPosts = 1;
    answer = daFail;
    EXPECT_THROW(ds.Post(), EDatabaseError);
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("City").AsString(), "Yazd");
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(EditTest, CheckBrowseModePostsOnlyWhatChanged) {
    ds.Edit();
    ds.CheckBrowseMode();  // nothing changed: cancelled
    EXPECT_EQ(ds.State(), dsBrowse);
    ds.Edit();
    ds.FieldByName("City").SetAsString("Rasht");
    EXPECT_TRUE(ds.Modified());
    ds.Next();  // moving posts the change
    EXPECT_EQ(ds.State(), dsBrowse);
    ds.First();
    EXPECT_EQ(ds.FieldByName("City").AsString(), "Rasht");
    // Closing while editing: the framework's close goes through the same path.
    ds.Edit();
    ds.FieldByName("City").SetAsString("Lost");
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("City").AsString(), "Rasht");
}

TEST_F(EditTest, WholeRecords) {
    ds.Last();
    ds.InsertRecord({Variant(int32_t{10}), Variant(std::u16string(u"Ten"))});
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 10);
    ds.Next();
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 3);  // inserted before the last record
    ds.AppendRecord({Variant(int32_t{11}), Variant(), Variant("C9")});
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 11);
    EXPECT_TRUE(ds.FieldByName("Name").IsNull());  // an empty value leaves the field as initialised
    ds.SetFields({Variant(), Variant(std::u16string(u"Eleven"))});
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("Name").AsWideString(), u"Eleven");
    EXPECT_THROW(ds.AppendRecord({Variant(int32_t{1}), Variant(), Variant(), Variant()}), EDatabaseError);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(ds.FieldValues("ID;City"), VarArrayOf({Variant(int32_t{11}), Variant("C9")}));
}

}  // namespace
}  // namespace db::test
