#include "platform/ui/base/Messages.h"

#include <memory>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>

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

// Each line of a box reads right to left and stands at the right, also a
// line of Latin words ("Run As Administrator" between two Persian lines):
// a right-to-left mark at its start makes that its direction, where the
// text engine would otherwise take the direction from its first letter.
QString RightToLeftLines(const QString& text) {
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (QString& line : lines) line.prepend(QChar(0x200F));
    return lines.join(u'\n');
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
    box->setText(RightToLeftLines(text));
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
