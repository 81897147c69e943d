/*
 * Routes the engine's message boxes, password request and wait window to desktop widgets.
 * MessageBox sends the exact Yes/No pair and OK-only requests to the program's message service,
 * and builds a box of standard buttons for any other set. PasswordDialog hands over to the
 * engine's password dialog. CreateWaitView gives a real wait window only when a widget application
 * is running, and otherwise falls back to the silent hooks' view.
 */
#include "platform/ui/hooks/desktop/DesktopUiHooks.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/ui/base/Messages.h"
#include "platform/ui/hooks/desktop/PassDialog.h"
#include "platform/ui/hooks/desktop/WaitForm.h"

namespace ui {

namespace {

// Maps the engine's box type to the message service's kind. mtCustom, and any value not listed,
// shows as a plain box.
TMsgKind KindOf(TMsgDlgType Type) {
    switch (Type) {
        case mtWarning: return TMsgKind::Warning;
        case mtError: return TMsgKind::Error;
        case mtInformation: return TMsgKind::Information;
        case mtConfirmation: return TMsgKind::Confirmation;
        case mtCustom: break;
    }
    return TMsgKind::Plain;
}

// A box with a set of buttons the program's own boxes do not have (the
// engine asks only OK and Yes/No today): the toolkit's standard buttons,
// Escape giving the cautious answer.
TModalResult OtherButtonsBox(const QString& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
    struct TButton {
        TMsgDlgBtn Bit;
        QMessageBox::StandardButton Standard;
        TModalResult Result;
    };
    static const TButton Table[] = {
        {mbYes, QMessageBox::Yes, mrYes},       {mbNo, QMessageBox::No, mrNo},
        {mbOK, QMessageBox::Ok, mrOk},          {mbCancel, QMessageBox::Cancel, mrCancel},
        {mbAbort, QMessageBox::Abort, mrAbort}, {mbRetry, QMessageBox::Retry, mrRetry},
        {mbIgnore, QMessageBox::Ignore, mrIgnore},
    };
    // The box comes from the program's factory, so it looks like every other box. Whatever buttons
    // the factory put on it are removed at once, so only the requested ones remain.
    std::unique_ptr<QMessageBox> Box(NewMessageBox(KindOf(Type), Text, QString(), TMsgButtons::Ok));
    for (QAbstractButton* Button : Box->buttons()) Box->removeButton(Button);
    const TModalResult Cautious = CautiousAnswer(Buttons);
    // Buttons are added in table order, not bit order. The one equal to the cautious answer
    // becomes both the default and the Escape button, so Enter and Escape give the same result.
    for (const TButton& B : Table) {
        if (!(Buttons & B.Bit)) continue;
        QPushButton* Added = Box->addButton(B.Standard);
        if (B.Result == Cautious) {
            Box->setDefaultButton(Added);
            Box->setEscapeButton(Added);
        }
    }
    Box->exec();
    // Maps the pressed button back to its result. If none of the table's buttons was clicked, the
    // cautious answer stands.
    for (const TButton& B : Table)
        if (Box->clickedButton() == Box->button(B.Standard)) return B.Result;
    return Cautious;
}

}  // namespace

TModalResult TDesktopUiHooks::MessageBox(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
    // The text is converted as UTF-8 with its explicit size, so the whole string is used, not just
    // the part before the first zero byte.
    const QString Shown = QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
    // Only the exact Yes|No pair goes to the service. Any answer other than Yes counts as No.
    if (Buttons == (mbYes | mbNo))
        return Messages().Show(KindOf(Type), Shown, QString(), TMsgButtons::YesNo) == mrYes ? mrYes : mrNo;
    // An empty button set is treated as OK alone. The box is informational, so the result is mrOk
    // whatever the user did.
    if (Buttons == mbOK || Buttons == 0) {
        Messages().Show(KindOf(Type), Shown, QString(), TMsgButtons::Ok);
        return mrOk;
    }
    return OtherButtonsBox(Shown, Type, Buttons);
}

bool TDesktopUiHooks::PasswordDialog(const std::string& Name, std::string& Password) {
    return ui::PasswordDialog(Name, Password);
}

std::unique_ptr<TWaitView> TDesktopUiHooks::CreateWaitView(TWaitWindow& Window) {
    // Without a toolkit application there is no desktop to draw on.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return TSilentUiHooks().CreateWaitView(Window);
    return std::make_unique<TfrmWait>(Window);
}

}  // namespace ui
