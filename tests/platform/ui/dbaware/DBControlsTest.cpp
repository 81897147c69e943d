// The data-aware controls on a contacts table: every kind shows the active
// record and follows moves, takes a change the user makes, writes it into
// the field on post and drops it on cancel, and stays read-only over a
// read-only data set.
#include <gtest/gtest.h>

#include <QAction>
#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QTextBlock>
#include <QTextLayout>

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/dbaware/DBComboBox.h"
#include "platform/ui/dbaware/DBEdit.h"
#include "platform/ui/dbaware/DBLookupComboBox.h"
#include "platform/ui/dbaware/DBSpinEdit.h"
#include "tests/platform/ui/dbaware/DBAwareTestSupport.h"

namespace ui::test {
namespace {

// Adds nothing to DBAwareTest: three contacts and three groups, positioned on their first records.
class DBControlsTest : public DBAwareTest {};

// One kind of control: how it is made, what it shows, how the user changes
// it, and whether it refuses changes.
struct ControlKind {
    // Passed to SCOPED_TRACE, so a failed check names the kind it belongs to.
    const char* Name;
    // The people field the control is bound to; the tests read it back to compare with what the
    // control shows.
    std::string Field;
    // Builds the control already bound to People; only the lookup kind uses Groups, as its list
    // source.
    std::function<std::unique_ptr<QWidget>(db::TDataSource& People, db::TDataSource& Groups)> Make;
    std::function<QString(QWidget*)> Shown;
    // GroupID is 10*(i%2+1), which gives 20, 10, 20 for records 1 to 3. The combo kinds therefore
    // show the titles for groups 20, 10 and 20.
    std::u16string ShownAt[3];  // records 1, 2, 3
    // Null for the label; the change test skips such kinds and the read-only test does not call
    // it.
    std::function<void(QWidget*)> Change;  // none: the control never edits
    db::Variant Changed;  // the field after the change is posted
    std::u16string ShownChanged;
    // Line, memo and spin kinds report isReadOnly, combo kinds report disabled, and the label
    // always counts as read-only.
    std::function<bool(QWidget*)> ReadOnly;
};

template <class W>
W* As(QWidget* w) {
    // An unchecked cast; each kind's lambdas only pass it the widget type that its own Make built.
    return static_cast<W*>(w);
}

// The item data strings are the group keys, so the field receives the data rather than the title:
// choosing index 2 stores 30.
void FillGroups(TDBComboBox& c) {
    c.AddItem(QStringLiteral("خانواده"), QStringLiteral("10"));
    c.AddItem(QStringLiteral("دوستان"), QStringLiteral("20"));
    c.AddItem(QStringLiteral("همکاران"), QStringLiteral("30"));
}

// Setup runs before SetDataField and SetDataSource, so the items, range or list are in place when
// the control first reads the record.
template <class W>
std::unique_ptr<QWidget> Bound(db::TDataSource& Source, const char* Field, const std::function<void(W&)>& Setup = {}) {
    auto w = std::make_unique<W>();
    if (Setup) Setup(*w);
    w->SetDataField(Field);
    w->SetDataSource(&Source);
    return w;
}

// Replaces the whole text of a line edit as a user does: select all, type.
void Retype(QLineEdit* e, const QString& Text) {
    // Selecting first makes the typed text replace the whole value instead of being inserted at
    // the cursor.
    e->selectAll();
    TypeText(e, Text);
}

std::vector<ControlKind> Kinds() {
    auto lineText = [](QWidget* w) { return As<QLineEdit>(w)->text(); };
    auto lineReadOnly = [](QWidget* w) { return As<QLineEdit>(w)->isReadOnly(); };
    auto comboText = [](QWidget* w) { return As<QComboBox>(w)->currentText(); };
    auto disabled = [](QWidget* w) { return !w->isEnabled(); };
    // Emits activated by hand because setCurrentIndex alone does not emit it; Qt emits activated
    // only for user choices.
    auto choose = [](int Index) {
        return [Index](QWidget* w) {
            auto* c = As<QComboBox>(w);
            c->setCurrentIndex(Index);
            emit c->activated(Index);
        };
    };
    return {
        {"edit on a wide text", "FName", [](db::TDataSource& p, db::TDataSource&) { return Bound<TDBEdit>(p, "FName"); }, lineText,
         {u"علی", u"مریم", u"رضا"}, [](QWidget* w) { Retype(As<QLineEdit>(w), QStringLiteral("سارا")); },
         db::Variant(std::u16string(u"سارا")), u"سارا", lineReadOnly},
        {"edit on an 8-bit text", "City", [](db::TDataSource& p, db::TDataSource&) { return Bound<TDBEdit>(p, "City"); }, lineText,
         {u"C1", u"C2", u"C3"}, [](QWidget* w) { Retype(As<QLineEdit>(w), QStringLiteral("Shiraz")); },
         db::Variant("Shiraz"), u"Shiraz", lineReadOnly},
        {"edit on a number", "ID", [](db::TDataSource& p, db::TDataSource&) { return Bound<TDBEdit>(p, "ID"); }, lineText,
         {u"1", u"2", u"3"}, [](QWidget* w) { Retype(As<QLineEdit>(w), QStringLiteral("42")); },
         db::Variant(int32_t{42}), u"42", lineReadOnly},
        {"memo", "Notes", [](db::TDataSource& p, db::TDataSource&) { return Bound<TDBMemo>(p, "Notes"); },
         [](QWidget* w) { return As<QPlainTextEdit>(w)->toPlainText(); },
         {u"یادداشت 1", u"یادداشت 2", u"یادداشت 3"},
         [](QWidget* w) {
             // Selecting all makes the typing replace the memo. The Return between the two parts
             // becomes the "\n" expected in Changed.
             As<QPlainTextEdit>(w)->selectAll();
             TypeText(w, QStringLiteral("سطر"));
             PressKey(w, Qt::Key_Return);
             TypeText(w, QStringLiteral("دوم"));
         },
         db::Variant(std::u16string(u"سطر\nدوم")), u"سطر\nدوم",
         [](QWidget* w) { return As<QPlainTextEdit>(w)->isReadOnly(); }},
        {"label", "FName", [](db::TDataSource& p, db::TDataSource&) { return Bound<TDBLabel>(p, "FName"); },
         [](QWidget* w) { return As<QLabel>(w)->text(); }, {u"علی", u"مریم", u"رضا"}, nullptr, {}, {},
         [](QWidget*) { return true; }},
        {"spin edit", "MonthDay",
         [](db::TDataSource& p, db::TDataSource&) {
             // Record 2 holds 10, so one Up key gives the 11 expected after the post.
             return Bound<TDBSpinEdit>(p, "MonthDay", [](TDBSpinEdit& s) { s.SetRange(1, 31); });
         },
         [](QWidget* w) { return As<QSpinBox>(w)->text(); }, {u"5", u"10", u"15"},
         [](QWidget* w) { PressKey(w, Qt::Key_Up); }, db::Variant(int32_t{11}), u"11",
         [](QWidget* w) { return As<QSpinBox>(w)->isReadOnly(); }},
        {"combo box with values", "GroupID",
         [](db::TDataSource& p, db::TDataSource&) { return Bound<TDBComboBox>(p, "GroupID", FillGroups); }, comboText,
         {u"دوستان", u"خانواده", u"دوستان"}, choose(2), db::Variant(int32_t{30}), u"همکاران",
         disabled},
        {"lookup combo box", "GroupID",
         [](db::TDataSource& p, db::TDataSource& g) {
             // The list comes from groups, keyed on GroupID and showing GTitle; choosing index 2
             // stores key 30.
             return Bound<TDBLookupComboBox>(p, "GroupID", [&g](TDBLookupComboBox& c) {
                 c.SetListSource(&g);
                 c.SetKeyField("GroupID");
                 c.SetListField("GTitle");
             });
         },
         comboText, {u"دوستان", u"خانواده", u"دوستان"}, choose(2), db::Variant(int32_t{30}),
         u"همکاران", disabled},
    };
}

TEST_F(DBControlsTest, EveryControlShowsTheActiveRecordAndFollowsMoves) {
    for (const ControlKind& k : Kinds()) {
        SCOPED_TRACE(k.Name);
        // Each kind starts on record 1, because the previous kind's loop ends with the data set
        // reopened.
        people.First();
        std::unique_ptr<QWidget> w = k.Make(peopleSource, groupSource);
        // Every kind is expected to lay out right to left.
        EXPECT_EQ(w->layoutDirection(), Qt::RightToLeft);
        EXPECT_EQ(k.Shown(w.get()), Q(k.ShownAt[0]));
        people.Next();
        EXPECT_EQ(k.Shown(w.get()), Q(k.ShownAt[1]));
        people.Last();
        EXPECT_EQ(k.Shown(w.get()), Q(k.ShownAt[2]));
        people.Prior();
        EXPECT_EQ(k.Shown(w.get()), Q(k.ShownAt[1]));
        // A closed data set leaves every kind blank and read-only; reopening it brings back record
        // 1.
        people.Close();
        EXPECT_TRUE(k.Shown(w.get()).trimmed().isEmpty()) << k.Shown(w.get()).toStdString();
        EXPECT_TRUE(k.ReadOnly(w.get()));
        people.Open();
        EXPECT_EQ(k.Shown(w.get()), Q(k.ShownAt[0]));
    }
}

TEST_F(DBControlsTest, AChangeGoesIntoTheFieldOnPostAndIsDroppedOnCancel) {
    for (const ControlKind& k : Kinds()) {
        // Kinds with no Change (the label) are skipped.
        if (!k.Change) continue;
        SCOPED_TRACE(k.Name);
        people.First();
        // Record 2 (ID 2, GroupID 10, MonthDay 10), so that every change differs from the stored
        // value.
        people.Next();
        std::unique_ptr<QWidget> w = k.Make(peopleSource, groupSource);
        db::TField& field = people.FieldByName(k.Field);
        // Kept to show that nothing is written before the post, and to restore the record at the
        // end.
        const db::Variant before = field.AsVariant();
        EXPECT_FALSE(k.ReadOnly(w.get()));

        k.Change(w.get());
        // The user's change alone puts the data set into edit.
        EXPECT_EQ(people.State(), db::dsEdit);
        EXPECT_EQ(k.Shown(w.get()), Q(k.ShownChanged));
        // Nothing is written before the post.
        EXPECT_TRUE(db::VarSameValue(field.AsVariant(), before));
        // Cancel drops the pending change, and the control shows the stored value again.
        people.Cancel();
        EXPECT_EQ(people.State(), db::dsBrowse);
        EXPECT_EQ(k.Shown(w.get()), Q(k.ShownAt[1]));
        EXPECT_TRUE(db::VarSameValue(field.AsVariant(), before));

        k.Change(w.get());
        // The post writes the control's value into the field, and the data set returns to browse.
        people.Post();
        EXPECT_EQ(people.State(), db::dsBrowse);
        EXPECT_TRUE(db::VarSameValue(field.AsVariant(), k.Changed)) << db::VarToStr(field.AsVariant());
        EXPECT_EQ(k.Shown(w.get()), Q(k.ShownChanged));
        // Stored: it comes back after moving away.
        people.First();
        EXPECT_EQ(k.Shown(w.get()), Q(k.ShownAt[0]));
        people.Next();
        EXPECT_EQ(k.Shown(w.get()), Q(k.ShownChanged));
        EXPECT_TRUE(db::VarSameValue(field.AsVariant(), k.Changed));
        // The other records kept their values.
        people.Next();
        EXPECT_EQ(k.Shown(w.get()), Q(k.ShownAt[2]));

        // Record 2 is restored because several kinds share a field (FName, GroupID). A stored
        // change would break the next kind's ShownAt.
        people.First();
        people.Next();
        people.Edit();
        field.SetAsVariant(before);
        people.Post();
    }
}

TEST_F(DBControlsTest, MovingAwayPostsAChangeOfAControl) {
    people.First();
    TDBEdit name;
    name.SetDataField("FName");
    name.SetDataSource(&peopleSource);
    Retype(&name, QStringLiteral("زهرا"));
    // Moving to another record while in edit posts the typed name, leaving browse.
    people.Next();
    EXPECT_EQ(people.State(), db::dsBrowse);
    people.First();
    EXPECT_EQ(people.FieldByName("FName").AsWideString(), u"زهرا");
    EXPECT_EQ(name.text(), QStringLiteral("زهرا"));
}

TEST_F(DBControlsTest, AReadOnlyDataSetKeepsEveryControlReadOnly) {
    // Set while the data set is open; the loop expects every kind to be read-only at once.
    people.ReadOnlyData = true;
    for (const ControlKind& k : Kinds()) {
        SCOPED_TRACE(k.Name);
        people.First();
        std::unique_ptr<QWidget> w = k.Make(peopleSource, groupSource);
        const db::Variant before = people.FieldByName(k.Field).AsVariant();
        EXPECT_TRUE(k.ReadOnly(w.get()));
        // The change is attempted anyway and must neither start an edit nor alter what is shown.
        if (k.Change) k.Change(w.get());
        EXPECT_EQ(people.State(), db::dsBrowse);
        EXPECT_EQ(k.Shown(w.get()), Q(k.ShownAt[0]));
        EXPECT_TRUE(db::VarSameValue(people.FieldByName(k.Field).AsVariant(), before));
    }
    // Read-only is the data set's: once it can change, the controls can.
    people.ReadOnlyData = false;
    people.Close();
    // The data set is closed and reopened after the flag drops, before the edit is bound and
    // checked.
    people.Open();
    TDBEdit name;
    name.SetDataField("FName");
    name.SetDataSource(&peopleSource);
    EXPECT_FALSE(name.isReadOnly());
    // A read-only field, or a control set read-only, is read-only too.
    people.FieldByName("FName").SetReadOnly(true);
    // The edit is checked after a move, with the field now marked read-only.
    people.Next();
    EXPECT_TRUE(name.isReadOnly());
    people.FieldByName("FName").SetReadOnly(false);
    // The control's own flag makes it read-only even when the field and data set allow changes.
    name.SetReadOnly(true);
    EXPECT_TRUE(name.isReadOnly());
    Retype(&name, QStringLiteral("x"));
    // Typing into a read-only control starts no edit.
    EXPECT_EQ(people.State(), db::dsBrowse);
}

TEST_F(DBControlsTest, EditKeepsTypedTextUntilPostedAndLeavingWritesIt) {
    people.First();
    TDBEdit name, other;
    for (TDBEdit* e : {&name, &other}) {
        e->SetDataField("FName");
        e->SetDataSource(&peopleSource);
    }
    // The edit takes its length limit from FName's size of 20.
    EXPECT_EQ(name.maxLength(), 20);
    // Without a selection, the character is added after the existing name.
    TypeText(&name, QStringLiteral("ی"));
    EXPECT_EQ(name.text(), QStringLiteral("علیی"));
    // The second control still shows the field, because the typed text is not written yet.
    EXPECT_EQ(other.text(), QStringLiteral("علی"));
    // Escape drops the typed text.
    PressKey(&name, Qt::Key_Escape);
    EXPECT_EQ(name.text(), QStringLiteral("علی"));
    EXPECT_FALSE(name.IsModified());
    // Escape only resets the control; the data set stays in edit.
    EXPECT_EQ(people.State(), db::dsEdit);

    // Leaving the control writes the text into the field, without a post:
    // the other control on the field shows it, and a cancel still drops it.
    // (Escape selects the text, as after entering the control.)
    PressKey(&name, Qt::Key_End);
    TypeText(&name, QStringLiteral("رضا"));
    // Losing focus writes the control's text into the field without posting, so the other control
    // follows it.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&name, &out);
    EXPECT_EQ(people.FieldByName("FName").AsWideString(), u"علیرضا");
    EXPECT_EQ(other.text(), QStringLiteral("علیرضا"));
    EXPECT_EQ(people.State(), db::dsEdit);
    // Cancel drops the written value, and both controls show the stored name again.
    people.Cancel();
    EXPECT_EQ(name.text(), QStringLiteral("علی"));
    EXPECT_EQ(other.text(), QStringLiteral("علی"));
}

TEST_F(DBControlsTest, AValueTheFieldRefusesStaysInTheControl) {
    people.First();
    TDBEdit id;
    id.SetDataField("ID");
    id.SetDataSource(&peopleSource);
    // "abc" cannot be an integer, so the post throws. The data set stays in edit, and the control
    // keeps the text.
    Retype(&id, QStringLiteral("abc"));
    EXPECT_ANY_THROW(people.Post());
    EXPECT_EQ(people.State(), db::dsEdit);
    EXPECT_EQ(id.text(), QStringLiteral("abc"));
    // Leaving the control reports the error in a box and keeps the text.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    // The fake records exactly one error box and no real box waits.
    QApplication::sendEvent(&id, &out);
    ASSERT_EQ(messages.ShownBoxes().size(), 1u);
    EXPECT_EQ(messages.ShownBoxes()[0].Kind, TMsgKind::Error);
    EXPECT_EQ(id.text(), QStringLiteral("abc"));
    // After a valid retype, the same pending edit posts and ID becomes 7.
    Retype(&id, QStringLiteral("7"));
    people.Post();
    EXPECT_EQ(people.FieldByName("ID").AsInteger(), 7);
}

TEST_F(DBControlsTest, WithoutAutoEditTheUserChangesOnlyARecordInEdit) {
    people.First();
    // With auto edit off, typing in browse state is ignored and starts no edit.
    peopleSource.SetAutoEdit(false);
    TDBEdit name;
    name.SetDataField("FName");
    name.SetDataSource(&peopleSource);
    Retype(&name, QStringLiteral("x"));
    EXPECT_EQ(name.text(), QStringLiteral("علی"));
    EXPECT_EQ(people.State(), db::dsBrowse);
    // After an explicit Edit, the same typing is accepted and posted.
    people.Edit();
    Retype(&name, QStringLiteral("x"));
    people.Post();
    EXPECT_EQ(people.FieldByName("FName").AsWideString(), u"x");
}

TEST_F(DBControlsTest, SpinEditShowsNullAsABlankBelowTheMinimum) {
    people.First();
    TDBSpinEdit day;
    day.SetRange(1, 31);
    day.SetDataField("MonthDay");
    day.SetDataSource(&peopleSource);
    people.Edit();
    // A null field shows as an empty text rather than a number.
    people.FieldByName("MonthDay").Clear();
    EXPECT_EQ(day.text().trimmed(), QString());
    // Up from the blank goes to the minimum, 1.
    PressKey(&day, Qt::Key_Up);
    EXPECT_EQ(day.text(), QStringLiteral("1"));
    // Down from the minimum goes back to the blank, which posts as null.
    PressKey(&day, Qt::Key_Down);
    people.Post();
    EXPECT_TRUE(people.FieldByName("MonthDay").IsNull());
    // The range holds: no step past the maximum.
    people.Next();
    // Record 2 starts at 10; forty Up presses stop at the maximum, 31.
    for (int i = 0; i < 40; ++i) PressKey(&day, Qt::Key_Up);
    people.Post();
    EXPECT_EQ(people.FieldByName("MonthDay").AsInteger(), 31);
}

TEST_F(DBControlsTest, ComboBoxShowsNothingForAValueNotInItsList) {
    people.First();
    TDBComboBox group;
    FillGroups(group);
    group.SetDataField("GroupID");
    group.SetDataSource(&peopleSource);
    // Record 1 has GroupID 20, the data of the item at index 1.
    EXPECT_EQ(group.currentIndex(), 1);
    people.Edit();
    // Neither 99 nor null matches an item's data, so nothing is selected.
    people.FieldByName("GroupID").SetAsInteger(99);
    EXPECT_EQ(group.currentIndex(), -1);
    people.FieldByName("GroupID").Clear();
    EXPECT_EQ(group.currentIndex(), -1);
    people.Cancel();
    EXPECT_EQ(group.currentText(), QStringLiteral("دوستان"));
    // An editable box stores a text that names no item as typed.
    group.SetEditable(true);
    group.lineEdit()->selectAll();
    // "44" matches no item's title, so it is stored as typed.
    TypeText(group.lineEdit(), QStringLiteral("44"));
    people.Post();
    EXPECT_EQ(people.FieldByName("GroupID").AsInteger(), 44);
    group.lineEdit()->selectAll();
    // A typed text equal to an item's title stores that item's data, 30.
    TypeText(group.lineEdit(), QStringLiteral("همکاران"));
    people.Post();
    EXPECT_EQ(people.FieldByName("GroupID").AsInteger(), 30);
}

TEST_F(DBControlsTest, LookupComboBoxFollowsItsListAndMovesItWithoutADataField) {
    TDBLookupComboBox box;
    box.SetListSource(&groupSource);
    box.SetKeyField("GroupID");
    box.SetListField("GTitle");
    // With no data field, the box lists the three groups and follows the groups' current record.
    ASSERT_EQ(box.count(), 3);
    EXPECT_EQ(box.currentText(), QStringLiteral("خانواده"));
    EXPECT_TRUE(box.isEnabled());
    groups.Last();
    EXPECT_EQ(box.currentText(), QStringLiteral("همکاران"));
    // Choosing an entry makes its record current.
    box.setCurrentIndex(1);
    // Choosing the entry moves groups to its record, GroupID 20.
    emit box.activated(1);
    EXPECT_EQ(groups.FieldByName("GroupID").AsInteger(), 20);
    // The list follows changes of the list's data set.
    groups.AppendRecord({db::Variant(int32_t{40}), db::Variant(std::u16string(u"همسایه"))});
    ASSERT_EQ(box.count(), 4);
    EXPECT_EQ(box.itemText(3), QStringLiteral("همسایه"));
    EXPECT_EQ(box.currentText(), QStringLiteral("همسایه"));
    // The filter keeps GroupID 30 and 40 only, so key 10 is no longer found.
    groups.SetOnFilterRecord([](db::TDataSet& d, bool& Accept) { Accept = d.FieldByName("GroupID").AsInteger() > 20; });
    groups.SetFiltered(true);
    EXPECT_EQ(box.count(), 2);
    EXPECT_EQ(box.IndexOfKey(db::Variant(int32_t{10})), -1);
    groups.Close();
    // Closing the list's data set empties and disables the box.
    EXPECT_EQ(box.count(), 0);
    EXPECT_FALSE(box.isEnabled());
}

}  // namespace
}  // namespace ui::test

namespace ui::test {
namespace {

TEST_F(DBControlsTest, ButtonEditPutsTheChoiceOfItsButtonInAsTyped) {
    people.First();
    TDBButtonEdit city;
    // A limit of 0 falls back to the field's size, 10; the limit is then set back to 5.
    city.SetMaxLength(5);
    city.SetDataField("City");
    city.SetDataSource(&peopleSource);
    EXPECT_EQ(city.maxLength(), 5);
    city.SetMaxLength(0);
    EXPECT_EQ(city.maxLength(), 10);  // the field's size
    city.SetMaxLength(5);
    int clicks = 0;
    // SetEditText puts the text in as if typed, so the click starts an edit.
    city.OnButtonClick = [&] {
        ++clicks;
        city.SetEditText(QStringLiteral("Qom"));
    };
    city.Button()->trigger();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(people.State(), db::dsEdit);
    EXPECT_EQ(city.text(), QStringLiteral("Qom"));
    TypeText(&city, QStringLiteral("12345"));
    // With the 5-character limit, "Qom" plus "12345" is cut to "Qom12".
    EXPECT_EQ(city.text(), QStringLiteral("Qom12"));
    people.Post();
    EXPECT_EQ(people.FieldByName("City").AsString(), "Qom12");
    // An error of the handler is shown, not thrown through Qt.
    city.OnButtonClick = [] { throw db::EDatabaseError("no folder"); };
    city.Button()->trigger();
    ASSERT_EQ(messages.ShownBoxes().size(), 1u);
    EXPECT_EQ(messages.ShownBoxes()[0].Text, QStringLiteral("no folder"));
    // Nothing goes into a read-only data set.
    people.ReadOnlyData = true;
    people.Next();
    // SetEditText reports false over a read-only data set. The edit keeps record 2's "C2", and the
    // data set stays in browse.
    EXPECT_FALSE(city.SetEditText(QStringLiteral("x")));
    EXPECT_EQ(city.text(), QStringLiteral("C2"));
    EXPECT_EQ(people.State(), db::dsBrowse);
}

TEST_F(DBControlsTest, LookupChoiceNotYetPostedSurvivesAChangeOfTheList) {
    people.First();
    TDBLookupComboBox group;
    group.SetListSource(&groupSource);
    group.SetKeyField("GroupID");
    group.SetListField("GTitle");
    group.SetDataField("GroupID");
    group.SetDataSource(&peopleSource);
    EXPECT_EQ(group.currentText(), QStringLiteral("دوستان"));
    group.setCurrentIndex(2);
    // Choosing index 2 (key 30) is pending and not yet posted.
    emit group.activated(2);
    // The list's data set changes meanwhile: the box is filled again.
    groups.First();
    // Inserting into groups refills the box, now four items, while the pending choice stays shown.
    groups.Insert();
    groups.FieldByName("GroupID").SetAsInteger(5);
    groups.FieldByName("GTitle").SetAsWideString(u"همسایه");
    groups.Post();
    ASSERT_EQ(group.count(), 4);
    EXPECT_EQ(group.currentText(), QStringLiteral("همکاران"));
    people.Post();
    EXPECT_EQ(people.FieldByName("GroupID").AsInteger(), 30);
    // Reset drops a pending choice.
    group.setCurrentIndex(0);
    emit group.activated(0);
    // Reset drops the pending index 0 choice and shows the field's 30 again, which the post keeps.
    group.Reset();
    EXPECT_EQ(group.currentText(), QStringLiteral("همکاران"));
    people.Post();
    EXPECT_EQ(people.FieldByName("GroupID").AsInteger(), 30);
}

TEST_F(DBControlsTest, ARequiredFieldLeftEmptyFocusesItsControl) {
    QWidget window;
    auto* name = new TDBEdit(&window);
    auto* id = new TDBEdit(&window);
    for (auto [edit, field] : {std::pair{name, "FName"}, std::pair{id, "ID"}}) {
        edit->SetDataField(field);
        edit->SetDataSource(&peopleSource);
    }
    name->setFocus();
    ASSERT_EQ(window.focusWidget(), name);
    // A new record with FName typed but ID left empty, so the post throws.
    people.Insert();
    TypeText(name, QStringLiteral("نیما"));
    EXPECT_ANY_THROW(people.Post());
    // The failed post moves focus to the control of the empty field.
    EXPECT_EQ(window.focusWidget(), id);
    TypeText(id, QStringLiteral("4"));
    people.Post();
    EXPECT_EQ(people.FieldByName("FName").AsWideString(), u"نیما");
}

// A memo reads from the right like the one-line edits: Persian and Latin
// lines and the empty memo's cursor stand at its right edge.
TEST_F(DBControlsTest, MemoTextStandsAtTheRightEdge) {
    auto memo = Bound<TDBMemo>(peopleSource, "Notes");
    auto* m = As<QPlainTextEdit>(memo.get());
    m->resize(300, 120);
    m->show();
    const int right = m->viewport()->width();
    auto lineRight = [m] {
        const QTextBlock block = m->document()->firstBlock();
        // blockBoundingRect forces the block to be laid out, so lineAt(0) has a valid rectangle.
        m->document()->documentLayout()->blockBoundingRect(block);  // laid out
        return block.layout()->lineAt(0).naturalTextRect().right();
    };
    ASSERT_EQ(m->toPlainText(), QStringLiteral("یادداشت 1"));
    // The line ends within 12 pixels of the viewport's right edge.
    EXPECT_GT(lineRight(), right - 12);
    // The line starts more than 30 pixels left of the right edge, so the check measures real text
    // rather than an empty line.
    EXPECT_LT(m->document()->firstBlock().layout()->lineAt(0).naturalTextRect().left(), right - 30);
    people.Edit();
    m->selectAll();
    // Latin text is also expected at the right edge.
    TypeText(m, QStringLiteral("Milk"));
    EXPECT_GT(lineRight(), right - 12);
    m->selectAll();
    PressKey(m, Qt::Key_Delete);
    // An empty memo places its cursor at the right edge.
    EXPECT_GT(m->cursorRect().center().x(), right - 12);
    // Cancel drops the typed memo text, leaving the record unchanged.
    people.Cancel();
}

}  // namespace
}  // namespace ui::test
