#include "app/todo/TodoPage.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/phonebook/PhoneTexts.h"
#include "app/todo/TodoRules.h"
#include "app/todo/TodoTexts.h"
#include "app/todo/uTodoIns.h"
#include "platform/db/DataSet.h"
#include "platform/db/DBVariants.h"
#include "platform/db/Field.h"
#include "platform/ui/base/Barrier.h"
#include "platform/ui/base/Messages.h"

namespace app {

TTodoPage::TTodoPage(const TTodoPageData& Data, QWidget* Parent) : QWidget(Parent), FData(Data) {
    setLayoutDirection(Qt::RightToLeft);
    DBGrid2 = new ui::TDBGrid(this);
    DBGrid2->SetReadOnly(true);
    DBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid2->SetColumns({{"TTitle", todo::ColTitle, 220, true}, {"TDate", todo::ColDate, 80}, {"TTime", todo::ColTime, 50},
                         {"WDate", todo::ColWDate, 80}, {"WTime", todo::ColTime, 50}, {"TypeName", todo::ColKind, 80}});
    // A selected row takes one colour, an unselected row with TState 1 another, and any other row
    // (a NULL TState included) the default.
    DBGrid2->SetOnRowColor([](const ui::TDBGridRow& Row) -> std::optional<QColor> {
        if (Row.Selected()) return QColor(94, 204, 234);
        const db::Variant state = Row.Value("TState");
        if (!db::VarIsNull(state) && db::VarAsInt64(state) == 1) return QColor(187, 221, 232);
        return std::nullopt;
    });
    DBGrid2->SetDataSource(FData.ToDoDS);
    AdvGlowButton4 = new QPushButton(todo::Insert, this);
    AdvGlowButton5 = new QPushButton(todo::Edit, this);
    AdvGlowButton6 = new QPushButton(todo::Delete, this);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    AdvGlowButton4->setObjectName(QStringLiteral("AdvGlowButton4"));
    AdvGlowButton5->setObjectName(QStringLiteral("AdvGlowButton5"));
    AdvGlowButton6->setObjectName(QStringLiteral("AdvGlowButton6"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AdvGlowButton4);
    buttons->addWidget(AdvGlowButton5);
    buttons->addWidget(AdvGlowButton6);
    buttons->addStretch();
    auto* box = new QVBoxLayout(this);
    box->addWidget(DBGrid2);
    box->addLayout(buttons);
    ShowEditor = [](TfTodoIns& Editor) { Editor.ShowModal(); };
    connect(AdvGlowButton4, &QPushButton::clicked, this, [this] { ui::Guarded([this] { AdvGlowButton4Click(); }); });
    connect(AdvGlowButton5, &QPushButton::clicked, this, [this] { ui::Guarded([this] { AdvGlowButton5Click(); }); });
    connect(AdvGlowButton6, &QPushButton::clicked, this, [this] { ui::Guarded([this] { AdvGlowButton6Click(); }); });
    // A double-click takes the same path as the edit button, including the managed and read-only
    // checks.
    connect(DBGrid2, &QAbstractItemView::doubleClicked, this, [this] { ui::Guarded([this] { AdvGlowButton5Click(); }); });
}

bool TTodoPage::RefusedReadOnly() const {
    // A writable database returns false with no message.
    if (!FData.ReadOnly()) return false;
    ui::Messages().ShowMessage(phone::ReadOnly);
    return true;
}

void TTodoPage::RunEditor(bool DoPlay) {
    TfTodoIns editor(FData, this);
    // With WA_DeleteOnClose off, closing does not free this stack object.
    editor.setAttribute(Qt::WA_DeleteOnClose, false);
    // The play box is set from the caller before the editor is shown.
    editor.DoPlayChBox->setChecked(DoPlay);
    ShowEditor(editor);
    // Whatever closed the editor, a change it did not post is dropped.
    if (FData.ToDo->State() == db::dsInsert || FData.ToDo->State() == db::dsEdit) FData.ToDo->Cancel();
}

void TTodoPage::AdvGlowButton4Click() {
    if (RefusedReadOnly()) return;
    // The new row takes FData's today and now and stays in insert state for the editor.
    InsertReminder(*FData.ToDo, FData.Today(), FData.Now());
    RunEditor(false);
}

void TTodoPage::AdvGlowButton5Click() {
    db::TDataSet& t = *FData.ToDo;
    if (t.IsEmpty()) return;
    // The managed check comes before the read-only one, so a managed row gets its own message even
    // on a read-only database.
    if (IsManagedReminder(t)) {
        ui::Messages().ShowMessage(todo::NoEditManaged);
        return;
    }
    if (RefusedReadOnly()) return;
    const db::TField& play = t.FieldByName("DoPlay");
    // A NULL DoPlay counts as off.
    const bool doPlay = !play.IsNull() && play.AsInteger() == 1;
    t.Edit();
    RunEditor(doPlay);
}

void TTodoPage::AdvGlowButton6Click() {
    db::TDataSet& t = *FData.ToDo;
    if (t.IsEmpty()) return;
    if (IsManagedReminder(t)) {
        ui::Messages().ShowMessage(todo::NoDeleteManaged);
        return;
    }
    if (RefusedReadOnly()) return;
    if (!ui::Messages().YesNo(todo::AskDelete, {}, ui::TMsgKind::Warning)) return;
    t.Delete();
    // The query is reopened after the delete so the grid reads the table anew.
    FData.ReopenToDoQuery();
}

}  // namespace app
