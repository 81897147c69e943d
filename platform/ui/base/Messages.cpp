#include "platform/ui/base/Messages.h"

#include <memory>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/ui/base/BidiText.h"

namespace ui {

namespace {

TMessageService*& Installed() {
    static TMessageService* service = nullptr;
    return service;
}

QString& Title() {
    static QString title;
    return title;
}

QMessageBox::Icon IconOf(TMsgKind kind) {
    switch (kind) {
        case TMsgKind::Information: return QMessageBox::Information;
        case TMsgKind::Warning: return QMessageBox::Warning;
        case TMsgKind::Error: return QMessageBox::Critical;
        case TMsgKind::Confirmation: return QMessageBox::Question;
        case TMsgKind::Plain: break;
    }
    return QMessageBox::NoIcon;
}


}  // namespace

TMessageService& Messages() {
    static TQtMessageService real;
    TMessageService* s = Installed();
    return s ? *s : real;
}

ScopedMessages::ScopedMessages(TMessageService& service) : FPrevious(Installed()) { Installed() = &service; }
ScopedMessages::~ScopedMessages() { Installed() = FPrevious; }

QString ApplicationTitle() {
    if (!Title().isEmpty()) return Title();
    return QApplication::applicationDisplayName();
}

void SetApplicationTitle(const QString& title) { Title() = title; }

QMessageBox* NewMessageBox(TMsgKind kind, const QString& text, const QString& caption, TMsgButtons buttons) {
    auto* box = new QMessageBox();
    box->setLayoutDirection(Qt::RightToLeft);
    box->setIcon(IconOf(kind));
    box->setWindowTitle(caption.isEmpty() ? ApplicationTitle() : caption);
    box->setText(DirectedLines(text));
    box->setTextFormat(Qt::PlainText);
    if (buttons == TMsgButtons::YesNo) {
        box->addButton(QStringLiteral("بله"), QMessageBox::YesRole)->setObjectName(QStringLiteral("Yes"));
        QPushButton* no = box->addButton(QStringLiteral("خیر"), QMessageBox::NoRole);
        no->setObjectName(QStringLiteral("No"));
        box->setDefaultButton(no);
        box->setEscapeButton(no);
    } else {
        QPushButton* ok = box->addButton(QStringLiteral("تأیید"), QMessageBox::AcceptRole);
        ok->setObjectName(QStringLiteral("Ok"));
        box->setDefaultButton(ok);
        box->setEscapeButton(ok);
    }
    return box;
}

int TQtMessageService::Show(TMsgKind kind, const QString& text, const QString& caption, TMsgButtons buttons) {
    std::unique_ptr<QMessageBox> box(NewMessageBox(kind, text, caption, buttons));
    box->exec();
    const auto* clicked = box->clickedButton();
    if (buttons == TMsgButtons::YesNo)
        return clicked && clicked->objectName() == QLatin1String("Yes") ? mrYes : mrNo;
    return mrOk;
}

void TQtMessageService::Beep() { QApplication::beep(); }

}  // namespace ui
