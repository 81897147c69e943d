// The field data link a data-aware control holds, driven by a control
// stand-in that keeps its text the way an edit box does; and the record
// walk (ForEachRecord) that grids and lookup lists take their rows with.
#include <gtest/gtest.h>

#include <stdexcept>

#include "DataSetTestSupport.h"

namespace db::test {
namespace {

// An edit box without a window: shows the field's text, takes typed text
// the way the real controls do (Edit first, then Modified), writes on post.
struct FakeEdit {
    explicit FakeEdit(TDataSource& Source, const std::string& FieldName) {
        Link.OnDataChange = [this] {
            ++DataChanges;
            Text = Link.Field() == nullptr ? u"" : Link.Field()->AsWideString();
        };
        Link.OnUpdateData = [this] { Link.Field()->SetAsWideString(Text); };
        Link.OnFocusControl = [this] { Focused = true; };
        Link.SetFieldName(FieldName);
        Link.SetDataSource(&Source);
    }
    bool Type(const std::u16string& Value) {
        if (!Link.Edit()) return false;
        Text = Value;
        Link.Modified();
        return true;
    }
    TFieldDataLink Link;
    std::u16string Text;
    int DataChanges = 0;
    bool Focused = false;
};

class FieldDataLinkTest : public ::testing::Test {
protected:
    FieldDataLinkTest() {
        source.SetDataSet(&ds);
        ds.Open();
        FillPeople(ds, 3);
        ds.First();
    }
    std::vector<std::string> log;  // before the data set: its events write here until it closes
    ArrayDataSet ds{PeopleColumns()};
    TDataSource source;
};

TEST_F(FieldDataLinkTest, ShowsTheActiveRecordAndFollowsMoves) {
    FakeEdit name(source, "Name");
    ASSERT_EQ(name.Link.Field(), ds.FindField("Name"));
    EXPECT_EQ(name.Text, u"P1");
    ds.Next();
    EXPECT_EQ(name.Text, u"P2");
    ds.Last();
    EXPECT_EQ(name.Text, u"P3");
    ds.Close();
    EXPECT_EQ(name.Link.Field(), nullptr);
    EXPECT_EQ(name.Text, u"");
    // Reopening makes new field objects: the link finds the new one.
    ds.Open();
    EXPECT_EQ(name.Link.Field(), ds.FindField("Name"));
    EXPECT_EQ(name.Text, u"P1");
}

TEST_F(FieldDataLinkTest, TypedTextGoesIntoTheFieldOnPostAndIsDroppedOnCancel) {
    FakeEdit name(source, "Name");
    FakeEdit other(source, "Name");
    ASSERT_TRUE(name.Type(u"نام"));
    EXPECT_EQ(ds.State(), dsEdit);
    // Nothing written yet: the field and the other control keep the old value.
    EXPECT_EQ(ds.FieldByName("Name").AsWideString(), u"P1");
    EXPECT_EQ(other.Text, u"P1");
    ds.Post();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.FieldByName("Name").AsWideString(), u"نام");
    EXPECT_EQ(other.Text, u"نام");
    EXPECT_FALSE(name.Link.IsModified());

    ASSERT_TRUE(name.Type(u"dropped"));
    ds.Cancel();
    EXPECT_EQ(name.Text, u"نام");
    EXPECT_EQ(ds.FieldByName("Name").AsWideString(), u"نام");

    // Moving away from a typed change posts it (the data set's browse check
    // asks the links for their values first).
    ASSERT_TRUE(name.Type(u"moved"));
    ds.Next();
    ds.Prior();
    EXPECT_EQ(name.Text, u"moved");
}

TEST_F(FieldDataLinkTest, AChangeOfAnotherFieldLeavesAPendingValueAlone) {
    FakeEdit name(source, "Name");
    ASSERT_TRUE(name.Type(u"typed"));
    const int changes = name.DataChanges;
    ds.FieldByName("City").SetAsString("X");
    EXPECT_EQ(name.DataChanges, changes);
    EXPECT_TRUE(name.Link.IsModified());
    // A change of its own field replaces what the control held.
    ds.FieldByName("Name").SetAsWideString(u"set");
    EXPECT_EQ(name.Text, u"set");
    EXPECT_FALSE(name.Link.IsModified());
    ds.Post();
    EXPECT_EQ(ds.FieldByName("Name").AsWideString(), u"set");
    EXPECT_EQ(ds.FieldByName("City").AsString(), "X");
}

TEST_F(FieldDataLinkTest, ValueRefusedOnPostStaysPending) {
    FakeEdit id(source, "ID");
    ASSERT_TRUE(id.Type(u"not a number"));
    EXPECT_ANY_THROW(ds.Post());
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_TRUE(id.Link.IsModified());
    EXPECT_EQ(id.Text, u"not a number");
    id.Text = u"42";
    ds.Post();
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 42);
}

TEST_F(FieldDataLinkTest, NoEditWhereTheDataCannotChange) {
    struct Case {
        const char* What;
        std::function<void(ArrayDataSet&, TDataSource&, FakeEdit&)> Setup;
    };
    const Case cases[] = {
        {"read-only data set", [](ArrayDataSet& d, TDataSource&, FakeEdit&) { d.ReadOnlyData = true; }},
        {"read-only field", [](ArrayDataSet& d, TDataSource&, FakeEdit&) { d.FieldByName("Name").SetReadOnly(true); }},
        {"read-only link", [](ArrayDataSet&, TDataSource&, FakeEdit& e) { e.Link.SetReadOnly(true); }},
        {"unknown field", [](ArrayDataSet&, TDataSource&, FakeEdit& e) { e.Link.SetFieldName("Nope"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        FakeEdit name(source, "Name");
        ds.ReadOnlyData = false;
        ds.FieldByName("Name").SetReadOnly(false);
        c.Setup(ds, source, name);
        EXPECT_FALSE(name.Link.CanModify());
        EXPECT_FALSE(name.Type(u"x"));
        EXPECT_EQ(ds.State(), dsBrowse);
    }
    // Without AutoEdit a control types only into a record already in edit.
    ds.ReadOnlyData = false;
    ds.FieldByName("Name").SetReadOnly(false);
    FakeEdit name(source, "Name");
    source.SetAutoEdit(false);
    EXPECT_TRUE(name.Link.CanModify());
    EXPECT_FALSE(name.Type(u"x"));
    ds.Edit();
    EXPECT_TRUE(name.Type(u"x"));
}

TEST_F(FieldDataLinkTest, RequiredFieldAsksItsControlForTheFocus) {
    FakeEdit id(source, "ID"), name(source, "Name");
    ds.Insert();
    EXPECT_ANY_THROW(ds.Post());
    EXPECT_TRUE(id.Focused);
    EXPECT_FALSE(name.Focused);
}

// ---- ForEachRecord

class ForEachRecordTest : public FieldDataLinkTest {
protected:
    ForEachRecordTest() : link(log) { link.SetDataSource(&source); }
    std::vector<int32_t> Ids() {
        std::vector<int32_t> ids;
        bookmarks.clear();
        ds.ForEachRecord([&](const TBookmark& Bookmark) {
            ids.push_back(ds.FieldByName("ID").AsInteger());
            // The bookmark is the visited record's: it leads back to it.
            bookmarks.push_back(Bookmark);
            return true;
        });
        return ids;
    }
    RecordingLink link;
    std::vector<TBookmark> bookmarks;
};

TEST_F(ForEachRecordTest, VisitsEveryRecordWithoutMovingOrTellingAnyone) {
    ds.Last();
    RecordEvents(ds, log);
    log.clear();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(log.empty()) << log.front();
    EXPECT_TRUE(ds.Eof());
    EXPECT_FALSE(ds.Bof());
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 3);
    ds.Prior();
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);
    ds.GotoBookmark(bookmarks[0]);
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 1);

    ds.SetOnFilterRecord([](TDataSet& d, bool& Accept) { Accept = d.FieldByName("ID").AsInteger() != 2; });
    ds.SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 3}));

    int visits = 0;
    ds.ForEachRecord([&](const TBookmark&) { return ++visits < 1; });
    EXPECT_EQ(visits, 1);
}

TEST_F(ForEachRecordTest, APendingEditOrInsertSurvivesTheWalk) {
    ds.Next();
    ds.Edit();
    ds.FieldByName("Name").SetAsWideString(u"edited");
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(ds.FieldByName("Name").AsWideString(), u"edited");
    ds.Post();
    EXPECT_EQ(ds.RowCount(), 3);
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);
    EXPECT_EQ(ds.FieldByName("Name").AsWideString(), u"edited");

    ds.Insert();  // before record 2
    ds.FieldByName("ID").SetAsInteger(9);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3}));
    ds.Post();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 9, 2, 3}));
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 9);
    ds.Next();
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);
}

TEST_F(ForEachRecordTest, AnExceptionOfTheVisitorLeavesTheDataSetUsable) {
    ds.Next();
    EXPECT_THROW(ds.ForEachRecord([](const TBookmark&) -> bool { throw std::runtime_error("visitor"); }),
                 std::runtime_error);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_FALSE(ds.ControlsDisabled());
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);
    ds.Next();
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 3);
}

}  // namespace
}  // namespace db::test
