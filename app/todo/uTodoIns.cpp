#include "app/todo/uTodoIns.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include "app/picker/CentreOnScreen.h"
#include "app/todo/TodoRules.h"
#include "app/todo/TodoTexts.h"
#include "platform/db/DataSet.h"
#include "platform/ui/base/Barrier.h"

namespace app {

namespace {

// Creates a T bound to Field of the to-do data source and names the object after the field, so
// "TTitle" gives a control named TTitle.
template <class T>
T* Bound(const TTodoPageData& Data, const char* Field, QWidget* Parent) {
    auto* c = new T(Parent);
    c->SetDataSource(Data.ToDoDS);
    c->SetDataField(Field);
    c->setObjectName(QString::fromLatin1(Field));
    return c;
}

}  // namespace

TfTodoIns::TfTodoIns(const TTodoPageData& Data, QWidget* Parent) : ui::TForm(Parent), FData(Data) {
    setObjectName(QStringLiteral("fTodoIns"));
    setWindowFlag(Qt::Dialog);
    setLayoutDirection(Qt::RightToLeft);
    setWindowModality(Qt::ApplicationModal);
    RzDBMemo1 = Bound<ui::TDBMemo>(FData, "TTitle", this);
    DateEdit1 = Bound<ui::TDBButtonEdit>(FData, "TDate", this);
    DateEdit2 = Bound<ui::TDBButtonEdit>(FData, "WDate", this);
    RzDBEdit3 = Bound<ui::TDBEdit>(FData, "TTime", this);
    RzDBEdit2 = Bound<ui::TDBEdit>(FData, "WTime", this);
    RzDBEdit3->SetMaxLength(5);
    RzDBEdit2->SetMaxLength(5);
    RzDBComboBox1 = Bound<ui::TDBComboBox>(FData, "TType", this);
    // Each value is the caption's position plus one, so the first kind stores "1" and the fourth
    // "4", the values KindControls tests.
    for (int i = 0; i < todo::KindCaptions.size(); ++i) RzDBComboBox1->AddItem(todo::KindCaptions[i], QString::number(i + 1));
    RzDBComboBox2 = Bound<ui::TDBComboBox>(FData, "DayNum", this);
    // Weekdays store their index, "0" to "6", unlike the kinds, which start at "1".
    for (int i = 0; i < todo::DayNames.size(); ++i) RzDBComboBox2->AddItem(todo::DayNames[i], QString::number(i));
    RzDBSpinEdit1 = Bound<ui::TDBSpinEdit>(FData, "MonthDay", this);
    RzDBSpinEdit1->SetRange(1, 31);
    RzDBComboBox3 = Bound<ui::TDBComboBox>(FData, "TState", this);
    RzDBComboBox3->AddItem(todo::Active, QStringLiteral("1"));
    RzDBComboBox3->AddItem(todo::Inactive, QStringLiteral("0"));
    RzDBButtonEdit1 = Bound<ui::TDBButtonEdit>(FData, "PlayFile", this);
    DoPlayChBox = new QCheckBox(todo::DoPlay, this);
    AdvGlowButton2 = new QPushButton(todo::Save, this);
    AdvGlowButton1 = new QPushButton(todo::Cancel, this);
    DoPlayChBox->setObjectName(QStringLiteral("DoPlayChBox"));
    AdvGlowButton2->setObjectName(QStringLiteral("AdvGlowButton2"));
    AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));
    auto* today1 = new QPushButton(todo::Today, this);
    auto* today2 = new QPushButton(todo::Today, this);

    // Every field with its caption: the dates with their "today" buttons
    // and times, the kind with the state, the weekday with the day of month.
    RzDBMemo1->setFixedHeight(RzDBMemo1->fontMetrics().lineSpacing() * 4 + 12);
    auto* grid = new QGridLayout(this);
    auto label = [this, grid](const QString& Caption, int Row, int Column) {
        grid->addWidget(new QLabel(Caption, this), Row, Column);
    };
    label(todo::TitleLabel, 0, 0);
    grid->addWidget(RzDBMemo1, 0, 1, 1, 5);
    label(todo::ColDate, 1, 0);
    grid->addWidget(DateEdit1, 1, 1);
    grid->addWidget(today1, 1, 2);
    label(todo::ColTime, 1, 4);
    grid->addWidget(RzDBEdit3, 1, 5);
    label(todo::ColKind, 2, 0);
    grid->addWidget(RzDBComboBox1, 2, 1, 1, 2);
    label(todo::StateLabel, 2, 4);
    grid->addWidget(RzDBComboBox3, 2, 5);
    label(todo::ColWDate, 3, 0);
    grid->addWidget(DateEdit2, 3, 1);
    grid->addWidget(today2, 3, 2);
    label(todo::ColTime, 3, 4);
    grid->addWidget(RzDBEdit2, 3, 5);
    label(todo::WeekDayLabel, 4, 0);
    grid->addWidget(RzDBComboBox2, 4, 1, 1, 2);
    label(todo::MonthDayLabel, 4, 4);
    grid->addWidget(RzDBSpinEdit1, 4, 5);
    grid->addWidget(DoPlayChBox, 5, 0);
    grid->addWidget(RzDBButtonEdit1, 5, 1, 1, 5);
    grid->setColumnMinimumWidth(3, 12);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AdvGlowButton2);
    buttons->addWidget(AdvGlowButton1);
    grid->addLayout(buttons, 6, 0, 1, 6);

    // A change of kind reruns the kind rule, and leaving either time edit runs TimeExit on that
    // edit. Both go through ui::Guarded.
    connect(RzDBComboBox1, &QComboBox::currentIndexChanged, this, [this] { ui::Guarded([this] { RzDBComboBox1Change(); }); });
    connect(RzDBEdit3, &QLineEdit::editingFinished, this, [this] { ui::Guarded([this] { TimeExit(*RzDBEdit3); }); });
    connect(RzDBEdit2, &QLineEdit::editingFinished, this, [this] { ui::Guarded([this] { TimeExit(*RzDBEdit2); }); });
    connect(today1, &QPushButton::clicked, this, [this] { DateEdit1->SetEditText(FData.Today()); });
    connect(today2, &QPushButton::clicked, this, [this] { DateEdit2->SetEditText(FData.Today()); });
    // An empty result from the picker means no date was chosen, so the field keeps its text.
    DateEdit1->OnButtonClick = [this] {
        const QString d = FData.PickDate();
        if (!d.isEmpty()) DateEdit1->SetEditText(d);
    };
    DateEdit2->OnButtonClick = [this] {
        const QString d = FData.PickDate();
        if (!d.isEmpty()) DateEdit2->SetEditText(d);
    };
    RzDBButtonEdit1->OnButtonClick = [this] {
        // A cancelled dialog returns an empty name, which leaves the current path in place.
        const QString f = QFileDialog::getOpenFileName(this, {}, {}, todo::MusicFilter + QStringLiteral(";;"));
        if (!f.isEmpty()) RzDBButtonEdit1->SetEditText(f);
    };
    connect(AdvGlowButton2, &QPushButton::clicked, this, [this] { ui::Guarded([this] { AdvGlowButton2Click(); }); });
    // Cancel only closes; FormClose then cancels the pending insert or edit.
    connect(AdvGlowButton1, &QPushButton::clicked, this, [this] { close(); });
}

void TfTodoIns::RzDBComboBox1Change() {
    // Reads the stored value of the selected item, not its caption. For example, the third caption
    // gives "3", which enables only the weekday combo.
    const TKindControls c = KindControls(RzDBComboBox1->ValueOf(RzDBComboBox1->currentIndex()));
    DateEdit2->setEnabled(c.AlarmDate);
    RzDBComboBox2->setEnabled(c.WeekDay);
    RzDBSpinEdit1->setEnabled(c.MonthDay);
}

void TfTodoIns::TimeExit(ui::TDBEdit& Edit) {
    // The checked text, or the typed one kept after the check's message.
    Edit.SetEditText(FData.CheckTime(Edit.text()));
}

void TfTodoIns::AdvGlowButton2Click() {
    // The shown captions of the weekday and the kind are saved alongside their values. DoPlay
    // comes from the check box, which is not bound to a field.
    PostReminder(*FData.ToDo, RzDBComboBox2->currentText(), RzDBComboBox1->currentText(), DoPlayChBox->isChecked());
    // Reopened after the post so the running day's alarms include the saved row.
    FData.ReopenToDoQuery();
    close();
}

void TfTodoIns::FormShow() {
    // Applies the kind rule once on show, so the enabled controls match the row's kind before the
    // user changes anything.
    CentreOnScreen(*this);
    RzDBComboBox1Change();
}

void TfTodoIns::FormActivate() { RzDBMemo1->setFocus(); }

void TfTodoIns::FormClose(ui::TCloseAction& Action) {
    (void)Action;
    // After a save the row has been posted. After any other close it is still in insert or edit
    // state and is cancelled here. Action is left as it is, so the close goes ahead.
    if (FData.ToDo->State() == db::dsInsert || FData.ToDo->State() == db::dsEdit) FData.ToDo->Cancel();
}

}  // namespace app
