#include "platform/ui/base/PersianDigitsStyle.h"

#include "platform/ui/base/BalloonHints.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QStyle>

namespace {

TEST(PersianDigitsStyle, DigitsArePersianOnlyInRightToLeftTextsWithoutLatinLetters) {
    const struct {
        const char16_t* Text;
        Qt::LayoutDirection Direction;
        const char16_t* Shown;
    } cases[] = {
        {u"1403/01/05", Qt::RightToLeft, u"۱۴۰۳/۰۱/۰۵"},
        {u"اذان صبح: 04:41:51", Qt::RightToLeft, u"اذان صبح: ۰۴:۴۱:۵۱"},
        {u"1403/01/05", Qt::LeftToRight, u"1403/01/05"},
        {u"https://bank.example.ir/2", Qt::RightToLeft, u"https://bank.example.ir/2"},
        {u"20 March 2024", Qt::RightToLeft, u"20 March 2024"},
        {u"درباره نرم افزار", Qt::RightToLeft, u"درباره نرم افزار"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::ShownDigits(QString::fromUtf16(c.Text), c.Direction), QString::fromUtf16(c.Shown))
            << QString::fromUtf16(c.Text).toStdString();
}

QImage Drawn(QLabel& Label) {
    Label.resize(160, 30);
    return Label.grab().toImage();
}

// A label of the program draws its date with Persian digits, pixel for
// pixel as a label holding the Persian digits; its text stays as set.
TEST(PersianDigitsStyle, ALabelDrawsItsDigitsInPersianAndKeepsItsText) {
    ui::TPersianDigitsStyle style;
    QLabel ascii(QStringLiteral("1403/01/05"));
    ascii.setLayoutDirection(Qt::RightToLeft);
    ascii.setStyle(&style);
    QLabel persian(QString::fromUtf16(u"۱۴۰۳/۰۱/۰۵"));
    persian.setLayoutDirection(Qt::RightToLeft);
    persian.setStyle(style.baseStyle());
    QLabel plain(QStringLiteral("1403/01/05"));
    plain.setLayoutDirection(Qt::RightToLeft);
    plain.setStyle(style.baseStyle());
    EXPECT_EQ(Drawn(ascii), Drawn(persian));
    EXPECT_NE(Drawn(ascii), Drawn(plain));
    EXPECT_EQ(ascii.text(), QStringLiteral("1403/01/05"));
}

// A grid's or a list's cells too: drawn as cells holding Persian digits,
// a cell with a Latin letter as it is.
TEST(PersianDigitsStyle, ListCellsDrawTheirDigitsInPersian) {
    ui::TPersianDigitsStyle style;
    const auto list = [&](QStyle* Style, std::initializer_list<const char16_t*> Items) {
        auto view = std::make_unique<QListWidget>();
        view->setLayoutDirection(Qt::RightToLeft);
        view->setStyle(Style);
        for (const char16_t* item : Items) view->addItem(QString::fromUtf16(item));
        view->resize(200, 80);
        return view;
    };
    const auto ascii = list(&style, {u"1403/01/05", u"ساعت 08:30", u"Toravelin 2"});
    const auto persian = list(style.baseStyle(), {u"۱۴۰۳/۰۱/۰۵", u"ساعت ۰۸:۳۰", u"Toravelin 2"});
    const auto plain = list(style.baseStyle(), {u"1403/01/05", u"ساعت 08:30", u"Toravelin 2"});
    EXPECT_EQ(ascii->grab().toImage(), persian->grab().toImage());
    EXPECT_NE(ascii->grab().toImage(), plain->grab().toImage());
    EXPECT_EQ(ascii->item(0)->text(), QStringLiteral("1403/01/05"));
}

// A control with balloon hints has a style of its own: its text is drawn
// as the application's style draws it.
TEST(PersianDigitsStyle, TheControlsOfBalloonHintsDrawAsTheApplicationStyle) {
    const QString before = QApplication::style()->name();
    QApplication::setStyle(new ui::TPersianDigitsStyle);
    {
        QWidget owner;
        owner.setLayoutDirection(Qt::RightToLeft);
        ui::TBalloonHints hints(&owner);
        auto* date = new QLabel(QStringLiteral("1403/01/05"), &owner);
        date->setToolTip(QStringLiteral("x"));
        hints.Watch(date);
        ASSERT_NE(date->style(), QApplication::style());
        auto* persian = new QLabel(QString::fromUtf16(u"۱۴۰۳/۰۱/۰۵"), &owner);
        EXPECT_EQ(Drawn(*date), Drawn(*persian));
    }
    QApplication::setStyle(before);
}

}  // namespace
