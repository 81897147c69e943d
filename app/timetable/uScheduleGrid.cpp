/*
 * TfScheduleGrid lists tbSchedule in a read-only grid and handles four buttons, each click run
 * inside ui::Guarded. Insert and edit put the data set into insert or edit state and hand over to
 * the week view's editor through RunEditor. Delete removes the row and then the view's bar. The
 * reminder button builds a to-do row and shows the to-do editor on it. The grid holds its own copy
 * of the data struct, but it works on the same data set as the view, so both see the same current
 * row.
 */
#include "app/timetable/uScheduleGrid.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/picker/CentreOnScreen.h"
#include "app/timetable/ScheduleRules.h"
#include "app/timetable/uScheduleIns.h"
#include "app/timetable/uScheduleView.h"
#include "app/todo/uTodoIns.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/base/Barrier.h"
#include "platform/ui/base/Messages.h"

namespace app {

TfScheduleGrid::TfScheduleGrid(const TScheduleData& Data, TfScheduleView& View, QWidget* Parent)
    : ui::TForm(Parent), FData(Data), LView(View) {
    setWindowFlag(Qt::Dialog);
    setLayoutDirection(Qt::RightToLeft);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(schedule::Caption);
    resize(460, 300);
    DBGrid1 = new ui::TDBGrid(this);
    DBGrid1->SetReadOnly(true);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->SetColumns({{"STitle", schedule::ColTitle, 200},
                         {"DayName", schedule::ColDay, 80},
                         {"BTime", schedule::ColBegin, 60},
                         {"ETime", schedule::ColEnd, 60}});
    DBGrid1->SetDataSource(FData.ScheduleDS);
    AdvGlowButton1 = new QPushButton(schedule::Insert, this);
    AdvGlowButton2 = new QPushButton(schedule::Edit, this);
    AdvGlowButton3 = new QPushButton(schedule::Delete, this);
    AdvGlowButton4 = new QPushButton(schedule::InsertReminder, this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {AdvGlowButton1, AdvGlowButton2, AdvGlowButton3, AdvGlowButton4}) buttons->addWidget(b);
    buttons->addStretch();
    auto* box = new QVBoxLayout(this);
    box->addWidget(DBGrid1);
    box->addLayout(buttons);
    // The default shows modally; replacing it lets the editor be driven without a modal loop.
    ShowTodoEditor = [](TfTodoIns& E) { E.ShowModal(); };
    connect(AdvGlowButton1, &QPushButton::clicked, this, [this] { ui::Guarded([this] { AdvGlowButton1Click(); }); });
    connect(AdvGlowButton2, &QPushButton::clicked, this, [this] { ui::Guarded([this] { AdvGlowButton2Click(); }); });
    connect(AdvGlowButton3, &QPushButton::clicked, this, [this] { ui::Guarded([this] { AdvGlowButton3Click(); }); });
    connect(AdvGlowButton4, &QPushButton::clicked, this, [this] { ui::Guarded([this] { AdvGlowButton4Click(); }); });
}

void TfScheduleGrid::FormShow() { CentreOnScreen(*this); }

void TfScheduleGrid::AdvGlowButton1Click() {
    db::TDataSet& t = *FData.Schedule;
    // PrepareInsert comes first so the editor's save treats the row as new and checks overlaps
    // with SID 0.
    LView.Editor().PrepareInsert();
    t.Insert();
    // A new row starts at 00:00 to 00:00, which the save refuses as an end not after the begin, so
    // real times must be typed.
    t.FieldByName("BTime").SetAsWideString(u"00:00");
    t.FieldByName("ETime").SetAsWideString(u"00:00");
    LView.RunEditor();
}

void TfScheduleGrid::AdvGlowButton2Click() {
    db::TDataSet& t = *FData.Schedule;
    // On an empty table there is nothing to edit and no state change is made.
    if (t.IsEmpty()) return;
    LView.Editor().PrepareEdit();
    t.Edit();
    LView.RunEditor();
}

void TfScheduleGrid::AdvGlowButton3Click() {
    db::TDataSet& t = *FData.Schedule;
    if (t.IsEmpty()) return;
    if (!ui::Messages().YesNo(schedule::AskDelete, {}, ui::TMsgKind::Warning)) return;
    // The entry is read before Delete, since afterwards the current row is another entry; its SID
    // and SDay name the bar to remove.
    const TScheduleEntry entry = CurrentEntry(t);
    // The row first: a delete that fails leaves its bar on show.
    t.Delete();
    // "ProPanel" + SID matches the name AddPanel gave the bar, and SDay picks the row to search.
    LView.DellPanel(QStringLiteral("ProPanel") + QString::number(entry.SID), entry.SDay);
}

void TfScheduleGrid::AdvGlowButton4Click() {
    db::TDataSet& t = *FData.Schedule;
    if (t.IsEmpty()) return;
    db::TDataSet& todo = *FData.ToDo.ToDo;
    InsertReminderFromEntry(todo, t);
    // The editor lives on the stack until this function returns; with WA_DeleteOnClose off,
    // closing it does not free a stack object.
    TfTodoIns editor(FData.ToDo, this);
    editor.setAttribute(Qt::WA_DeleteOnClose, false);
    ShowTodoEditor(editor);
    // Whatever closed the editor, a reminder it did not save is dropped.
    if (todo.State() == db::dsInsert || todo.State() == db::dsEdit) todo.Cancel();
}

}  // namespace app
