/*
 * Builds the phone page's widgets and connects them. Changes to the search text, field or group
 * all rerun SearchEditChange, which passes the current choices to ApplyPhoneSearch. The buttons
 * insert, edit or delete the active phone-book row, and a double click fills and shows the contact
 * card; each handler runs through ui::Guarded. For insert and edit the table is first put into
 * insert or edit state. RunEditor then shows the editor through ShowEditor and cancels whatever it
 * left pending. ShowEditor and ShowCard default to modal display and can be replaced.
 */
#include "app/phonebook/PhonePage.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/phonebook/PhoneContacts.h"
#include "app/phonebook/PhoneSearch.h"
#include "app/phonebook/PhoneTexts.h"
#include "app/phonebook/uPhoneWindows.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/base/Barrier.h"
#include "platform/ui/base/Messages.h"

namespace app {

TPhonePage::TPhonePage(const TPhonePageData& Data, QWidget* Parent) : QWidget(Parent), FData(Data) {
    setLayoutDirection(Qt::RightToLeft);
    SearchEdit = new QLineEdit(this);
    SearchEdit->setPlaceholderText(phone::Search);
    FieldCmbBox = new QComboBox(this);
    FieldCmbBox->addItems({phone::FieldName, phone::FieldLName, phone::FieldTel, phone::FieldMobile});
    // Index 1 is TPhoneField::LName, so a new page searches by last name.
    FieldCmbBox->setCurrentIndex(1);
    GroupCmbBox = new QComboBox(this);
    DBGrid1 = new ui::TDBGrid(this);
    DBGrid1->SetReadOnly(true);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->SetColumns({{"FName", phone::FieldName, 110}, {"LName", phone::FieldLName, 140},
                         {"Tel1", phone::FieldTel, 100}, {"Dakheli", phone::FieldDakheli, 60},
                         {"Mobile1", phone::FieldMobile, 110}});
    // The selected row is highlighted; otherwise odd record numbers are shaded and even ones keep
    // the grid's default colour.
    DBGrid1->SetOnRowColor([](const ui::TDBGridRow& Row) -> std::optional<QColor> {
        if (Row.Selected()) return QColor(94, 204, 234);
        if (Row.RecNo() % 2 == 1) return QColor(238, 235, 221);
        return std::nullopt;
    });
    DBGrid1->SetDataSource(FData.PhoneBookDS);
    AdvGlowButton1 = new QPushButton(phone::Insert, this);
    AdvGlowButton2 = new QPushButton(phone::Edit, this);
    AdvGlowButton3 = new QPushButton(phone::Delete, this);

    // The controls' own names, as tests and end-to-end runs look them up.
    const std::pair<QWidget*, const char*> names[] = {
        {SearchEdit, "SearchEdit"},         {FieldCmbBox, "FieldCmbBox"},       {GroupCmbBox, "GroupCmbBox"},
        {DBGrid1, "DBGrid1"},               {AdvGlowButton1, "AdvGlowButton1"}, {AdvGlowButton2, "AdvGlowButton2"},
        {AdvGlowButton3, "AdvGlowButton3"}};
    for (const auto& [widget, name] : names) widget->setObjectName(QString::fromLatin1(name));

    auto* bar = new QHBoxLayout;
    bar->addWidget(SearchEdit, 1);
    bar->addWidget(FieldCmbBox);
    bar->addWidget(GroupCmbBox);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AdvGlowButton1);
    buttons->addWidget(AdvGlowButton2);
    buttons->addWidget(AdvGlowButton3);
    buttons->addStretch();
    auto* box = new QVBoxLayout(this);
    box->addLayout(bar);
    box->addWidget(DBGrid1);
    box->addLayout(buttons);

    // Defaults set before any handler can run; a replacement lets the handlers run without
    // blocking on a dialog.
    ShowEditor = [](TfPhoneIns& Editor) { Editor.ShowModal(); };
    ShowCard = [](TfPhoneView& Card) { Card.ShowModal(); };
    // The group list is filled before the signals are connected, and FillCombo blocks its own
    // signals, so filling never starts a search.
    FillCombo();
    auto search = [this] { ui::Guarded([this] { SearchEditChange(); }); };
    connect(SearchEdit, &QLineEdit::textChanged, this, search);
    connect(FieldCmbBox, &QComboBox::currentIndexChanged, this, search);
    connect(GroupCmbBox, &QComboBox::currentIndexChanged, this, search);
    connect(AdvGlowButton1, &QPushButton::clicked, this, [this] { ui::Guarded([this] { AdvGlowButton1Click(); }); });
    connect(AdvGlowButton2, &QPushButton::clicked, this, [this] { ui::Guarded([this] { AdvGlowButton2Click(); }); });
    connect(AdvGlowButton3, &QPushButton::clicked, this, [this] { ui::Guarded([this] { AdvGlowButton3Click(); }); });
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { ui::Guarded([this] { DBGrid1DblClick(); }); });
}

void TPhonePage::FillCombo() {
    // Clearing and adding items move the current index; the blocker keeps those moves from firing
    // a search midway.
    const QSignalBlocker quiet(GroupCmbBox);
    GroupCmbBox->clear();
    // Entry 0 carries group 0, which PhoneFilterText reads as "no group condition".
    GroupCmbBox->addItem(phone::AllGroups, 0);
    db::TDataSet& g = *FData.Group;
    // The walk with First and Next leaves the group table's cursor at its end.
    for (g.First(); !g.Eof(); g.Next())
        GroupCmbBox->addItem(QString::fromStdU16String(g.FieldByName("GTitle").AsWideString()),
                             g.FieldByName("GroupID").AsInteger());
    GroupCmbBox->setCurrentIndex(0);
}

void TPhonePage::SearchEditChange() {
    // The first entry always maps to 0; every other entry gives its stored GroupID.
    const int group = GroupCmbBox->currentIndex() > 0 ? GroupCmbBox->currentData().toInt() : 0;
    ApplyPhoneSearch(*FData.PhoneBook, SearchEdit->text(), FieldCmbBox->currentIndex(), group);
}

bool TPhonePage::RefusedReadOnly() const {
    // ReadOnly is asked each time, so the database's current state decides.
    if (!FData.ReadOnly()) return false;
    ui::Messages().ShowMessage(phone::ReadOnly);
    return true;
}

void TPhonePage::RunEditor() {
    TfPhoneIns editor(FData, this);
    ShowEditor(editor);
    db::TDataSet& t = *FData.PhoneBook;
    // Whatever the editor did, a pending insert or edit is cancelled once it closes; a row the
    // editor already posted is in neither state and is kept.
    if (t.State() == db::dsInsert || t.State() == db::dsEdit) t.Cancel();
}

void TPhonePage::AdvGlowButton1Click() {
    if (RefusedReadOnly()) return;
    // PType 0 marks the new row as user-made, so IsManagedContact is false for it and it can later
    // be edited and deleted.
    FData.PhoneBook->Insert();
    FData.PhoneBook->FieldByName("PType").SetAsInteger(0);
    RunEditor();
}

void TPhonePage::AdvGlowButton2Click() {
    db::TDataSet& t = *FData.PhoneBook;
    if (t.IsEmpty()) return;
    // Shipped rows are refused before the read-only check, so their message is the one shown.
    if (IsManagedContact(t)) {
        ui::Messages().ShowMessage(phone::NoEditManaged);
        return;
    }
    if (RefusedReadOnly()) return;
    t.Edit();
    RunEditor();
}

void TPhonePage::AdvGlowButton3Click() {
    db::TDataSet& t = *FData.PhoneBook;
    if (t.IsEmpty()) return;
    if (IsManagedContact(t)) {
        ui::Messages().ShowMessage(phone::NoDeleteManaged);
        return;
    }
    if (RefusedReadOnly()) return;
    // Only a Yes answer deletes; DeleteContact removes the row, then the photo.
    if (!ui::Messages().YesNo(phone::AskDelete, {}, ui::TMsgKind::Warning)) return;
    DeleteContact(t);
}

void TPhonePage::DBGrid1DblClick() {
    db::TDataSet& t = *FData.PhoneBook;
    if (t.IsEmpty()) return;
    TfPhoneView card(FData, this);
    // The title comes from the active contact's GroupID, looked up in the group table.
    card.GroupLabel->setText(ContactGroupTitle(t, *FData.Group));
    // This fallback is the placeholder used from the grid.
    card.ShowPhoto(PhonePhotoToShow(t.FieldByName("PersonID").AsInteger(), QStringLiteral("Pic\\PhoneBook\\null.png")));
    ShowCard(card);
}

}  // namespace app
