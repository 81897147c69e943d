/*
 * TfScheduleIns edits the current tbSchedule row through controls bound to its fields. The caller
 * calls PrepareInsert or PrepareEdit, puts the data set into insert or edit state, and shows the
 * editor. PrepareEdit records the key and old weekday, so the save can skip the entry itself in
 * the overlap check and move its bar off the old day row. The save checks the day and times
 * against ScheduleSpans, writes derived fields, posts, updates the view's bars and closes;
 * FormClose cancels anything still pending. FJustShown links FormShow and FormActivate so the
 * title is focused once per showing.
 */
#include "app/timetable/uScheduleIns.h"

#include <utility>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include "app/picker/CentreOnScreen.h"
#include "app/timetable/ColorEdit.h"
#include "app/timetable/ScheduleRules.h"
#include "app/timetable/uScheduleView.h"
#include "app/todo/TodoTexts.h"
#include "calendar/DateTexts.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/base/Barrier.h"
#include "platform/ui/base/Messages.h"

namespace app {

namespace {

// The control reads and writes the named field of the current row of ScheduleDS.
template <class T>
T* Bound(const TScheduleData& Data, const char* Field, QWidget* Parent) {
    auto* c = new T(Parent);
    c->SetDataSource(Data.ScheduleDS);
    c->SetDataField(Field);
    return c;
}

void SetText(db::TDataSet& T, const char* Name, const QString& Value) {
    T.FieldByName(Name).SetAsWideString(Value.toStdU16String());
}

}  // namespace

TfScheduleIns::TfScheduleIns(const TScheduleData& Data, TfScheduleView& View, QWidget* Parent)
    : ui::TForm(Parent), FData(Data), LView(View) {
    setWindowFlag(Qt::Dialog);
    setLayoutDirection(Qt::RightToLeft);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(schedule::Caption);
    TitleEdit = Bound<ui::TDBEdit>(FData, "STitle", this);
    RzDBComboBox1 = Bound<ui::TDBComboBox>(FData, "SDay", this);
    for (int i = 0; i < todo::DayNames.size(); ++i) RzDBComboBox1->AddItem(todo::DayNames[i], QString::number(i));
    RzDBEdit3 = Bound<ui::TDBEdit>(FData, "BTime", this);
    RzDBEdit4 = Bound<ui::TDBEdit>(FData, "ETime", this);
    // Five characters hold HH:MM exactly.
    RzDBEdit3->SetMaxLength(5);
    RzDBEdit4->SetMaxLength(5);
    // Times are typed left to right, as the clock shows them.
    RzDBEdit3->setLayoutDirection(Qt::LeftToRight);
    RzDBEdit4->setLayoutDirection(Qt::LeftToRight);
    TeacherEdit = Bound<ui::TDBEdit>(FData, "Teacher", this);
    RzColorEdit1 = new TColorEdit(this);
    AdvGlowButton2 = new QPushButton(schedule::Save, this);
    AdvGlowButton1 = new QPushButton(schedule::Cancel, this);

    auto* grid = new QGridLayout(this);
    const std::pair<QString, QWidget*> rows[] = {
        {schedule::TitleLabel, TitleEdit},  {schedule::DayLabel, RzDBComboBox1},
        {schedule::BeginLabel, RzDBEdit3},  {schedule::EndLabel, RzDBEdit4},
        {schedule::TeacherLabel, TeacherEdit}, {schedule::ColorLabel, RzColorEdit1},
    };
    int r = 0;
    for (const auto& [label, control] : rows) {
        grid->addWidget(new QLabel(label, this), r, 0);
        grid->addWidget(control, r++, 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AdvGlowButton2);
    buttons->addWidget(AdvGlowButton1);
    grid->addLayout(buttons, r, 0, 1, 2);
    grid->setColumnMinimumWidth(1, 220);

    // Leaving a time field passes its text through CheckTime; the default CheckTime returns the
    // text unchanged.
    connect(RzDBEdit3, &QLineEdit::editingFinished, this, [this] { ui::Guarded([this] { RzDBEdit3Exit(); }); });
    connect(RzDBEdit4, &QLineEdit::editingFinished, this, [this] { ui::Guarded([this] { RzDBEdit4Exit(); }); });
    connect(AdvGlowButton2, &QPushButton::clicked, this, [this] { ui::Guarded([this] { AdvGlowButton2Click(); }); });
    connect(AdvGlowButton1, &QPushButton::clicked, this, [this] { close(); });
}

void TfScheduleIns::PrepareEdit() {
    const TScheduleEntry entry = CurrentEntry(*FData.Schedule);
    // An empty colour leaves the picker on its last colour, since the editor is reused between
    // entries.
    if (!entry.SColor.isEmpty()) {
        try {
            RzColorEdit1->SetSelectedColor(ui::StringToColor(entry.SColor));
        } catch (const std::exception&) {
            // an unreadable colour leaves the picker as it was
        }
    }
    // DoInsert is reset because the one editor may have been used for an insert before.
    DoInsert = false;
    DayNumber = entry.SDay;
    SID = entry.SID;
}

void TfScheduleIns::RzDBEdit3Exit() { RzDBEdit3->SetEditText(FData.CheckTime(RzDBEdit3->text())); }

void TfScheduleIns::RzDBEdit4Exit() { RzDBEdit4->SetEditText(FData.CheckTime(RzDBEdit4->text())); }

void TfScheduleIns::AdvGlowButton2Click() {
    db::TDataSet& t = *FData.Schedule;
    // The save works from the typed texts, trimmed, not from the fields.
    const QString b = RzDBEdit3->text().trimmed(), e = RzDBEdit4->text().trimmed();
    const QString dayValue = RzDBComboBox1->ValueOf(RzDBComboBox1->currentIndex());
    // An empty value means no weekday is chosen.
    if (dayValue.isEmpty()) {
        ui::Messages().ShowMessage(schedule::NoDay);
        RzDBComboBox1->setFocus(Qt::OtherFocusReason);  // where the missing day is chosen
        return;
    }
    const int32_t day = dayValue.toInt();
    // New entries and edits alike: no overlap with another entry of the
    // day, and no entry over midnight (the editor stays open).
    if (const std::optional<QString> refusal = ScheduleRefusal(DoInsert ? 0 : SID, day, b, e, ScheduleSpans(t))) {
        ui::Messages().ShowMessage(*refusal);
        return;
    }
    // Outside insert or edit state, Edit is called so the writes below land in the row.
    if (t.State() != db::dsInsert && t.State() != db::dsEdit) t.Edit();
    SetText(t, "BTime", b);
    SetText(t, "ETime", e);
    // TotalTime comes from cal::DifferenceTime's text, read as an integer (0 if the text is not a
    // number). AddPanel later uses it as the bar width, TotalTime / 3.
    t.FieldByName("TotalTime").SetAsInteger(QString::fromStdString(cal::DifferenceTime(b.toStdString(), e.toStdString())).toInt());
    // The combo's caption is stored as DayName, which the grid shows in its day column.
    SetText(t, "DayName", RzDBComboBox1->currentText());
    SetText(t, "SColor", ui::ColorToString(RzColorEdit1->SelectedColor()));
    t.Post();
    // The bar follows the posted row: off the row of the weekday it had,
    // onto the row of the one it has now.
    if (!DoInsert) LView.DellPanel(QStringLiteral("ProPanel") + QString::number(SID), DayNumber);
    // After Post, CurrentEntry reads the posted row, so the new bar gets its stored SID and
    // weekday.
    LView.InsertPanel(CurrentEntry(t).SDay);
    // After the post the set is no longer pending, so FormClose cancels nothing.
    close();
}

void TfScheduleIns::FormShow() {
    // Set here so that the FormActivate following the show focuses the title.
    FJustShown = true;
    adjustSize();
    CentreOnScreen(*this);
}

// The title takes the keyboard when the editor comes up; later activations
// (back from a message box) leave the focus where the editor put it.
void TfScheduleIns::FormActivate() {
    if (std::exchange(FJustShown, false)) TitleEdit->setFocus();
}

void TfScheduleIns::FormClose(ui::TCloseAction& Action) {
    (void)Action;
    db::TDataSet& t = *FData.Schedule;
    // A close other than a successful save leaves the row pending, and Cancel discards it.
    if (t.State() == db::dsInsert || t.State() == db::dsEdit) t.Cancel();
}

}  // namespace app
