/*
 * Builds the phone book's three dialogs in code: the contact editor, the contact card and the
 * group list. The editor and card widgets are created through Bound on the phone book data source,
 * so they show (and in the editor edit) the current row; the group list binds a grid and a
 * navigator to the group data source. The editor's save posts the row and closes, and FormClose
 * cancels only a row still in insert or edit state, so after a post it leaves the row alone. The
 * group button shows the group list modally and then reloads the combo from the group table. The
 * card's photo label takes clicks through an event filter that replaces or removes the contact's
 * picture file and shows the result.
 */
#include "app/phonebook/uPhoneWindows.h"

#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/picker/CentreOnScreen.h"
#include "app/phonebook/PhoneContacts.h"
#include "app/phonebook/PhoneTexts.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/ui/base/Barrier.h"
#include "platform/ui/base/Messages.h"
#include "platform/ui/base/Shell.h"

namespace app {

namespace {

// Creates a T owned by Parent and bound to Field of Source, and names the widget after its field,
// so the edit for "Tel1" is named Tel1.
template <class T>
T* Bound(db::TDataSource* Source, const char* Field, QWidget* Parent) {
    auto* c = new T(Parent);
    c->SetDataSource(Source);
    c->SetDataField(Field);
    c->setObjectName(QString::fromLatin1(Field));
    return c;
}

// Used both to decide whether save must put the row into edit state before posting and whether
// closing must cancel.
bool Editing(const db::TDataSet& T) { return T.State() == db::dsInsert || T.State() == db::dsEdit; }

}  // namespace

// ---- TfGroup ----

TfGroup::TfGroup(const TPhonePageData& Data, QWidget* Parent) : ui::TForm(Parent) {
    setObjectName(QStringLiteral("fGroup"));
    setWindowFlag(Qt::Dialog);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(phone::Groups);
    DBGrid1 = new ui::TDBGrid(this);
    DBGrid1->SetColumns({{"GTitle", phone::GroupTitle, 220}});
    // The selected row gets the darker colour; other rows with an odd RecNo get the light band and
    // even ones keep the grid's own colour, so RecNo 1 and 3 are tinted and 2 and 4 are not.
    DBGrid1->SetOnRowColor([](const ui::TDBGridRow& Row) -> std::optional<QColor> {
        if (Row.Selected()) return QColor(213, 205, 170);
        if (Row.RecNo() % 2 == 1) return QColor(238, 235, 221);
        return std::nullopt;
    });
    DBGrid1->SetDataSource(Data.GroupDS);
    DBNavigator1 = new ui::TDBNavigator(this);
    using ui::TNavigateBtn;
    // Each navigator button is a bit at its enum position; buttons left out of the mask are
    // hidden, so only first and last move through the list here.
    DBNavigator1->SetVisibleButtons((1u << ui::nbFirst) | (1u << ui::nbLast) | (1u << ui::nbInsert) |
                                    (1u << ui::nbDelete) | (1u << ui::nbEdit) | (1u << ui::nbPost) |
                                    (1u << ui::nbCancel));
    DBNavigator1->SetHint(ui::nbFirst, QStringLiteral("اولین گروه"));
    DBNavigator1->SetHint(ui::nbLast, QStringLiteral("آخرین گروه"));
    DBNavigator1->SetHint(ui::nbInsert, QStringLiteral("درج گروه جدید"));
    DBNavigator1->SetHint(ui::nbDelete, QStringLiteral("حذف گروه انتخابی"));
    DBNavigator1->SetHint(ui::nbEdit, QStringLiteral("ویرایش گروه انتخابی"));
    DBNavigator1->SetHint(ui::nbPost, QStringLiteral("ذخیره تغییرات"));
    DBNavigator1->SetHint(ui::nbCancel, QStringLiteral("صرفنظر"));
    DBNavigator1->SetDataSource(Data.GroupDS);
    auto* box = new QVBoxLayout(this);
    box->addWidget(DBGrid1);
    box->addWidget(DBNavigator1);
    resize(300, 320);
}

void TfGroup::FormShow() { CentreOnScreen(*this); }

// ---- TfPhoneIns ----

TfPhoneIns::TfPhoneIns(const TPhonePageData& Data, QWidget* Parent) : ui::TForm(Parent), FData(Data) {
    setObjectName(QStringLiteral("fPhoneIns"));
    setWindowFlag(Qt::Dialog);
    setLayoutDirection(Qt::RightToLeft);
    // Every bound control shares this one data source, so all of them follow the same current row.
    db::TDataSource* ds = FData.PhoneBookDS;
    FName = Bound<ui::TDBEdit>(ds, "FName", this);
    LName = Bound<ui::TDBEdit>(ds, "LName", this);
    Tel1 = Bound<ui::TDBEdit>(ds, "Tel1", this);
    Dakheli = Bound<ui::TDBEdit>(ds, "Dakheli", this);
    Tel2 = Bound<ui::TDBEdit>(ds, "Tel2", this);
    Mobile1 = Bound<ui::TDBEdit>(ds, "Mobile1", this);
    Mobile2 = Bound<ui::TDBEdit>(ds, "Mobile2", this);
    WebSite = Bound<ui::TDBEdit>(ds, "WebSite", this);
    Email = Bound<ui::TDBEdit>(ds, "Email", this);
    Address = Bound<ui::TDBEdit>(ds, "Address", this);
    // Phone numbers, web site and mail address are typed left to right inside the right-to-left
    // form.
    for (ui::TDBEdit* e : {Tel1, Dakheli, Tel2, Mobile1, Mobile2, WebSite, Email}) e->setLayoutDirection(Qt::LeftToRight);
    PDesc = Bound<ui::TDBMemo>(ds, "PDesc", this);
    // Its items come from FillCombo: group titles as the text and GroupID as the stored value.
    GroupDBCmbBox = Bound<ui::TDBComboBox>(ds, "GroupID", this);
    RzToolbarButton1 = new QPushButton(QStringLiteral("…"), this);
    RzToolbarButton1->setToolTip(phone::ManageGroups);
    RzToolbarButton2 = new QPushButton(QStringLiteral("www"), this);
    RzToolbarButton2->setToolTip(phone::ShowSite);
    AdvGlowButton2 = new QPushButton(phone::Save, this);
    AdvGlowButton1 = new QPushButton(phone::Cancel, this);
    AdvGlowButton2->setObjectName(QStringLiteral("AdvGlowButton2"));
    AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));

    auto* grid = new QGridLayout(this);
    int row = 0;
    // Puts the caption in column 0, the widget in column 1 and an optional button in column 2; row
    // is captured by reference, so each call fills the next row, and the button row after the last
    // line spans all three columns.
    auto line = [&](const QString& Caption, QWidget* W, QWidget* Extra = nullptr) {
        grid->addWidget(new QLabel(Caption, this), row, 0);
        grid->addWidget(W, row, 1);
        if (Extra) grid->addWidget(Extra, row, 2);
        ++row;
    };
    line(phone::FieldName, FName);
    line(phone::FieldLName, LName);
    line(phone::FieldTel, Tel1);
    line(phone::FieldDakheli, Dakheli);
    line(phone::FieldTel, Tel2);
    line(phone::FieldMobile, Mobile1);
    line(phone::FieldMobile, Mobile2);
    line(QStringLiteral("وب سایت"), WebSite, RzToolbarButton2);
    line(QStringLiteral("پست الکترونیک"), Email);
    line(QStringLiteral("گروه"), GroupDBCmbBox, RzToolbarButton1);
    line(QStringLiteral("آدرس"), Address);
    line(QStringLiteral("توضیحات"), PDesc);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AdvGlowButton2);
    buttons->addWidget(AdvGlowButton1);
    grid->addLayout(buttons, row, 0, 1, 3);

    connect(AdvGlowButton2, &QPushButton::clicked, this, [this] { ui::Guarded([this] { AdvGlowButton2Click(); }); });
    connect(AdvGlowButton1, &QPushButton::clicked, this, [this] { close(); });
    // The group list may have added, renamed or deleted groups, so the combo is rebuilt after the
    // modal window returns.
    connect(RzToolbarButton1, &QPushButton::clicked, this, [this] {
        ui::Guarded([this] {
            // The group window lives on the stack and is destroyed when this lambda ends.
            TfGroup groups(FData, this);
            ShowGroups(groups);
            FillCombo();
        });
    });
    // Only web pages and mail addresses are handed to the desktop.
    connect(RzToolbarButton2, &QPushButton::clicked, this, [this] { ui::ShellOpenAddress(WebSite->text()); });
}

// Clears the items first, so calling it on every show does not duplicate them; an empty group
// table leaves the combo empty.
void TfPhoneIns::FillCombo() {
    GroupDBCmbBox->ClearItems();
    db::TDataSet& g = *FData.Group;
    // Walks the group table from First to Eof, so the group data set is left at its end.
    for (g.First(); !g.Eof(); g.Next())
        GroupDBCmbBox->AddItem(QString::fromStdU16String(g.FieldByName("GTitle").AsWideString()),
                               QString::number(g.FieldByName("GroupID").AsInteger()));
}

void TfPhoneIns::FormShow() {
    // Lets the next activation focus the first field (see FormActivate); the combo is refilled on
    // every show.
    FJustShown = true;
    FillCombo();
    CentreOnScreen(*this);
}

void TfPhoneIns::AdvGlowButton2Click() {
    // Only the last name is required, and a name of blanks alone counts as missing.
    if (LName->text().trimmed().isEmpty()) {
        ui::Messages().ShowMessage(phone::Incomplete);
        // The keyboard goes where the missing text is to be typed.
        LName->setFocus(Qt::OtherFocusReason);
        return;
    }
    db::TDataSet& t = *FData.PhoneBook;
    // Post is reached only in insert or edit state: a row still in browse state is put into edit
    // first.
    if (!Editing(t)) t.Edit();
    t.Post();
    // After the post the row is no longer editing, so FormClose does not cancel it.
    close();
}

void TfPhoneIns::FormClose(ui::TCloseAction& Action) {
    (void)Action;
    // Action is left unchanged, so the close goes ahead; any edits not posted are discarded.
    if (Editing(*FData.PhoneBook)) FData.PhoneBook->Cancel();
}

// ---- TfPhoneView ----

TfPhoneView::TfPhoneView(const TPhonePageData& Data, QWidget* Parent) : ui::TForm(Parent), FData(Data) {
    setObjectName(QStringLiteral("fPhoneView"));
    setWindowFlag(Qt::Dialog);
    setLayoutDirection(Qt::RightToLeft);
    SetCloseOnEscape(true);
    // The photo stands on its own beside the rows, so that every row is
    // as high as the next; each value stands against its caption (right
    // aligned whatever its script: a number or an address is written left
    // to right but lines up with the Persian names).
    auto* card = new QHBoxLayout(this);
    auto* photoColumn = new QVBoxLayout;
    RzBackground1 = new QLabel(this);
    RzBackground1->setObjectName(QStringLiteral("RzBackground1"));
    RzBackground1->setAlignment(Qt::AlignCenter);
    // The photo keeps a fixed 110 by 110 size whatever picture is loaded.
    RzBackground1->setFixedSize(110, 110);
    RzBackground1->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so the release of a mouse button on it is caught in
    // eventFilter.
    RzBackground1->installEventFilter(this);
    photoColumn->addWidget(RzBackground1);
    photoColumn->addStretch();
    card->addLayout(photoColumn);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    card->addLayout(grid, 1);
    // Captions and values share one fixed height so the two columns line up row by row.
    constexpr int kRowHeight = 24;
    // In a right-to-left widget Qt flips plain AlignRight to the left edge; AlignAbsolute keeps
    // both columns at the right edge.
    const Qt::Alignment captionAlign = Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter;
    const Qt::Alignment valueAlign = Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter;
    int row = 0;
    const auto line = [&](const QString& Caption, QLabel* Value) {
        auto* caption = new QLabel(Caption, this);
        caption->setAlignment(captionAlign);
        Value->setAlignment(valueAlign);
        Value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        for (QLabel* l : {caption, Value}) l->setFixedHeight(kRowHeight);
        grid->addWidget(caption, row, 0);
        grid->addWidget(Value, row, 1);
        ++row;
    };
    // The card shows Tel2 before Dakheli, unlike the editor; each value is a label bound to its
    // field.
    const std::pair<const char*, QString> fields[] = {
        {"FName", phone::FieldName},         {"LName", phone::FieldLName},      {"Tel1", phone::FieldTel},
        {"Tel2", phone::FieldTel},           {"Dakheli", phone::FieldDakheli},  {"Mobile1", phone::FieldMobile},
        {"Mobile2", phone::FieldMobile},     {"WebSite", QStringLiteral("وب سایت")},
        {"Email", QStringLiteral("پست الکترونیک")}, {"Address", QStringLiteral("آدرس")}};
    for (const auto& [field, caption] : fields) line(caption, Bound<ui::TDBLabel>(FData.PhoneBookDS, field, this));
    // Unlike the rows above, the group is a plain label, not bound to a field.
    GroupLabel = new QLabel(this);
    GroupLabel->setObjectName(QStringLiteral("GroupLabel"));
    line(QStringLiteral("گروه"), GroupLabel);
    // The stretch below the last row takes any extra height, keeping the rows packed at the top.
    grid->setRowStretch(row, 1);
    ChoosePicture = [this] {
        return QFileDialog::getOpenFileName(this, {}, {}, QStringLiteral("JPEG (*.jpg *.jpeg);;* (*)"));
    };
}

void TfPhoneView::FormShow() { CentreOnScreen(*this); }

void TfPhoneView::ShowPhoto(const QString& FileName) {
    // An empty name clears the picture; a file QPixmap cannot load also gives a null pixmap and so
    // an empty label.
    RzBackground1->setPixmap(FileName.isEmpty() ? QPixmap() : QPixmap(FileName));
}

void TfPhoneView::RzBackground1Click() {
    db::TDataSet& t = *FData.PhoneBook;
    // Managed contacts are refused before any dialog opens, so their photo is never touched.
    if (IsManagedContact(t)) {
        ui::Messages().ShowMessage(phone::NoEditManaged);
        return;
    }
    const int32_t id = t.FieldByName("PersonID").AsInteger();
    const QString target = PhonePhotoPath(id);
    const QString chosen = ChoosePicture();
    // A chosen file is written as the contact's photo by ResizeJPG; a cancelled dialog instead
    // offers to delete the current one.
    if (!chosen.isEmpty()) {
        ResizeJPG(chosen, target, 100);
    } else if (ui::Messages().YesNo(phone::AskDeletePhoto, {}, ui::TMsgKind::Information)) {
        // QFile::remove returns false when there is no file, and that result is ignored.
        QFile::remove(target);
    }
    // Reloaded in every case, including when nothing changed, so the label matches the file on
    // disk.
    ShowPhoto(PhonePhotoToShow(id, QStringLiteral("Pic\\Null.png")));
}

bool TfPhoneView::eventFilter(QObject* Watched, QEvent* Event) {
    // The release is consumed (true) so the label does not handle it too; everything else goes to
    // the base filter.
    if (Watched == RzBackground1 && Event->type() == QEvent::MouseButtonRelease) {
        ui::Guarded([this] { RzBackground1Click(); });
        return true;
    }
    return ui::TForm::eventFilter(Watched, Event);
}

}  // namespace app
