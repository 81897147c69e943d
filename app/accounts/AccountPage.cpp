/*
 * Builds the accounts page and its editor dialog over one shared account dataset and data source.
 * The page's grid and search edit read the dataset. The insert and edit buttons put the dataset
 * into insert or edit state, then RunEditor opens a TfAccountIns filled with the plain password
 * and answer, shows it through ShowEditor, and cancels whatever the editor left unposted. The
 * editor's bound edits write straight into the current record. The two masked edits reach the
 * Password and Answer fields only on save: they are scrambled by DeCodePass and then posted.
 * Delete asks for confirmation and acts on the current row.
 */
#include "app/accounts/AccountPage.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/accounts/AccountRules.h"
#include "app/picker/CentreOnScreen.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/base/Barrier.h"
#include "platform/ui/base/Messages.h"
#include "platform/ui/base/Shell.h"

namespace app {

namespace {

// Creates a data-aware control of type T, owned by Parent and bound to one field of Source. T must
// offer SetDataSource and SetDataField.
template <class T>
T* Bound(db::TDataSource* Source, const char* Field, QWidget* Parent) {
    auto* c = new T(Parent);
    c->SetDataSource(Source);
    c->SetDataField(Field);
    return c;
}

// The button of a masked edit: an eye, drawn here so that it shows
// whatever icon theme or fonts the desktop has.
QIcon EyeIcon(const QColor& Ink) {
    QPixmap p(32, 32);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(Ink, 2.5));
    // The lid is two quadratic curves between (3,16) and (29,16), bulging up to control point
    // (16,3) and down to (16,29). A filled pupil of radius 5 sits at the centre, all in Ink.
    QPainterPath lid;
    lid.moveTo(3, 16);
    lid.quadTo(16, 3, 29, 16);
    lid.quadTo(16, 29, 3, 16);
    g.drawPath(lid);
    g.setBrush(Ink);
    g.drawEllipse(QPointF(16, 16), 5, 5);
    return QIcon(p);
}

// Returns an edit that starts masked; its trailing eye action switches it between masked and plain
// text.
QLineEdit* MaskedEdit(QWidget* Parent) {
    auto* e = new QLineEdit(Parent);
    e->setEchoMode(QLineEdit::Password);
    // the mask is "#", as the user knows it
    e->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 35; }"));
    // Left to right even inside the right-to-left editor, so the text keeps its typed order and
    // the eye sits at the trailing end.
    e->setLayoutDirection(Qt::LeftToRight);
    // The eye takes the edit's own text colour, so it follows the active palette.
    QAction* eye = e->addAction(EyeIcon(e->palette().color(QPalette::Text)), QLineEdit::TrailingPosition);
    // The edit is the connection's context object, so the connection is dropped when the edit is
    // destroyed.
    QObject::connect(eye, &QAction::triggered, e, [e] { TfAccountIns::ToggleMask(*e); });
    return e;
}

// Returns an empty string for a null field. Otherwise it unscrambles the stored text with the
// configured step; for example, stored "b" with step 1 gives "a".
QString Plain(const db::TDataSet& T, const char* Name) {
    const db::TField& f = T.FieldByName(Name);
    return f.IsNull() ? QString() : QString::fromStdU16String(DeCodePass(f.AsWideString(), false));
}

}  // namespace

TfAccountIns::TfAccountIns(const TAccountPageData& Data, QWidget* Parent) : ui::TForm(Parent), FData(Data) {
    setWindowFlag(Qt::Dialog);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(account::Caption);
    ATitle = Bound<ui::TDBEdit>(FData.AccountDS, "ATitle", this);
    UserName = Bound<ui::TDBEdit>(FData.AccountDS, "UserName", this);
    Question = Bound<ui::TDBEdit>(FData.AccountDS, "Question", this);
    Link = Bound<ui::TDBEdit>(FData.AccountDS, "Link", this);
    // User names and addresses run left to right, while the rest of the form reads right to left.
    for (ui::TDBEdit* e : {UserName, Link}) e->setLayoutDirection(Qt::LeftToRight);
    // The password and answer edits are not bound because their fields hold scrambled text.
    // RunEditor fills them, and AdvGlowButton2Click writes them back.
    PassEdit = MaskedEdit(this);
    AnswerEdit = MaskedEdit(this);
    AdvGlowButton2 = new QPushButton(QStringLiteral("ذخیره"), this);
    AdvGlowButton1 = new QPushButton(QStringLiteral("صرفنظر"), this);
    auto* site = new QPushButton(QStringLiteral("www"), this);
    site->setToolTip(QStringLiteral("نمایش سایت"));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("عنوان"), ATitle);
    form->addRow(QStringLiteral("نام کاربری"), UserName);
    form->addRow(QStringLiteral("کلمه عبور"), PassEdit);
    form->addRow(QStringLiteral("سوال امنیتی"), Question);
    form->addRow(QStringLiteral("پاسخ امنیتی"), AnswerEdit);
    auto* linkRow = new QHBoxLayout;
    linkRow->addWidget(Link, 1);
    linkRow->addWidget(site);
    form->addRow(QStringLiteral("آدرس سایت"), linkRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AdvGlowButton2);
    buttons->addWidget(AdvGlowButton1);
    form->addRow(buttons);
    setMinimumWidth(420);  // room for a whole site address
    connect(AdvGlowButton2, &QPushButton::clicked, this, [this] { ui::Guarded([this] { AdvGlowButton2Click(); }); });
    // Cancel only closes the dialog; FormClose then discards any pending insert or edit.
    connect(AdvGlowButton1, &QPushButton::clicked, this, [this] { close(); });
    // Opens whatever Link holds at the moment, saved or not.
    connect(site, &QPushButton::clicked, this, [this] { ui::ShellOpenAddress(Link->text()); });
}

// Normal becomes Password; any other echo mode becomes Normal.
void TfAccountIns::ToggleMask(QLineEdit& Edit) {
    Edit.setEchoMode(Edit.echoMode() == QLineEdit::Normal ? QLineEdit::Password : QLineEdit::Normal);
}

void TfAccountIns::AdvGlowButton2Click() {
    // Checks the title first, then the user name. The first one that is blank or only whitespace
    // gets the message and the focus, and nothing is written.
    for (QLineEdit* required : {static_cast<QLineEdit*>(ATitle), static_cast<QLineEdit*>(UserName)}) {
        if (!required->text().trimmed().isEmpty()) continue;
        ui::Messages().ShowMessage(account::Incomplete);
        // The keyboard goes where the missing text is to be typed.
        required->setFocus(Qt::OtherFocusReason);
        return;
    }
    db::TDataSet& t = *FData.Account;
    // A record the page already put into insert stays an insert; Edit is called only when the
    // dataset is browsing.
    if (t.State() != db::dsInsert && t.State() != db::dsEdit) t.Edit();
    // The plain texts are scrambled with S true and the configured step; an empty edit stores an
    // empty string.
    t.FieldByName("Password").SetAsWideString(DeCodePass(PassEdit->text().toStdU16String(), true));
    t.FieldByName("Answer").SetAsWideString(DeCodePass(AnswerEdit->text().toStdU16String(), true));
    // Post also stores the values the bound edits wrote into the record.
    t.Post();
    // Closing runs FormClose, which cancels only when the dataset is still in insert or edit.
    close();
}

void TfAccountIns::FormShow() {
    // Arms FormActivate's one-time focus on the title edit.
    FJustShown = true;
    CentreOnScreen(*this);
}

void TfAccountIns::FormClose(ui::TCloseAction& Action) {
    (void)Action;
    // Any unsaved insert or edit is dropped, however the dialog is closed.
    if (FData.Account->State() == db::dsInsert || FData.Account->State() == db::dsEdit) FData.Account->Cancel();
}

TAccountPage::TAccountPage(const TAccountPageData& Data, QWidget* Parent) : QWidget(Parent), FData(Data) {
    setLayoutDirection(Qt::RightToLeft);
    AccountSearchEdit = new QLineEdit(this);
    AccountSearchEdit->setToolTip(QStringLiteral("جستجو در عنوان"));
    DBGrid3 = new ui::TDBGrid(this);
    DBGrid3->SetReadOnly(true);
    DBGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid3->SetColumns({{"ATitle", QStringLiteral("عنوان"), 220}, {"Link", QStringLiteral("آدرس سایت"), 300}});
    // The selected colour takes precedence over the stripe. Odd RecNo values (1, 3, 5 and so on)
    // get the beige stripe, and even rows keep the grid's default.
    DBGrid3->SetOnRowColor([](const ui::TDBGridRow& Row) -> std::optional<QColor> {
        if (Row.Selected()) return QColor(94, 204, 234);
        if (Row.RecNo() % 2 == 1) return QColor(238, 235, 221);
        return std::nullopt;
    });
    DBGrid3->SetDataSource(FData.AccountDS);
    DBGrid3->horizontalHeader()->setStretchLastSection(true);  // the addresses fill the grid's width
    AdvGlowButton8 = new QPushButton(QStringLiteral("درج"), this);
    AdvGlowButton9 = new QPushButton(QStringLiteral("ویرایش"), this);
    AdvGlowButton10 = new QPushButton(QStringLiteral("حذف"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AdvGlowButton8);
    buttons->addWidget(AdvGlowButton9);
    buttons->addWidget(AdvGlowButton10);
    buttons->addStretch();
    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("جستجو"), this));
    search->addWidget(AccountSearchEdit, 1);
    auto* box = new QVBoxLayout(this);
    box->addLayout(search);
    box->addWidget(DBGrid3);
    box->addLayout(buttons);
    // Each change of the text re-filters the Account dataset at once.
    connect(AccountSearchEdit, &QLineEdit::textChanged, this,
            [this](const QString& T) { ui::Guarded([this, T] { ApplyAccountSearch(*FData.Account, T); }); });
    connect(AdvGlowButton8, &QPushButton::clicked, this, [this] { ui::Guarded([this] { AdvGlowButton8Click(); }); });
    connect(AdvGlowButton9, &QPushButton::clicked, this, [this] { ui::Guarded([this] { AdvGlowButton9Click(); }); });
    connect(AdvGlowButton10, &QPushButton::clicked, this, [this] { ui::Guarded([this] { AdvGlowButton10Click(); }); });
    connect(DBGrid3, &QAbstractItemView::doubleClicked, this, [this] {
        // On an empty dataset there is no current Link, so a double click does nothing.
        if (!FData.Account->IsEmpty())
            ui::ShellOpenAddress(QString::fromStdU16String(FData.Account->FieldByName("Link").AsWideString()));
    });
}

void TAccountPage::RunEditor(const QString& Pass, const QString& Answer) {
    // The editor lives on the stack, so ShowEditor must finish with it before returning; the
    // default ShowEditor shows it modally.
    TfAccountIns editor(FData, this);
    editor.PassEdit->setText(Pass);
    editor.AnswerEdit->setText(Answer);
    ShowEditor(editor);
    db::TDataSet& t = *FData.Account;
    // Whatever state the editor left behind, the dataset is never left in insert or edit.
    if (t.State() == db::dsInsert || t.State() == db::dsEdit) t.Cancel();
}

void TAccountPage::AdvGlowButton8Click() {
    // Insert comes first, so the bound edits open on the new blank record.
    FData.Account->Insert();
    RunEditor({}, {});
}

void TAccountPage::AdvGlowButton9Click() {
    db::TDataSet& t = *FData.Account;
    if (t.IsEmpty()) return;
    // The stored values are read and unscrambled before Edit, while the record is still browsing.
    const QString pass = Plain(t, "Password"), answer = Plain(t, "Answer");
    t.Edit();
    RunEditor(pass, answer);
}

void TAccountPage::AdvGlowButton10Click() {
    db::TDataSet& t = *FData.Account;
    if (t.IsEmpty()) return;
    // The row is deleted only when the warning is answered yes.
    if (ui::Messages().YesNo(account::AskDelete, {}, ui::TMsgKind::Warning)) t.Delete();
}

}  // namespace app
