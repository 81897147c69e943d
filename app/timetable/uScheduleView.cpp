/*
 * TfScheduleView draws the week as seven day rows under a time scale. Each entry of tbSchedule is
 * a TScheduleBar child of its day row, placed by BarOf. FormCreate walks the table once through
 * TableShow. After that, InsertPanel and DellPanel add and remove single bars named "ProPanel" +
 * SID for the editor and the management list. Clicking a bar locates its entry by Tag and opens
 * the editor. The view creates the editor and the management list lazily and keeps them. RunEditor
 * is where the editor is shown, and it cancels any unposted change afterwards.
 */
#include "app/timetable/uScheduleView.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>

#include "app/phonebook/PhoneTexts.h"
#include "app/picker/CentreOnScreen.h"
#include "app/timetable/ScheduleBars.h"
#include "app/timetable/ScheduleRules.h"
#include "app/timetable/uScheduleGrid.h"
#include "app/timetable/uScheduleIns.h"
#include "app/todo/TodoTexts.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/base/Barrier.h"
#include "platform/ui/base/Colors.h"
#include "platform/ui/base/Messages.h"

namespace app {

namespace {

// The colour of a stored name; an entry whose colour cannot be read (none
// stored) is drawn in the picker's first colour rather than left out.
QColor BarColor(const QString& Name) {
    // This colour is used when Name is empty or StringToColor throws.
    ui::TColor c = ui::SystemColor(13);
    if (!Name.isEmpty()) {
        try {
            c = ui::StringToColor(Name);
        } catch (const std::exception&) {
        }
    }
    return ui::ColorToQColor(c);
}

}  // namespace

TfScheduleView::TfScheduleView(const TScheduleData& Data, QWidget* Parent) : ui::TForm(Parent), FData(Data) {
    setWindowFlag(Qt::Dialog);
    setLayoutDirection(Qt::RightToLeft);
    SetCloseOnEscape(true);
    setWindowTitle(schedule::Caption);

    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* grid = new QGridLayout(frame);
    grid->setVerticalSpacing(1);
    grid->setHorizontalSpacing(6);
    grid->setContentsMargins(4, 4, 4, 4);
    // Column 0 stands on the right: the weekday captions.
    grid->addWidget(new TScheduleScale(frame), 0, 1);
    for (int d = 0; d < 7; ++d) {
        auto* caption = new QLabel(todo::DayNames[d], frame);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        caption->setMinimumWidth(60);
        grid->addWidget(caption, d + 1, 0);
        // The row index d is the weekday value stored in SDay and looked up by DayPanel.
        DayPanels[d] = new TDayRow(frame);
        DayPanels[d]->setObjectName(QStringLiteral("DayPanel") + QString::number(d));
        // The frame's shadow bits are cleared and its panel shape is kept.
        DayPanels[d]->setFrameStyle(frame->frameStyle() & ~QFrame::Shadow_Mask);
        grid->addWidget(DayPanels[d], d + 1, 1);
    }
    AdvGlowButton7 = new QPushButton(schedule::Manage, this);
    auto* box = new QVBoxLayout(this);
    box->addWidget(frame);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AdvGlowButton7);
    buttons->addStretch();
    box->addLayout(buttons);
    // The window is held to the layout's size hint.
    box->setSizeConstraint(QLayout::SetFixedSize);

    ShowEditor = [](TfScheduleIns& E) { E.ShowModal(); };
    ShowGrid = [](TfScheduleGrid& G) { G.ShowModal(); };
    connect(AdvGlowButton7, &QPushButton::clicked, this, [this] { ui::Guarded([this] { AdvGlowButton7Click(); }); });
}

TfScheduleView::~TfScheduleView() = default;

void TfScheduleView::FormShow() {
    adjustSize();
    CentreOnScreen(*this);
}

QWidget* TfScheduleView::DayPanel(int32_t DayNumber) const {
    // The range check guards the array; the -1 read from a NULL weekday gives nullptr.
    return DayNumber >= 0 && DayNumber < 7 ? DayPanels[DayNumber] : nullptr;
}

void TfScheduleView::TableShow() {
    db::TDataSet& t = *FData.Schedule;
    // TableShow moves the current record to the end; InsertPanel reads the current row, so each
    // step draws the row the walk stands on.
    for (t.First(); !t.Eof(); t.Next()) InsertPanel(CurrentEntry(t).SDay);
}

void TfScheduleView::InsertPanel(int32_t DayNumber) {
    QWidget* row = DayPanel(DayNumber);
    if (row == nullptr) return;  // no row for that day: no bar
    const TScheduleEntry e = CurrentEntry(*FData.Schedule);
    // TotalTime is passed as the width and ETime as PLeft, matching BarOf's parameter order.
    AddPanel(row, e.TotalTime, e.BTime, e.ETime, e.STitle, e.Teacher, e.SColor, e.SID);
}

void TfScheduleView::AddPanel(QWidget* ParPanel, int32_t PWidth, const QString& BeginTime, const QString& PLeft,
                              const QString& PCaption, const QString& Teacher, const QString& PColor, int32_t PTag) {
    auto* bar = new TScheduleBar(ParPanel);
    // The name and the Tag both carry the SID: DellPanel finds the bar by name, and a click uses
    // the Tag to Locate its row.
    bar->setObjectName(QStringLiteral("ProPanel") + QString::number(PTag));
    bar->Tag = PTag;
    const TBar place = BarOf(BeginTime, PLeft, PWidth);
    // Example: an entry from 08:00 to 10:00 with TotalTime 120 is placed at x 280 with width 40,
    // over the row's full height.
    bar->setGeometry(place.Left, 0, place.Width, kDayRowHeight);
    bar->setText(PCaption);
    bar->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bar->setToolTip(PCaption + QStringLiteral("\r\n") + schedule::HintBegin + BeginTime + QStringLiteral("\r\n") +
                    schedule::HintEnd + PLeft + QStringLiteral("\r\n") + schedule::HintTeacher + Teacher);
    bar->SetColor(BarColor(PColor));
    // A click hands the bar's Tag back to PanelOnClick.
    bar->OnClick = [this](int32_t Tag) { PanelOnClick(Tag); };
    bar->show();
}

void TfScheduleView::DellPanel(const QString& PanelName, int32_t DayNum) {
    QWidget* row = DayPanel(DayNum);
    if (row == nullptr) return;
    // Only the first child with the name is removed; any other bar with the same name stays.
    for (QObject* child : row->children()) {
        if (child->objectName() != PanelName) continue;
        // Hidden and renamed at once, freed by the event loop: the bar may be
        // the one whose click is being handled.
        if (auto* w = qobject_cast<QWidget*>(child)) w->hide();
        child->setObjectName(QString());
        child->deleteLater();
        return;
    }
}

void TfScheduleView::PanelOnClick(int32_t Tag) {
    db::TDataSet& t = *FData.Schedule;
    // Locate makes the entry current so PrepareEdit reads it; an SID not found does nothing.
    if (!t.Locate("SID", rtl::Variant(Tag), 0)) return;
    // PrepareEdit runs before Edit, so it reads the stored colour, SID and weekday.
    Editor().PrepareEdit();
    // No read-only test here: on a read-only database the edit state is
    // refused with the framework's own error.
    t.Edit();
    RunEditor();
}

void TfScheduleView::AdvGlowButton7Click() {
    // phone::ReadOnly is the same message the to-do page shows for a read-only database.
    if (FData.ReadOnly()) {
        ui::Messages().ShowMessage(phone::ReadOnly);
        return;
    }
    ShowGrid(Grid());
}

TfScheduleIns& TfScheduleView::Editor() {
    // Created on first use with the view as parent and then kept. Because state such as DoInsert
    // carries over between uses, PrepareInsert and PrepareEdit reset it.
    if (!FEditor) FEditor = std::make_unique<TfScheduleIns>(FData, *this, this);
    return *FEditor;
}

TfScheduleGrid& TfScheduleView::Grid() {
    if (!FGrid) FGrid = std::make_unique<TfScheduleGrid>(FData, *this, this);
    return *FGrid;
}

void TfScheduleView::RunEditor() {
    ShowEditor(Editor());
    db::TDataSet& t = *FData.Schedule;
    // A pending insert or edit after the modal returns means the editor closed without posting.
    if (t.State() == db::dsInsert || t.State() == db::dsEdit) t.Cancel();
}

}  // namespace app
