/*
 * Tests for the message boxes: NewMessageBox builds a right-to-left QMessageBox whose icon depends
 * on the message kind and whose buttons carry Persian texts. The boxes show their text as plain
 * text, and each box is wide enough for its whole title. TQtMessageService::Show opens a real box
 * and returns the mr code of the button that was pressed. The buttons are found by their object
 * names, Yes, No and Ok, which NewMessageBox gives them.
 */
#include "platform/ui/base/Messages.h"

#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

TEST(Messages, BoxesAreRightToLeftWithPersianButtons) {
    // A question with Yes and No buttons, used to check direction, icon, title, button texts and
    // the default button.
    std::unique_ptr<QMessageBox> question(ui::NewMessageBox(ui::TMsgKind::Information, QStringLiteral("نسخه جدید"),
                                                            QStringLiteral("تقویم"), ui::TMsgButtons::YesNo));
    EXPECT_EQ(question->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(question->icon(), QMessageBox::Information);
    EXPECT_EQ(question->windowTitle(), QStringLiteral("تقویم"));
    ASSERT_EQ(question->buttons().size(), 2);
    EXPECT_EQ(question->findChild<QPushButton*>(QStringLiteral("Yes"))->text(), QStringLiteral("بله"));
    EXPECT_EQ(question->findChild<QPushButton*>(QStringLiteral("No"))->text(), QStringLiteral("خیر"));
    // Enter and Escape on a question must not say Yes.
    EXPECT_EQ(question->defaultButton()->objectName(), QStringLiteral("No"));

    // A text that looks like markup, shown with an empty title, to check that it is shown as
    // written.
    std::unique_ptr<QMessageBox> error(
        ui::NewMessageBox(ui::TMsgKind::Error, QStringLiteral("<b>x</b>"), {}, ui::TMsgButtons::Ok));
    EXPECT_EQ(error->icon(), QMessageBox::Critical);
    EXPECT_EQ(error->textFormat(), Qt::PlainText);  // texts from data are not markup
    ASSERT_EQ(error->buttons().size(), 1);
    EXPECT_EQ(error->buttons()[0]->text(), QStringLiteral("تأیید"));
}

// A short message under a long title: the box is as wide as its title bar
// needs, so that the window manager does not cut the title; a long text
// still widens it as before.
TEST(Messages, ABoxIsWideEnoughForItsWholeTitle) {
    // A title mixing Persian and Latin letters, longer than the short text below it.
    const QString title = QStringLiteral("تقویم Toravelin - یادآوری کارهای امروز");
    for (const QString& text : {QStringLiteral("خطا"), QStringLiteral("پرونده ذخیره شد، اکنون می توانید آن را ببندید و "
                                                                      "دوباره از فهرست پرونده ها باز کنید")}) {
        SCOPED_TRACE(text.toStdString());
        std::unique_ptr<QMessageBox> box(ui::NewMessageBox(ui::TMsgKind::Information, text, title, ui::TMsgButtons::Ok));
        // Shown first, so the box has its final width before it is measured.
        box->show();
        QFont bold = box->font();
        bold.setBold(true);
        // The title width is strictly more than the bold title text alone, so it holds room beyond
        // the letters themselves.
        EXPECT_GT(ui::TitleWidthOf(*box), QFontMetrics(bold).horizontalAdvance(title));
        EXPECT_GE(box->width(), ui::TitleWidthOf(*box));
        // Widening for the title must not leave the Ok button wider than the box.
        EXPECT_GE(box->width(), box->findChild<QPushButton*>(QStringLiteral("Ok"))->width());
    }
}

TEST(Messages, TheRealServiceReportsTheButtonPressed) {
    ui::TQtMessageService service;
    for (const char* press : {"Yes", "No"}) {
        SCOPED_TRACE(press);
        // Posted before Show and run inside the box's modal loop: it finds the visible message box
        // among the top-level windows and clicks the button named by press.
        QTimer::singleShot(0, [press] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    box->findChild<QPushButton*>(QString::fromLatin1(press))->click();
        });
        const int result = service.Show(ui::TMsgKind::Confirmation, QStringLiteral("؟"), {}, ui::TMsgButtons::YesNo);
        // Yes must give mrYes and No must give mrNo.
        EXPECT_EQ(result, QLatin1String(press) == QLatin1String("Yes") ? ui::mrYes : ui::mrNo);
    }
}

}  // namespace
