// The data set's states and the notifications a data link receives.
#include <gtest/gtest.h>

#include "DataSetTestSupport.h"

namespace db::test {
namespace {

using Log = std::vector<std::string>;

// A fixture that wires the data set named "People" to a data source and to a link that writes each
// notification it receives into log. The members are built in the order they are declared, so log
// exists before link is bound to it, and link is destroyed before the source and the data set.
class NotifyTest : public ::testing::Test {
protected:
    NotifyTest() : link(log) {
        ds.SetName("People");
        source.SetDataSet(&ds);
        link.SetDataSource(&source);
    }
    // What the last step logged.
    Log Take() {
        // Swapping the log out leaves it empty, so each check sees only what the step just before
        // it produced.
        Log out;
        out.swap(log);
        return out;
    }
    Log log;
    ArrayDataSet ds{PeopleColumns()};
    TDataSource source;
    RecordingLink link;
};

TEST_F(NotifyTest, OpenScrollInsertPostCancelDeleteClose) {
    ds.Open();
    FillPeople(ds, 3);
    ds.First();
    // The handlers are hooked only after the fill, so the rows FillPeople adds log nothing; Take
    // then discards what the link heard during the setup.
    RecordEvents(ds, log);
    Take();

    ds.Close();
    EXPECT_EQ(Take(), (Log{"BeforeClose", "ActiveChanged(0)", "AfterClose"}));

    ds.Open();
    // The open positions on the first row, so AfterScroll follows AfterOpen even though nothing
    // else moved.
    EXPECT_EQ(Take(), (Log{"BeforeOpen", "ActiveChanged(1)", "AfterOpen", "AfterScroll"}));
    EXPECT_EQ(ds.CurrentId(), 1);

    ds.Next();
    // A one-record window moves with the record.
    EXPECT_EQ(Take(), (Log{"CheckBrowseMode", "BeforeScroll", "DataSetScrolled(1)", "AfterScroll"}));
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);

    ds.Insert();
    // Insert checks browse mode, scrolls to make room for a new record, switches state, and only
    // then calls OnNewRecord; the link hears one DataSetChanged for the whole step.
    EXPECT_EQ(Take(), (Log{"CheckBrowseMode", "BeforeInsert", "BeforeScroll", "EditingChanged(1)", "OnNewRecord",
                           "DataSetChanged", "AfterInsert", "AfterScroll"}));
    EXPECT_EQ(ds.State(), dsInsert);
    EXPECT_FALSE(ds.Modified());
    ds.FieldByName("ID").SetAsInteger(10);
    EXPECT_EQ(Take(), (Log{"RecordChanged(ID)"}));
    EXPECT_TRUE(ds.Modified());

    ds.Post();
    // UpdateData comes first so that controls can push pending edits before the post checks the
    // record.
    EXPECT_EQ(Take(), (Log{"UpdateData", "CheckBrowseMode", "BeforePost", "EditingChanged(0)", "DataSetChanged",
                           "AfterPost"}));
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 10);  // inserted before the record that was active
    ds.Next();
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);
    Take();

    ds.Edit();
    // An edit keeps the current row, so there is no scroll; the link gets RecordChanged with no
    // field (nil) instead of DataSetChanged.
    EXPECT_EQ(Take(), (Log{"CheckBrowseMode", "BeforeEdit", "EditingChanged(1)", "RecordChanged(nil)", "AfterEdit"}));
    ds.FieldByName("City").SetAsString("X");
    ds.Cancel();
    EXPECT_EQ(Take(), (Log{"RecordChanged(City)", "CheckBrowseMode", "BeforeCancel", "EditingChanged(0)",
                           "DataSetChanged", "AfterCancel"}));
    EXPECT_EQ(ds.FieldByName("City").AsString(), "C2");

    ds.Insert();
    Take();
    ds.Cancel();  // cancelling an insert scrolls back
    EXPECT_EQ(Take(), (Log{"CheckBrowseMode", "BeforeCancel", "BeforeScroll", "EditingChanged(0)", "DataSetChanged",
                           "AfterCancel", "AfterScroll"}));
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);

    ds.Delete();
    EXPECT_EQ(Take(), (Log{"CheckBrowseMode", "BeforeDelete", "BeforeScroll", "DataSetChanged", "AfterDelete",
                           "AfterScroll"}));
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 3);  // the next record
    // The count is three: three rows filled, plus the inserted 10, minus the deleted 2.
    EXPECT_EQ(ds.RecordCount(), 3);

    ds.Close();
    EXPECT_EQ(Take(), (Log{"BeforeClose", "ActiveChanged(0)", "AfterClose"}));
}

// Each state the data set passes through, as its data source reports it,
// and the temporary states seen from inside the handlers that run in them.
TEST_F(NotifyTest, EveryStateChange) {
    std::vector<TDataSetState> states;
    source.OnStateChange = [&](TDataSource& s) { states.push_back(s.State()); };
    auto calc = std::make_unique<TWideStringField>(30);
    calc->SetFieldName("Label");
    calc->SetFieldKind(fkCalculated);
    // Persistent fields added before the open replace the default fields. ID is marked required
    // again by hand, and the calculated Label follows the three data fields.
    ds.AddField(std::make_unique<TIntegerField>()).SetFieldName("ID");
    ds.FieldByName("ID").SetRequired(true);
    ds.AddField(std::make_unique<TWideStringField>(20)).SetFieldName("Name");
    ds.AddField(std::make_unique<TStringField>(10)).SetFieldName("City");
    ds.AddField(std::move(calc));
    std::vector<TDataSetState> inside;
    ds.OnCalcFields = [&](TDataSet& d) {
        inside.push_back(d.State());
        d.FieldByName("Label").SetAsWideString(u"#" + d.FieldByName("Name").AsWideString());
    };
    // The filter handler only records the state it runs in and leaves the accept flag as it is, so
    // FindFirst still finds the first row.
    ds.SetOnFilterRecord([&](TDataSet& d, bool&) { inside.push_back(d.State()); });

    ds.Open();
    FillPeople(ds, 2);
    ds.Edit();
    ds.FieldByName("Name").SetAsWideString(u"Zahra");
    EXPECT_EQ(ds.FieldByName("Label").AsWideString(), u"#Zahra");  // recalculated on the change
    ds.Post();
    ds.FindFirst();
    ds.Close();
    // The data source reports lasting states only. The two dsInsert/dsBrowse pairs match the two
    // rows FillPeople adds, and dsCalcFields and dsFilter show up only inside the handlers.
    EXPECT_EQ(states, (std::vector<TDataSetState>{dsOpening, dsBrowse, dsInsert, dsBrowse, dsInsert, dsBrowse,
                                                  dsEdit, dsBrowse, dsInactive}));
    EXPECT_NE(std::find(inside.begin(), inside.end(), dsCalcFields), inside.end());
    EXPECT_NE(std::find(inside.begin(), inside.end(), dsFilter), inside.end());
}

// While controls are disabled, moves reach no link; enabling them sends one DataSetChanged,
// whatever the number of moves.
TEST_F(NotifyTest, DisabledControlsHearOneChangeAtTheEnd) {
    ds.Open();
    FillPeople(ds, 5);
    Take();
    ds.DisableControls();
    ds.First();
    ds.Next();
    ds.Next();
    EXPECT_TRUE(Take().empty());
    ds.EnableControls();
    EXPECT_EQ(Take(), (Log{"DataSetChanged"}));
    ds.DisableControls();
    ds.Close();
    // A close made while controls are disabled is delivered at the enable as ActiveChanged(0), not
    // as DataSetChanged, and it leaves the link inactive.
    ds.EnableControls();
    EXPECT_EQ(Take(), (Log{"ActiveChanged(0)"}));
    EXPECT_FALSE(link.Active());
}

TEST_F(NotifyTest, DisabledSourceDeactivatesItsLinks) {
    ds.Open();
    Take();
    // Disabling the source deactivates its links at once. A record appended while the source is
    // disabled reaches no link, and re-enabling it sends only ActiveChanged(1).
    source.SetEnabled(false);
    EXPECT_EQ(Take(), (Log{"ActiveChanged(0)"}));
    ds.AppendRecord({Variant(int32_t{1})});
    EXPECT_TRUE(Take().empty());
    source.SetEnabled(true);
    EXPECT_EQ(Take(), (Log{"ActiveChanged(1)"}));
    // A link switched to a source without a data set goes inactive.
    TDataSource empty;
    link.SetDataSource(&empty);
    EXPECT_EQ(Take(), (Log{"ActiveChanged(0)"}));
}

// A failed open closes the cursor again: the data set stays closed, its
// links inactive, its default fields gone, and it can open later.
TEST_F(NotifyTest, FailedOpenLeavesTheDataSetClosed) {
    // Both failure points are tried: one before the cursor exists, and one after it is open. In
    // each case the log holds BeforeOpen alone, with no AfterOpen and no ActiveChanged.
    RecordEvents(ds, log);
    for (const bool inCursor : {true, false}) {
        SCOPED_TRACE(inCursor);
        ds.FailOpenCursor = inCursor;
        ds.FailInternalOpen = !inCursor;
        EXPECT_THROW(ds.Open(), EDatabaseError);
        EXPECT_FALSE(ds.Active());
        EXPECT_EQ(ds.State(), dsInactive);
        EXPECT_FALSE(ds.CursorOpen());
        EXPECT_EQ(ds.FieldCount(), 0);
        EXPECT_FALSE(link.Active());
        EXPECT_EQ(Take(), (Log{"BeforeOpen"}));
    }
    ds.FailInternalOpen = false;
    ds.Open();
    EXPECT_TRUE(ds.Active());
    // Three default fields, one for each column in PeopleColumns, prove the failed opens left no
    // field behind.
    EXPECT_EQ(ds.FieldCount(), 3);
}

// OnValidate sees the new value before it is stored and can refuse it;
// OnChange follows the store; the data source reports changes and can
// start editing on its own (AutoEdit).
TEST_F(NotifyTest, ValidationChangeAndSourceEvents) {
    ds.Open();
    FillPeople(ds, 2);
    ds.First();
    std::vector<std::string> fields;
    source.OnDataChange = [&](TDataSource&, TField* f) { fields.push_back(f ? f->FieldName() : "nil"); };
    TField& city = ds.FieldByName("City");
    std::string validated, changed;
    city.OnValidate = [&](TField& f) {
        validated = f.AsString();  // the value being stored
        if (validated == "Bad") throw EDatabaseError("refused");
    };
    city.OnChange = [&](TField& f) { changed = f.AsString(); };

    // With AutoEdit off, the source's Edit leaves the data set browsing; with it on, an edit
    // through the link switches the data set to dsEdit.
    source.SetAutoEdit(false);
    source.Edit();
    EXPECT_EQ(ds.State(), dsBrowse);
    source.SetAutoEdit(true);
    EXPECT_TRUE(link.Edit());  // through the source: AutoEdit starts editing
    EXPECT_EQ(ds.State(), dsEdit);
    fields.clear();
    city.SetAsString("Tabriz");
    EXPECT_EQ(validated, "Tabriz");
    EXPECT_EQ(changed, "Tabriz");
    EXPECT_EQ(fields, (std::vector<std::string>{"City"}));
    // OnValidate throws before the store, so OnChange does not run and the field keeps Tabriz.
    EXPECT_THROW(city.SetAsString("Bad"), EDatabaseError);
    EXPECT_EQ(city.AsString(), "Tabriz");  // refused: the old value stays
    ds.Post();
    EXPECT_EQ(city.AsString(), "Tabriz");
    // A read-only link refuses to start editing, and the data set stays in dsBrowse after the
    // post.
    link.SetReadOnly(true);
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(ds.State(), dsBrowse);
}

TEST_F(NotifyTest, StateChecks) {
    // Before the open, moves are refused with the closed-dataset error that CheckActive also
    // raises.
    EXPECT_THROW(ds.First(), EDatabaseError);
    try {
        ds.CheckActive();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "People: Cannot perform this operation on a closed dataset");
    }
    ds.Open();
    try {
        ds.CheckInactive();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "People: Cannot perform this operation on an open dataset");
    }
    // An open data set refuses changes to its field layout: adding a field, renaming one, or
    // changing a field's kind.
    EXPECT_THROW(ds.AddField(std::make_unique<TIntegerField>()), EDatabaseError);
    EXPECT_THROW(ds.FieldByName("City").SetFieldName("Town"), EDatabaseError);
    EXPECT_THROW(ds.FieldByName("City").SetFieldKind(fkCalculated), EDatabaseError);
    try {
        ds.Delete();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "People: Cannot perform this operation on an empty dataset");
    }
    try {
        // The data set is browsing and empty here, so writing a field fails on the state check.
        ds.FieldByName("ID").SetAsInteger(1);  // browsing
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "People: Dataset not in edit or insert mode");
    }
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Bof());
    EXPECT_TRUE(ds.Eof());
    ds.Edit();  // an empty data set inserts instead
    EXPECT_EQ(ds.State(), dsInsert);
    ds.Cancel();
    EXPECT_TRUE(ds.IsEmpty());
}

}  // namespace
}  // namespace db::test
