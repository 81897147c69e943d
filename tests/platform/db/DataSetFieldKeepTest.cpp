// The fields a data set makes from its definitions, set aside at a close
// and handed out again at the next open over the same definitions: a
// reopen looks as one that makes every field anew. A field a caller set
// anything on, or definitions that changed, give new fields; while closed
// the data set shows no fields.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "DataSetTestSupport.h"

namespace db::test {
namespace {

class FieldKeep : public ::testing::Test {
protected:
    FieldKeep() : ds(PeopleColumns()) {
        ds.KeepsFieldDefs = true;
        ds.Open();
        FillPeople(ds, 3);
        ds.Close();
        ds.Open();
    }
    ~FieldKeep() override { ds.Close(); }

    // What a reopen shows of the fields: names, kinds and values of the
    // first row.
    void ExpectFreshFields() {
        ASSERT_EQ(ds.FieldCount(), 3);
        for (int32_t i = 0; i < 3; ++i) {
            const TField& f = ds.Fields()[i];
            EXPECT_TRUE(f.HoldsMadeSettings(ds.FieldDefs()[i])) << f.FieldName();
            EXPECT_EQ(f.DataSet(), &ds);
            EXPECT_EQ(f.FieldNo(), i + 1);
            EXPECT_EQ(&ds.FieldByName(f.FieldName()), &f);
        }
        EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 1);
        EXPECT_EQ(ds.FieldByName("Name").AsString(), "P1");
        EXPECT_EQ(ds.FieldByName("City").AsString(), "C1");
        EXPECT_TRUE(ds.FieldByName("ID").Required());
        EXPECT_FALSE(ds.FieldByName("Name").Required());
    }

    ArrayDataSet ds;
};

TEST_F(FieldKeep, AReopenOverTheSameDefinitionsHandsTheSameFieldsOutUnbound) {
    TField* id = &ds.FieldByName("ID");
    ds.Next();
    ds.Close();
    EXPECT_EQ(ds.FieldCount(), 0) << "a closed data set shows no fields";
    EXPECT_EQ(ds.FindField("ID"), nullptr);
    ds.Open();
    EXPECT_EQ(&ds.FieldByName("ID"), id) << "the field set aside serves again";
    ExpectFreshFields();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecordCount(), 3);
}

// A caller that kept a field's pointer over the close and changed the
// field while the data set was closed gets fresh fields at the next open,
// not the changed one.
TEST_F(FieldKeep, AFieldChangedWhileClosedIsNotHandedOutAgain) {
    TField* name = &ds.FieldByName("Name");
    ds.Close();
    name->SetDisplayLabel("Changed while closed");
    ds.Open();
    EXPECT_NE(&ds.FieldByName("Name"), name);
    EXPECT_EQ(ds.FieldByName("Name").DisplayLabel(), "");
    ExpectFreshFields();
}

// Whatever a caller sets on a field while the data set is open is not
// carried into the next open: the field is made again.
struct CallerSetting {
    const char* Name;
    std::function<void(TDataSet&)> Set;
};

void PrintTo(const CallerSetting& Setting, std::ostream* Out) { *Out << Setting.Name; }

class FieldKeepAfterASetting : public FieldKeep, public ::testing::WithParamInterface<CallerSetting> {};

TEST_P(FieldKeepAfterASetting, IsNotCarriedIntoTheNextOpen) {
    GetParam().Set(ds);
    ds.Close();
    ds.Open();
    ExpectFreshFields();
    const TField& id = ds.FieldByName("ID");
    EXPECT_EQ(id.DisplayLabel(), "");
    EXPECT_TRUE(id.Visible());
    EXPECT_FALSE(id.ReadOnly());
    EXPECT_FALSE(id.OnChange);
    EXPECT_FALSE(id.OnValidate);
    EXPECT_EQ(id.Name(), "");
    EXPECT_EQ(static_cast<const TIntegerField&>(id).MinValue(), 0);
    EXPECT_EQ(static_cast<const TIntegerField&>(id).MaxValue(), 0);
    EXPECT_EQ(id.KeyFields(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, FieldKeepAfterASetting,
    ::testing::Values(
        CallerSetting{"DisplayLabel", [](TDataSet& d) { d.FieldByName("ID").SetDisplayLabel("No."); }},
        CallerSetting{"Hidden", [](TDataSet& d) { d.FieldByName("ID").SetVisible(false); }},
        CallerSetting{"ReadOnly", [](TDataSet& d) { d.FieldByName("ID").SetReadOnly(true); }},
        CallerSetting{"NotRequired", [](TDataSet& d) { d.FieldByName("ID").SetRequired(false); }},
        CallerSetting{"OnChange", [](TDataSet& d) { d.FieldByName("ID").OnChange = [](TField&) {}; }},
        CallerSetting{"OnValidate", [](TDataSet& d) { d.FieldByName("ID").OnValidate = [](TField&) {}; }},
        CallerSetting{"ComponentName", [](TDataSet& d) { d.FieldByName("ID").SetName("PeopleID"); }},
        CallerSetting{"Range", [](TDataSet& d) { static_cast<TIntegerField&>(d.FieldByName("ID")).SetMaxValue(9); }},
        CallerSetting{"LookupKeys", [](TDataSet& d) { d.FieldByName("ID").SetKeyFields("City"); }},
        CallerSetting{"OnTheLastField", [](TDataSet& d) { d.FieldByName("City").SetDisplayLabel("Town"); }}),
    [](const ::testing::TestParamInfo<CallerSetting>& Info) { return std::string(Info.param.Name); });

TEST_F(FieldKeep, ChangedDefinitionsGiveFieldsOfTheNewDefinitions) {
    ds.Close();
    // A definition changed while closed: the open describes the columns
    // anew, and the fields are made of that.
    ds.FieldDefs()[2].SetSize(30);
    ds.Open();
    ExpectFreshFields();
    EXPECT_EQ(ds.FieldByName("City").Size(), 10);
}

// A definition whose field takes a size of its own (a GUID's 38
// characters, a text of no size its 20) keeps its field over a reopen
// too.
TEST(FieldKeepOfOwnSize, FieldsSizedByTheirTypeAreHandedOutAgain) {
    ArrayDataSet own({{"ID", ftInteger, 0, true}, {"Key", ftGuid, 0}, {"Tag", ftString, 0}});
    own.KeepsFieldDefs = true;
    own.Open();
    TField* key = &own.FieldByName("Key");
    TField* tag = &own.FieldByName("Tag");
    EXPECT_EQ(key->Size(), 38);
    EXPECT_EQ(tag->Size(), 20);
    own.Close();
    own.Open();
    EXPECT_EQ(&own.FieldByName("Key"), key);
    EXPECT_EQ(&own.FieldByName("Tag"), tag);
    EXPECT_EQ(own.FieldByName("Key").Size(), 38);
    own.Close();
}

TEST_F(FieldKeep, PersistentFieldsTakeTheKeptFieldsPlace) {
    ds.Close();
    auto made = std::make_unique<TIntegerField>();
    made->SetFieldName("ID");
    TField& own = ds.AddField(std::move(made));
    ds.Open();
    EXPECT_FALSE(ds.DefaultFields());
    ASSERT_EQ(ds.FieldCount(), 1);
    EXPECT_EQ(&ds.Fields()[0], &own);
    EXPECT_EQ(own.AsInteger(), 1);
    ds.Close();
    ASSERT_NE(ds.RemoveField(own), nullptr);
    ds.Open();
    EXPECT_TRUE(ds.DefaultFields());
    ExpectFreshFields();
}

TEST_F(FieldKeep, AFailedOpenLeavesNoFieldsAndTheNextOpenWorks) {
    ds.Close();
    ds.FailInternalOpen = true;
    EXPECT_THROW(ds.Open(), EDatabaseError);
    EXPECT_EQ(ds.FieldCount(), 0);
    ds.FailInternalOpen = false;
    ds.Open();
    ExpectFreshFields();
}

}  // namespace
}  // namespace db::test
