#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "platform/ui/base/Messages.h"
#include "tests/platform/ui/xvfb/XvfbSupport.h"

namespace {

// The right end (screen x) of every text line a label shows: rows with
// dark pixels form the lines; three blank rows or more separate two lines
// (the dots of Persian letters stand one or two rows off their letters).
std::vector<int> LineRightEnds(const QImage& screen, const QLabel& label) {
    const QRect r(label.mapToGlobal(QPoint(0, 0)), label.size());
    std::vector<int> ends;
    int blank = 3;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        int right = -1;
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(screen.pixel(x, y)) < 100) right = x;
        if (right < 0) {
            ++blank;
            continue;
        }
        if (blank >= 3) ends.push_back(right);
        ends.back() = std::max(ends.back(), right);
        blank = 0;
    }
    return ends;
}

TEST(MessageBoxOnScreen, RightToLeftWithTheIconOnTheRight) {
    // The update question of the gadget (its lines joined by a lone CR).
    std::unique_ptr<QMessageBox> box(
        ui::NewMessageBox(ui::TMsgKind::Information, QStringLiteral("نسخه جدید تقویم Toravelin آماده دانلود می باشد.\r") +
                                                          QStringLiteral("آیا مایل به دانلود می باشید"),
                          QStringLiteral("Toravelin"), ui::TMsgButtons::YesNo));
    ASSERT_TRUE(xvfb::ShowAndWait(*box));

    const auto* icon = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
    const auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const auto* yes = box->findChild<QPushButton*>(QStringLiteral("Yes"));
    const auto* no = box->findChild<QPushButton*>(QStringLiteral("No"));
    ASSERT_TRUE(icon && text && yes && no);
    // Mirrored: icon right of the text, "بله" right of "خیر".
    EXPECT_GT(icon->geometry().left(), text->geometry().right());
    EXPECT_GT(yes->mapTo(box.get(), QPoint(0, 0)).x(), no->mapTo(box.get(), QPoint(0, 0)).x());
    EXPECT_TRUE(text->alignment() & Qt::AlignLeft || text->layoutDirection() == Qt::RightToLeft);

    const QImage screen = xvfb::GrabScreen();
    screen.copy(box->frameGeometry().intersected(screen.rect())).save(xvfb::ScreenshotPath("message-box-question"));
}

TEST(MessageBoxOnScreen, ALatinLineAmongPersianLinesStandsAtTheRightToo) {
    const QString warning = QStringLiteral("برای استفاده بهینه از نرم افزار، لطفا آن را بصورت\r\n") +
                            QStringLiteral("Run As Administrator\r\nاجرا نمایید.");
    std::unique_ptr<QMessageBox> box(ui::NewMessageBox(ui::TMsgKind::Warning, warning, {}, ui::TMsgButtons::Ok));
    ASSERT_TRUE(xvfb::ShowAndWait(*box));
    const auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_TRUE(text);
    const QImage screen = xvfb::GrabScreen();
    screen.copy(box->frameGeometry().intersected(screen.rect())).save(xvfb::ScreenshotPath("message-box-warning"));
    const std::vector<int> ends = LineRightEnds(screen, *text);
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_NEAR(ends[1], ends[0], 6) << "the Latin line is not at the right";
    EXPECT_NEAR(ends[2], ends[0], 6);
}

}  // namespace
