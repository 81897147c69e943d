#include "platform/ui/base/Messages.h"

#include <memory>

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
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


// The width a title bar needs to show Title whole: the text in the bold
// face window managers set titles in, and room for the frame's icon and its
// three buttons beside it. A box that a short text would leave narrower
// shows its title cut.
int TitleBarWidth(const QWidget& Window, const QString& Title) {
    QFont font = Window.font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    constexpr int kFrameControls = 4;
    return metrics.horizontalAdvance(Title) + (kFrameControls + 1) * metrics.height() * 3 / 2;
}

}  // namespace

int TitleWidthOf(const QMessageBox& Box) {
    return TitleBarWidth(Box, Box.windowTitle());
}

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
    // The box sizes itself by its text and buttons; a spacer across its
    // grid as wide as the title bar needs keeps it from being narrower.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(TitleWidthOf(*box), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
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
