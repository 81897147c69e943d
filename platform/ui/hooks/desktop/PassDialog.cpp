/*
 * Builds the engine's fixed-size password dialog and runs it modally for one request. The
 * constructor places the name label, the masked edit and the OK/Cancel buttons at fixed pixel
 * positions, then centres the window. PasswordDialog fills in the label, runs the dialog and
 * copies the typed text out only when OK was pressed.
 */
#include "platform/ui/hooks/desktop/PassDialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "platform/ui/base/BidiText.h"

namespace ui {

namespace {

// Centres the window by putting a window-sized rectangle on the centre of the primary screen's
// available area. With no primary screen, the window is left where it is.
void CentreOnScreen(QWidget& Window) {
    const QScreen* Screen = QGuiApplication::primaryScreen();
    if (!Screen) return;
    QRect Frame(QPoint(0, 0), Window.size());
    Frame.moveCenter(Screen->availableGeometry().center());
    Window.move(Frame.topLeft());
}

}  // namespace

TVOZPassDialog::TVOZPassDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("VOZPassDialog"));
    setWindowTitle(QStringLiteral("Database authentication"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The engine's own dialog, in its own language.
    setLayoutDirection(Qt::LeftToRight);
    // The size is fixed because every child below uses absolute geometry inside these 216 by 118
    // pixels.
    setFixedSize(216, 118);

    lbName = new QLabel(this);
    lbName->setObjectName(QStringLiteral("lbName"));
    lbName->setAlignment(Qt::AlignCenter);
    lbName->setGeometry(8, 6, 200, 18);
    Label1 = new QLabel(QStringLiteral("Password:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(12, 28, 192, 18);
    Pass = new QLineEdit(this);
    Pass->setObjectName(QStringLiteral("Pass"));
    Pass->setEchoMode(QLineEdit::Password);
    Pass->setGeometry(12, 48, 192, 24);
    cbOk = new QPushButton(QStringLiteral("OK"), this);
    cbOk->setObjectName(QStringLiteral("cbOk"));
    cbOk->setGeometry(28, 82, 75, 26);
    // As the default button, OK also answers Enter pressed in the edit.
    cbOk->setDefault(true);
    cbCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cbCancel->setObjectName(QStringLiteral("cbCancel"));
    cbCancel->setGeometry(113, 82, 75, 26);
    connect(cbOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(cbCancel, &QPushButton::clicked, this, &QDialog::reject);
    CentreOnScreen(*this);
}

bool PasswordDialog(const std::string& Name, std::string& Password) {
    TVOZPassDialog Dialog;
    // The edit is emptied before and after exec, so no typed text remains in the widget once the
    // function returns.
    Dialog.Pass->clear();
    Dialog.lbName->setText(DirectedLines(QString::fromUtf8(Name.data(), static_cast<qsizetype>(Name.size()))));
    const bool Ok = Dialog.exec() == QDialog::Accepted;
    // Password is assigned only on acceptance. Cancel, Escape or the close button leave the
    // caller's value unchanged.
    if (Ok) Password = Dialog.Pass->text().toStdString();
    Dialog.Pass->clear();
    return Ok;
}

}  // namespace ui
