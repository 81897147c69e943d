/*
 * Drives the main window as the program wires it, against SQLite program data, a program folder
 * and fake message boxes. The fixture builds the window before its date picker, viewer and player,
 * links them, and opens it so the design rows apply on first show. The tests then check how design
 * rows size and place controls and report problems, how stepping dates moves the picker and the
 * season background, and how the date and prayer panels read. They also cover the balloon hints,
 * the menu and which content page each button shows or rebuilds.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include <QApplication>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QMenu>
#include <QRegularExpression>
#include <QStackedWidget>

#include "app/content/uPlayer.h"
#include "app/mainwin/ClickImage.h"
#include "app/mainwin/uMain.h"
#include "app/picker/uCalendar.h"
#include "app/viewer/uView.h"
#include "calendar/DateTexts.h"
#include "calendar/uSharee.h"
#include "platform/ui/base/BalloonHints.h"
#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/richtext/RichView.h"
#include "tests/app/support/MainDesignRows.h"
#include "tests/app/support/ProgramFolder.h"
#include "tests/app/support/SqliteProgramData.h"
#include "tests/app/support/WidgetInput.h"

namespace {

using apptest::TProgramFolder;
using apptest::TSqliteProgramData;

using apptest::U;

// Every test starts from the standard files, a fixed today and an opened window. Tests that add
// data call Create again so the new rows are read.
class MainWindow : public testing::Test {
protected:
    void SetUp() override {
        Folder.WriteStandardFiles();
        // Today is set before Create, because the today button and the season checks compare
        // against this day.
        Data.SetToday(1402, 3, 31);
        Create();
    }
    // In the program's order: the main window is made before its date
    // picker, viewer and player exist; it applies its design when the user
    // opens it (Open false leaves it unopened).
    void Create(bool Open = true) {
        // Boxes are cleared so each Create's messages are counted on their own. The window goes
        // first because it holds references to the peers, and the viewer goes before the player it
        // was given.
        Messages.Clear();
        Main.reset();
        View.reset();
        Picker.reset();
        Player.reset();
        Main = std::make_unique<app::TfMain>(Data);
        Main->FormCreate();
        Picker = std::make_unique<app::TfCalendar>(Data);
        Picker->FormCreate();
        View = std::make_unique<app::TfView>(Data);
        Player = std::make_unique<app::TfPlayer>();
        Main->SetPeers(*Picker, *View, *Player);
        View->SetPlayer(*Player);
        if (Open) Main->show();
    }
    void Select(uint16_t Y, uint16_t M, uint16_t D) { Picker->SelectSolarDate(Y, M, D); }
    // Year, month and day without padding. CalDate keeps its own zero-padded text, for example
    // "1402/03/31".
    QString SelectedText() const {
        return QStringLiteral("%1/%2/%3").arg(Picker->CalYear).arg(Picker->CalMonth).arg(Picker->CalDay);
    }

    // Declaration order sets lifetime. The folder, the installed fake messages and the data
    // outlive the windows, which are declared last and so destroyed first.
    TProgramFolder Folder;
    ui::TFakeMessages Messages;
    ui::ScopedMessages ScopedMessages{Messages};
    TSqliteProgramData Data;
    std::unique_ptr<app::TfPlayer> Player;
    std::unique_ptr<app::TfCalendar> Picker;
    std::unique_ptr<app::TfView> View;
    std::unique_ptr<app::TfMain> Main;
};

TEST_F(MainWindow, DesignRowOneSizesTheWindow) {
    apptest::AddMainDesign(Data);
    Create();
    // With the standard design rows the window keeps 790 by 651, the same as its form.
    EXPECT_EQ(Main->width(), 790);
    EXPECT_EQ(Main->height(), 651);
    EXPECT_TRUE(Main->DesignProblems().isEmpty()) << Main->DesignProblems().join("\n").toStdString();
    EXPECT_TRUE(Messages.ShownBoxes().empty());
    EXPECT_EQ(Main->BackgroundSeason(), 1);
    // Worked out as 770 - 44 - 50 = 676 for x, with a 44 by 44 button.
    EXPECT_EQ(Main->ImageQuran->geometry(), QRect(770 - 44 - 50, 58, 44, 44));
    EXPECT_EQ(Main->ImageQuran->toolTip(), U(u"قرآن"));
    EXPECT_EQ(Main->RzPageControl1->geometry(), QRect(16, 114, 562, 492));
    EXPECT_EQ(Main->MPrayLabel->pos(), QPoint(10, 8));
    EXPECT_EQ(Main->MPrayLabelT->pos(), QPoint(66, 8));
    EXPECT_FALSE(Main->Image5->pixmap().isNull());

    // The size is the row's, not the form's own 790 by 651.
    Data.Exec("UPDATE tbMainDesign SET PWidth = 700, PHeight = 500 WHERE ID = 1");
    Create();
    // The row's 700 by 500 gives a window of 706 by 529, so 6 is added to the width and 29 to the
    // height.
    EXPECT_EQ(Main->size(), QSize(706, 529));
}

TEST_F(MainWindow, AMissingRowOrBadColourIsReportedAndTheRestApplies) {
    apptest::AddMainDesign(Data);
    Data.Exec("DELETE FROM tbMainDesign WHERE ID = 33");                   // the Quran button
    Data.Exec("UPDATE tbMainDesign SET FontColor = 'clNoSuch' WHERE ID = 47");  // the caption
    Data.Exec("UPDATE tbMainDesign SET FontSize = 0 WHERE ID = 35");       // hides the rulings button
    Data.Exec("UPDATE tbPic SET Pic = NULL WHERE PicID = 17");            // the hadith picture
    Create();
    // Of the four edits, only the missing row and the unknown colour count as problems. A zero
    // font size and a NULL picture are not reported, and both problems share one error box.
    ASSERT_EQ(Main->DesignProblems().size(), 2) << Main->DesignProblems().join("\n").toStdString();
    ASSERT_EQ(Messages.ShownBoxes().size(), 1u);
    EXPECT_EQ(Messages.ShownBoxes()[0].Kind, ui::TMsgKind::Error);
    EXPECT_TRUE(Messages.ShownBoxes()[0].Text.contains("33"));
    EXPECT_TRUE(Messages.ShownBoxes()[0].Text.contains("clNoSuch"));
    // The Quran button keeps its place from the form, not the row before.
    EXPECT_NE(Main->ImageQuran->geometry(), Main->ImageEvent->geometry());
    EXPECT_EQ(Main->ImageQuran->toolTip(), "");
    // The caption line takes the rest of its row; everything after it applies.
    EXPECT_EQ(Main->CaptionLabel->geometry(), QRect(170, 8, 440, 36));
    EXPECT_EQ(Main->CaptionLabel->font().pointSize(), 15);
    EXPECT_TRUE(Main->ImageAhkam->isHidden());
    EXPECT_FALSE(Main->ImageHadis->isHidden());
    // A NULL picture leaves the control's picture from the form, which is empty here.
    EXPECT_TRUE(Main->ImageHadis->pixmap().isNull()) << "a NULL picture keeps the form's";
    EXPECT_FALSE(Main->ImageVelayat->pixmap().isNull());
    EXPECT_EQ(Main->width(), 790);
}

TEST_F(MainWindow, SteppingIntoANewSeasonLoadsItsPicture) {
    apptest::AddMainDesign(Data);
    Create();
    // From 3/30, one step stays in season 1. The next step crosses into month 4 and loads season
    // 2's picture into the shape, and stepping back loads season 1 again.
    Select(1402, 3, 30);
    Main->Image4Click();
    EXPECT_EQ(SelectedText(), "1402/3/31");
    EXPECT_EQ(Main->BackgroundSeason(), 1);
    Main->Image4Click();
    EXPECT_EQ(SelectedText(), "1402/4/1");
    EXPECT_EQ(Main->BackgroundSeason(), 2);
    const QImage shape = Main->ShapePicture();
    // This pixel is sampled and compared with the colour the folder gave season 2's file.
    EXPECT_EQ(shape.pixelColor(392, 311), TProgramFolder::SeasonColor(2));
    EXPECT_EQ(Main->width(), 790) << "the picture does not resize the window";
    Main->Image3Click();
    EXPECT_EQ(SelectedText(), "1402/3/31");
    EXPECT_EQ(Main->BackgroundSeason(), 1);
}

TEST_F(MainWindow, TheDesignWaitsForTheFirstShowAndShowsTheSelectedSeason) {
    apptest::AddMainDesign(Data);
    Data.ClearLogs();
    Create(false);
    int firstShows = 0;
    Main->OnFirstShow = [&] { ++firstShows; };
    // Unopened, the window has not queried the design table, has no season (0) and has no shape
    // picture.
    for (const QString& sql : Data.FDefultLog) EXPECT_FALSE(sql.contains("tbMainDesign")) << "read at creation";
    EXPECT_EQ(Main->BackgroundSeason(), 0);
    EXPECT_TRUE(Main->ShapePicture().isNull());

    // Stepped into summer while unopened: the first show shows summer.
    Select(1402, 3, 31);
    // Stepping to 4/1 while hidden loads nothing. The first show then applies the design and the
    // background of the selected day's season, not today's.
    Main->Image4Click();
    EXPECT_EQ(Main->BackgroundSeason(), 0);
    Main->show();
    EXPECT_EQ(Main->BackgroundSeason(), 2);
    EXPECT_EQ(Main->ShapePicture().pixelColor(392, 311), TProgramFolder::SeasonColor(2));
    EXPECT_EQ(Main->size(), QSize(790, 651));
    EXPECT_EQ(Main->ImageQuran->toolTip(), U(u"قرآن"));
    EXPECT_TRUE(Main->DesignProblems().isEmpty()) << Main->DesignProblems().join("\n").toStdString();
    EXPECT_EQ(firstShows, 1);
    // Hiding and showing again does not rerun the first-show work.
    Main->hide();
    Main->show();
    EXPECT_EQ(firstShows, 1);
    EXPECT_EQ(Main->BackgroundSeason(), 2);

    // A page built before the first show is titled from the design; the
    // season is today's.
    Create(false);
    // In a fresh unopened window the picker sits on today (month 3), so the season is 1.
    Main->ImageQuranClick();
    EXPECT_EQ(Main->CaptionLabel->text(), U(u"قرآن"));
    EXPECT_EQ(Main->BackgroundSeason(), 1);
}

TEST_F(MainWindow, SteppingOverTheEndOfTheYear) {
    struct Case {
        uint16_t Y, M, D;
        int Step;
        const char* Expected;
    };
    // The cases cover years with and without a 30th of the last month, that day's successor and
    // predecessor, and the boundary between months 6 and 7. CalDate must agree with the numeric
    // fields after each step.
    const Case cases[] = {
        {1398, 12, 29, +1, "1399/1/1"},  {1399, 12, 29, +1, "1399/12/30"},
        {1399, 12, 30, +1, "1400/1/1"},  {1400, 1, 1, -1, "1399/12/30"},
        {1402, 6, 31, +1, "1402/7/1"},   {1402, 7, 1, -1, "1402/6/31"},
    };
    for (const Case& c : cases) {
        Select(c.Y, c.M, c.D);
        if (c.Step > 0) Main->Image4Click();
        else Main->Image3Click();
        EXPECT_EQ(SelectedText(), c.Expected);
        EXPECT_EQ(Picker->CalDate, QString::fromStdString(cal::SolarDateText(Picker->CalYear, Picker->CalMonth, Picker->CalDay)));
    }
    // The last case ends on 1402/6/31, which is in season 2.
    EXPECT_EQ(Main->BackgroundSeason(), 2);
}

TEST_F(MainWindow, DatePanelShowsTheThreeCalendars) {
    // This tbMain row ties solar 1403/1/1 to lunar 1445/9/9. The lunar labels come from it, and
    // the Gregorian day and the weekday name are expected too.
    Data.Insert("tbMain", {1403, 1, 1, 1445, 9, 9});
    Select(1403, 1, 1);
    Main->SetDateOnForm();
    EXPECT_EQ(Main->DayNameLabel->text(), U(u"چهارشنبه"));
    EXPECT_EQ(Main->DayLabel->text(), "1");
    EXPECT_EQ(Main->MonthLabel->text(), U(u"فروردین"));
    EXPECT_EQ(Main->YearLabel->text(), "1403");
    EXPECT_EQ(Main->GhDayLabel->text(), "9");
    EXPECT_EQ(Main->GhMonthLabel->text(), U(u"رمضان"));
    EXPECT_EQ(Main->GhYearLabel->text(), "1445");
    EXPECT_EQ(Main->MDayLabel->text(), "20");
    EXPECT_EQ(Main->MMonthLabel->text(), "March");
    EXPECT_EQ(Main->MYearLabel->text(), "2024");
    // Month 13, or a kind other than the ones accepted, gives an empty name.
    EXPECT_EQ(app::TfMain::GetMonthName(12, "g"), U(u"ذیحجه"));
    EXPECT_EQ(app::TfMain::GetMonthName(13, "s"), "");
    EXPECT_EQ(app::TfMain::GetMonthName(1, "x"), "");
}

TEST_F(MainWindow, PrayerPanelShowsTheTimesOfTheDayBesideIt) {
    // The expected text comes from the same calendar routine with the data's coordinates. The
    // calendar's year and month globals are set to the day in question first.
    auto dawn = [&](uint16_t M, uint16_t D) {
        cal::Sharee_Year = 1402;
        cal::Sharee_Month = M;
        return QString::fromStdString(cal::MorningPray(M, D, Data.Longitude(), Data.Latitude()));
    };
    Select(1402, 9, 15);
    Main->Image4Click();
    // After stepping from 9/15 the label shows 9/16's dawn, not today's.
    EXPECT_EQ(Main->MPrayLabel->text(), dawn(9, 16));
    // Activating the window again keeps the selected day's times.
    Main->FormActivate();
    EXPECT_EQ(Main->MPrayLabel->text(), dawn(9, 16));
    // Guards the checks above: the selected day's dawn differs from today's, so seeing it is not a
    // coincidence.
    EXPECT_NE(dawn(9, 16), dawn(3, 31));
    EXPECT_NE(Main->MidNightLabel->text(), "00:00:00");
}

// The midnight line reads as the five times above it do: HH:MM:SS on the
// clock, so a middle of the night after 24:00 reads 00:..; the calendar's
// own text of it (hours past 24, no leading zeros) stays for its callers.
TEST_F(MainWindow, TheMidnightLineReadsAsAClockTime) {
    struct Day {
        uint16_t Y, M, D;
    };
    const Day days[] = {{1402, 1, 1}, {1405, 9, 23}, {1402, 4, 15}, {1402, 12, 29}};
    // Hours 00..23 only, so a text like 24:29:20 fails the match.
    const QRegularExpression clock(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$"));
    const auto seconds = [](const QString& t) {
        const QStringList p = t.split(QLatin1Char(':'));
        return p[0].toInt() * 3600 + p[1].toInt() * 60 + p[2].toInt();
    };
    for (const Day& d : days) {
        Select(d.Y, d.M, d.D);
        Main->FormActivate();
        const QString shown = Main->MidNightLabel->text();
        EXPECT_TRUE(clock.match(shown).hasMatch()) << shown.toStdString() << " on " << d.M << "/" << d.D;
        const QString raw = QString::fromStdString(
            cal::MidNightTime(Main->SunSetLabel->text().toStdString(), Main->MPrayLabel->text().toStdString()));
        // The calendar's raw text, folded into one day. 24:29:20 is 88160 seconds, minus 86400
        // leaves 1760, which is 00:29:20.
        EXPECT_EQ(seconds(shown), seconds(raw) % 86400) << raw.toStdString();
        // Half-way from sunset to the next dawn, to the second.
        const int night = (seconds(Main->MPrayLabel->text()) + 86400 - seconds(Main->SunSetLabel->text()));
        EXPECT_EQ(seconds(shown), (seconds(Main->SunSetLabel->text()) + night / 2) % 86400);
    }
    // The calendar's example: 19:16:42 and 05:41:59 give 24:29:20, shown 00:29:20.
    EXPECT_EQ(cal::MidNightTime("19:16:42", "05:41:59"), "24:29:20");
}

// Each about area shows its page under its own title, whatever page was
// on show before.
TEST_F(MainWindow, TheAboutAreasShowTheirPagesUnderTheirTitles) {
    // The three RTF files the about pages read.
    for (const char* file : {"Files\\About.rtf", "Files\\Sazman.rtf", "Files\\Markaz.rtf"})
        Folder.WriteFile(file, "{\\rtf1 about\\par}");
    // Pairs each area with its click handler, called through a member pointer below.
    const struct {
        app::TClickImage* Area;
        void (app::TfMain::*Click)();
    } areas[] = {{Main->AboutProgramBorder, &app::TfMain::AboutProgramBorderClick},
                 {Main->AboutSazmanBorder, &app::TfMain::AboutSazmanBorderClick},
                 {Main->AboutMarkazBorder, &app::TfMain::AboutMarkazBorderClick}};
    for (const auto& a : areas) {
        // The Quran page is opened first so the caption differs before each click. The ASSERT
        // ensures the title check cannot pass vacuously.
        Main->ImageQuranClick();
        ASSERT_NE(Main->CaptionLabel->text(), a.Area->toolTip());
        (Main.get()->*a.Click)();
        EXPECT_EQ(Main->ActName, "About");
        EXPECT_EQ(Main->RzPageControl1->currentWidget(), Main->TabRichView);
        EXPECT_FALSE(a.Area->toolTip().isEmpty());
        EXPECT_EQ(Main->CaptionLabel->text(), a.Area->toolTip());
    }
}

// The buttons' hints are the program's balloons: centred, at most 400
// pixels a line, on the inactive-caption gradient in a hot-light frame,
// after a 200 ms rest; other controls keep the desktop's pause.
TEST_F(MainWindow, TheButtonsHintsAreBalloons) {
    ui::TBalloonHints& hints = *Main->Hints;
    QLabel& balloon = *hints.Window();
    const auto hover = [](QWidget& w) {
        QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), w.mapToGlobal(QPoint(4, 4)));
        QCoreApplication::sendEvent(&w, &help);
    };
    for (app::TClickImage* button : {Main->ToolsImage, Main->Image3, Main->AboutSazmanBorder}) {
        ASSERT_FALSE(button->toolTip().isEmpty());
        // The 200 ms pause comes from the style installed on the button itself.
        EXPECT_EQ(button->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, button), 200);
        hover(*button);
        ASSERT_TRUE(balloon.isVisible()) << button->objectName().toStdString();
        EXPECT_EQ(balloon.text(), button->toolTip());
        EXPECT_TRUE(balloon.alignment() & Qt::AlignHCenter);
        // Leaving the button hides the balloon.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
        EXPECT_FALSE(balloon.isVisible());
    }
    // The other controls, the date and time labels among them, keep the
    // application's style.
    for (QWidget* other : std::initializer_list<QWidget*>{Main->RzPageControl1, Main->DayLabel, Main->MPrayLabel,
                                                          Main->CaptionLabel})
        EXPECT_EQ(other->style(), QApplication::style()) << other->objectName().toStdString();

    // A long hint wraps within the caption width; the frame and the gradient.
    Main->ImageQuran->setToolTip(QString(60, QChar(u'آ')) + QLatin1Char(' ') + QString(60, QChar(u'ب')));
    hover(*Main->ImageQuran);
    ASSERT_TRUE(balloon.isVisible());
    EXPECT_LE(balloon.width(), 400);
    const QImage image = balloon.grab().toImage();
    // grab() scales with the device pixel ratio, so the sample points are inset by 2 and 3 logical
    // pixels. The blue channel is compared with a tolerance of 6.
    const int dpr = static_cast<int>(image.devicePixelRatio());
    EXPECT_EQ(QColor(image.pixel(0, image.height() / 2)), ui::TBalloonHints::HotLight());
    const QColor top(image.pixel(2 * dpr, 2 * dpr)), bottom(image.pixel(2 * dpr, image.height() - 3 * dpr));
    EXPECT_LE(std::abs(top.blue() - ui::TBalloonHints::GradientInactiveCaption().blue()), 6);
    EXPECT_LE(std::abs(bottom.blue() - ui::TBalloonHints::InactiveCaption().blue()), 6);
    // A mouse press on the button also hides the balloon.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), Main->ImageQuran->mapToGlobal(QPointF(4, 4)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Main->ImageQuran, &press);
    EXPECT_FALSE(balloon.isVisible());
}

TEST_F(MainWindow, SteppingRebuildsTheContentPageOnly) {
    Select(1402, 1, 1);
    Main->ImageQuranClick();
    EXPECT_EQ(Main->ActName, "Quran");
    Data.ClearLogs();
    Main->Image4Click();
    // On the Quran page, stepping reruns that page's query for the next entry.
    EXPECT_TRUE(Data.FDefultLog.contains("SELECT Q.* From tbQuran Q\r\nWhere Q.QID = 2"));
    // On the other pages, and with no page, stepping runs neither the Quran query nor any event
    // query, and leaves ActName as it was.
    for (const char* name : {"About", "Phone", "Aghazin", ""}) {
        Main->ActName = name;
        Data.ClearLogs();
        Main->Image4Click();
        for (const QString& sql : Data.FDefultLog) EXPECT_FALSE(sql.contains("tbQuran")) << name;
        EXPECT_TRUE(Data.FEventLog.isEmpty()) << name;
        EXPECT_EQ(Main->ActName, name);
    }
}

TEST_F(MainWindow, TodayButtonReturnsToToday) {
    Select(1400, 7, 7);
    // Jumps back to today from a distant day. CalDate is zero-padded, and the Gregorian fields
    // show 2023/6/21.
    Main->Image7Click();
    EXPECT_EQ(SelectedText(), "1402/3/31");
    EXPECT_EQ(Picker->CalDate, "1402/03/31");
    EXPECT_EQ(Picker->CalYearM, 2023);
    EXPECT_EQ(Picker->CalMonthM, 6);
    EXPECT_EQ(Picker->CalDayM, 21);
}

// The right-click menu leads to the accounts page only: the web page has
// nothing to show, so an entry for it would open an empty page.
TEST_F(MainWindow, TheMenuLeadsToTheAccountsPageOnly) {
    // The menu holds one action. Triggering it shows the accounts tab and calls OnAccountPage
    // exactly once.
    int filled = 0;
    Main->OnAccountPage = [&] { ++filled; };
    QMenu menu;
    Main->FillContextMenu(menu);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), QString::fromUtf16(u"حساب‌های کاربری"));
    menu.actions()[0]->trigger();
    EXPECT_EQ(Main->RzPageControl1->currentWidget(), Main->TabAccount);
    EXPECT_EQ(filled, 1);
}

TEST_F(MainWindow, NewsButtonShowsThePageThenReadsItsFeed) {
    Main->ImageRss->setToolTip(QString::fromUtf16(u"خبرخوان"));
    bool shownFirst = false;
    // The callback records whether the news tab was already current when it ran, which proves the
    // page is shown before the feed is read.
    Main->OnRssPage = [&] { shownFirst = Main->RzPageControl1->currentWidget() == Main->TabRss; };
    Main->ImageRss->Click();
    EXPECT_TRUE(shownFirst);
    EXPECT_EQ(Main->ActName, "Rss");
    // The caption is taken from the button's tooltip.
    EXPECT_EQ(Main->CaptionLabel->text(), QString::fromUtf16(u"خبرخوان"));
}

}  // namespace
