// The gadget on the offscreen platform: its date labels, day and night
// pictures, docking and sliding, and what its creation does with the
// read-only warning and the product server's answers.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include "app/alarms/Alarms.h"
#include "app/alarms/uPray.h"
#include "app/gadget/GadgetTexts.h"
#include "app/gadget/uMenu.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/base/Shell.h"
#include "platform/ui/base/TrayIcon.h"
#include "tests/app/gadget/ScriptedGadget.h"

namespace {

using namespace app;
using app_test::ScriptedGadget;

// The main window as the gadget sees it: counts how it was shown, and leaves
// a modal showing at once, as a user closing it would.
class StandInMain : public ui::TForm {
public:
    int ModalShows = 0, PlainShows = 0;

protected:
    void FormShow() override {
        if (!Modal()) {
            ++PlainShows;
            return;
        }
        ++ModalShows;
        QTimer::singleShot(0, this, [this] { close(); });
    }
};

QStringList MenuTexts(const QMenu& Menu) {
    QStringList texts;
    for (const QAction* a : Menu.actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

void Trigger(const QMenu& Menu, const QString& Text) {
    for (QAction* a : Menu.actions())
        if (a->text() == Text) return a->trigger();
    ADD_FAILURE() << "no menu entry " << Text.toStdString();
}

class GadgetTest : public ::testing::Test {
protected:
    GadgetTest()
        : FClock(rtl::EncodeDate(2023, 3, 21) + rtl::EncodeTime(10, 0, 30, 0)), FScopedClock(FClock),
          FScopedMessages(Messages), FLauncher([this](const QUrl& url) {
              Opened.push_back(url.toString());
              return true;
          }) {}

    // Creates the gadget the way the application does.
    TfMenu* Create() {
        return App.CreateForm<TfMenu>(S, [this]() -> TfPray* { return &Pray; });
    }

    rtl::FixedClock FClock;
    rtl::ScopedClock FScopedClock;
    ui::TFakeMessages Messages;
    ui::ScopedMessages FScopedMessages;
    ui::ScopedShellLauncher FLauncher;
    std::vector<QString> Opened;
    ScriptedGadget S;
    TfPray Pray;
    ui::TApplication App;
};

TEST_F(GadgetTest, ShowsTheThreeCalendarsOfTheDay) {
    TfMenu* m = Create();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->MiladiLabel->text(), QStringLiteral("2023/03/21"));
    EXPECT_EQ(m->DayNumLabel->text(), QStringLiteral("1"));
    EXPECT_EQ(m->MonthLabel->text(), QStringLiteral("فروردین"));
    EXPECT_EQ(m->YearLabel->text(), QStringLiteral("1402"));
    EXPECT_EQ(m->DayLabel->text(), QStringLiteral("سه شنبه"));
    EXPECT_EQ(m->GhamariLabel->text(), QStringLiteral("1444/08/28"));
    EXPECT_EQ(m->MiladiLabel->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(m->DayNumLabel->geometry(), QRect(150, 6, 100, 58));
    EXPECT_EQ(m->RzTrayIcon1().Hint(), QStringLiteral("تقویم Toravelin"));
}

TEST_F(GadgetTest, AMinuteTickOnANewDayWritesTheDateAgain) {
    TfMenu* m = Create();
    TTodayState next = S.State;
    next.TodayDay = 2;
    next.TodayDayM = 22;
    next.TodayDayGH = 29;
    S.NextDay = next;
    FClock.Set(rtl::EncodeDate(2023, 3, 22) + rtl::EncodeTime(0, 1, 0, 0));
    m->Alarms().Timer1Timer();
    EXPECT_EQ(m->DayNumLabel->text(), QStringLiteral("2"));
    EXPECT_EQ(m->MiladiLabel->text(), QStringLiteral("2023/03/22"));
    EXPECT_EQ(m->GhamariLabel->text(), QStringLiteral("1444/08/29"));
    EXPECT_EQ(m->DayLabel->text(), QStringLiteral("چهارشنبه"));
}

TEST_F(GadgetTest, MonthAndWeekDayNames) {
    EXPECT_EQ(SolarMonthName(12), QStringLiteral("اسفند"));
    EXPECT_EQ(SolarMonthName(8), QStringLiteral("آبان"));
    EXPECT_EQ(WeekDayName(7), QStringLiteral("شنبه"));
    EXPECT_EQ(WeekDayName(6), QStringLiteral("جمعه"));
    EXPECT_EQ(DateLabel(1444, 9, 1), QStringLiteral("1444/09/01"));
}

TEST_F(GadgetTest, SunByDayMoonByNight) {
    TfMenu* m = Create();
    EXPECT_FALSE(m->Image1->isHidden());
    EXPECT_TRUE(m->Image2->isHidden());
    m->ShowSunOrMoon(0);
    EXPECT_TRUE(m->Image1->isHidden());
    EXPECT_FALSE(m->Image2->isHidden());
}

TEST_F(GadgetTest, DocksAtTheRightEdgeAndSlidesInAndOut) {
    TfMenu* m = Create();
    const QRect area = ui::DesktopWorkArea();
    const int right = area.x() + area.width();
    // The handle's chevron points the way the next click moves the gadget.
    using C = TClickArea::TChevron;
    m->SetFormCorner();
    EXPECT_EQ(m->size(), QSize(258, 158));
    EXPECT_EQ(m->pos(), QPoint(right - 218, 100));
    EXPECT_EQ(m->RzBorder2->Chevron(), C::Left);
    m->RzBorder2Click();
    EXPECT_TRUE(m->IsOut);
    EXPECT_EQ(m->pos(), QPoint(right - 258, 100));
    EXPECT_EQ(m->RzBorder2->Chevron(), C::Right);
    m->RzBorder2Click();
    EXPECT_EQ(m->pos(), QPoint(right - 218, 100));
    EXPECT_EQ(m->RzBorder2->Chevron(), C::Left);
    m->RzBorder2Click();
    m->SetFormCorner();  // an activation docks it again, chevron and all
    EXPECT_EQ(m->RzBorder2->Chevron(), C::Left);

    S.Rows[0].FontSize = 1;
    m->SetFormCorner();
    EXPECT_EQ(m->pos(), QPoint(right - 258 - 100, 40 - 158));
    EXPECT_EQ(m->RzBorder2->Chevron(), C::Down);
    m->RzBorder2Click();
    EXPECT_EQ(m->pos().y(), 0);
    EXPECT_EQ(m->RzBorder2->Chevron(), C::Up);
    m->RzBorder2Click();
    EXPECT_EQ(m->pos().y(), 40 - 158);
    EXPECT_EQ(m->RzBorder2->Chevron(), C::Down);
}

TEST_F(GadgetTest, TheOpenAreaBuildsTheOccasionsPageSlidesAndShowsTheMainWindowModally) {
    TfMenu* m = Create();
    StandInMain main;
    m->MainWindow = &main;
    int pages = 0;
    m->OnOccasionsPage = [&] {
        ++pages;
        EXPECT_FALSE(main.isVisible()) << "the page is built before the window shows";
    };
    m->SetFormCorner();
    const QPoint docked = m->pos();
    m->RzBorder1Click();
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(main.ModalShows, 1);
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(m->IsOut);
    EXPECT_EQ(m->pos(), docked - QPoint(40, 0));

    // Activating the gadget docks it again; a set ShowEblagh runs the list
    // of coming occasions.
    int coming = 0;
    m->OnEblaghi = [&] { ++coming; };
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(m, &activate);
    EXPECT_FALSE(m->IsOut);
    EXPECT_EQ(m->pos(), docked);
    EXPECT_EQ(coming, 0);
    m->ShowEblagh = true;
    QCoreApplication::sendEvent(m, &activate);
    EXPECT_EQ(coming, 1);
    // The list clears the flag: the next activation only docks.
    EXPECT_FALSE(m->ShowEblagh);
    QCoreApplication::sendEvent(m, &activate);
    EXPECT_EQ(coming, 1);
    // An activation while the list is up (it shows modally) does not open
    // it again.
    m->ShowEblagh = true;
    m->OnEblaghi = [&] {
        ++coming;
        QCoreApplication::sendEvent(m, &activate);
    };
    QCoreApplication::sendEvent(m, &activate);
    EXPECT_EQ(coming, 2);
    EXPECT_FALSE(m->ShowEblagh);
}

// A click on the slide area of the inactive gadget: the activation it
// brings may be delivered well after the click slid the gadget out (the X
// server's focus, a busy program); whenever it comes, it belongs to the
// click and leaves the gadget out. A later activation docks it again.
TEST_F(GadgetTest, TheActivationOfAClickOnTheInactiveGadgetLeavesItOutHoweverLateItComes) {
    TfMenu* m = Create();
    m->show();
    const QPoint docked = m->pos();
    ui::TForm other;
    const auto activate = [](QWidget& w) {
        w.activateWindow();
        QCoreApplication::processEvents();
    };
    other.show();
    activate(other);
    ASSERT_FALSE(m->isActiveWindow());

    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, m->RzBorder2->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, m->RzBorder2->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(m->RzBorder2, &press);
    QCoreApplication::sendEvent(m->RzBorder2, &release);
    ASSERT_TRUE(m->IsOut);
    // The program goes on with other work for a while before the
    // activation arrives.
    QEventLoop busy;
    QTimer::singleShot(1200, &busy, &QEventLoop::quit);
    busy.exec();
    activate(*m);
    ASSERT_TRUE(m->isActiveWindow());
    EXPECT_TRUE(m->IsOut);
    EXPECT_EQ(m->pos(), docked - QPoint(40, 0));

    activate(other);
    activate(*m);
    EXPECT_FALSE(m->IsOut);
    EXPECT_EQ(m->pos(), docked);
}

TEST_F(GadgetTest, TrayMenuShowsTheWindowsAndExitEndsTheProgram) {
    TfMenu* m = Create();  // the first window: the application's main window
    StandInMain main;
    m->MainWindow = &main;
    int coming = 0;
    m->InsertMenuItem(QStringLiteral("رویدادهای پیش رو"), [&] { ++coming; });
    const QMenu& menu = *m->RzTrayIcon1().PopupMenu();
    EXPECT_EQ(menu.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(MenuTexts(menu), QStringList({QStringLiteral("نمایش گجت"), QStringLiteral("نمایش تقویم"),
                                            QStringLiteral("رویدادهای پیش رو"), QStringLiteral("-"),
                                            QStringLiteral("خروج")}));

    int pages = 0;
    m->OnOccasionsPage = [&] {
        ++pages;
        EXPECT_FALSE(main.isVisible()) << "the occasions page is built before the window shows";
    };
    Trigger(menu, QStringLiteral("نمایش تقویم"));
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.PlainShows, 1);
    EXPECT_EQ(main.ModalShows, 0);
    Trigger(menu, QStringLiteral("رویدادهای پیش رو"));
    EXPECT_EQ(coming, 1);

    m->showMinimized();
    Trigger(menu, QStringLiteral("نمایش گجت"));
    EXPECT_FALSE(m->isMinimized());

    // The tray icon's click restores what was minimised.
    main.showMinimized();
    m->RzTrayIcon1LButtonDown();
    EXPECT_FALSE(main.isMinimized());
    EXPECT_TRUE(main.isVisible());

    EXPECT_EQ(m->Image3->toolTip(), QStringLiteral("کوچک نمایی"));
    EXPECT_EQ(m->Image4->toolTip(), QStringLiteral("خروج"));
    EXPECT_EQ(m->RzBorder1->toolTip(), QStringLiteral("نمایش پنجره"));
    EXPECT_FALSE(App.Terminated());
    Trigger(menu, QStringLiteral("خروج"));
    EXPECT_TRUE(App.Terminated());
}

// Every entry of the tray menu has an icon: the gadget's sun for the
// gadget, a calendar sheet with today's day for the calendar, the gadget's
// exit picture for the exit; drawn ones where the database has no picture.
TEST_F(GadgetTest, TheTrayMenuEntriesHaveIcons) {
    const auto image = [](const QIcon& icon) { return icon.pixmap(32, 32).toImage(); };
    const auto entry = [](const QMenu& menu, const QString& text) -> QAction* {
        for (QAction* a : menu.actions())
            if (a->text() == text) return a;
        return nullptr;
    };
    const QString gadget = QStringLiteral("نمایش گجت"), calendar = QStringLiteral("نمایش تقویم"),
                  exit = QStringLiteral("خروج");
    TfMenu* m = Create();
    const QMenu& menu = *m->RzTrayIcon1().PopupMenu();
    for (const QString& text : {gadget, calendar, exit}) {
        QAction* a = entry(menu, text);
        ASSERT_NE(a, nullptr) << text.toStdString();
        EXPECT_FALSE(a->icon().isNull()) << text.toStdString();
    }
    EXPECT_EQ(image(entry(menu, gadget)->icon()),
              image(QIcon(m->Image1->pixmap().scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
    EXPECT_NE(image(entry(menu, gadget)->icon()), image(entry(menu, exit)->icon()));

    // A new day draws the calendar's sheet again.
    const QImage before = image(entry(menu, calendar)->icon());
    TTodayState next = S.State;
    next.TodayDay = 2;
    S.NextDay = next;
    FClock.Set(rtl::EncodeDate(2023, 3, 22) + rtl::EncodeTime(0, 1, 0, 0));
    m->Alarms().Timer1Timer();
    ASSERT_EQ(m->DayNumLabel->text(), QStringLiteral("2"));
    EXPECT_NE(image(entry(menu, calendar)->icon()), before);
}

// The window's row (1) is read with a query of its own; the controls take
// the rows below 13. A missing row leaves the query where it stood, so its
// control takes the row found before; without row 1 the form's own size
// and edge stay.
TEST_F(GadgetTest, RowOneHasItsOwnQueryAndAMissingRowTakesTheRowBefore) {
    TfMenu* m = Create();
    S.SingleRowReads.clear();
    m->SetFormCorner();
    EXPECT_EQ(S.SingleRowReads, std::vector<int32_t>{1});

    S.Rows.erase(S.Rows.begin() + 5);  // row 6, the month's label
    m->SetBackground();
    EXPECT_EQ(m->MonthLabel->geometry(), m->DayNumLabel->geometry());
    EXPECT_EQ(m->MonthLabel->font().pointSize(), 30);
    EXPECT_EQ(m->YearLabel->geometry(), QRect(150, 92, 100, 24));

    S.Rows.erase(S.Rows.begin());  // row 1
    m->setFixedSize(258, 158);
    m->SetFormCorner();
    EXPECT_EQ(m->size(), QSize(258, 158));
    EXPECT_EQ(m->RzTrayIcon1().Hint(), QStringLiteral("تقویم Toravelin"));
}

TEST_F(GadgetTest, TheExitPictureEndsTheProgram) {
    TfMenu* m = Create();
    m->show();
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), m->Image4->mapToGlobal(QPointF(2, 2)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m->Image4, &release);
    EXPECT_TRUE(App.Terminated());
    EXPECT_FALSE(m->isVisible());
}

TEST_F(GadgetTest, ReadOnlyDatabaseWarnsAndAsksNoServer) {
    S.IsReadOnly = true;
    Create();
    ASSERT_EQ(Messages.ShownBoxes().size(), 1u);
    EXPECT_EQ(Messages.ShownBoxes()[0].Text,
              QStringLiteral("برای استفاده بهینه از نرم افزار، لطفا آن را بصورت\r\nRun As Administrator\r\nاجرا نمایید."));
    EXPECT_EQ(S.Probes, 0);
}

TEST_F(GadgetTest, OnlyANewerVersionOffersTheDownloadAndDecliningGoesOn) {
    for (TVersionCheck answer : {TVersionCheck::UpToDate, TVersionCheck::Unknown}) {
        S.Version = answer;
        Create();
    }
    EXPECT_TRUE(Messages.ShownBoxes().empty());
    EXPECT_FALSE(App.Terminated());

    S.Version = TVersionCheck::Newer;
    Messages.Answer(ui::mrNo);
    Create();
    ASSERT_EQ(Messages.ShownBoxes().size(), 1u);
    EXPECT_EQ(Messages.ShownBoxes()[0].Text,
              QStringLiteral("نسخه جدید تقویم Toravelin آماده دانلود می باشد.\rآیا مایل به دانلود می باشید"));
    EXPECT_EQ(Messages.ShownBoxes()[0].Kind, ui::TMsgKind::Information);
    EXPECT_FALSE(App.Terminated());
    EXPECT_TRUE(Opened.empty());

    Messages.Answer(ui::mrYes);
    Create();
    EXPECT_EQ(Opened, std::vector<QString>{QStringLiteral("http://updates.example/fenwoldrake/download.php")});
    EXPECT_TRUE(App.Terminated());
    EXPECT_EQ(S.Reports, 0);
}

TEST_F(GadgetTest, TheInstallationIsMarkedOnlyOnceTheServerAcknowledged) {
    S.Reported = false;
    S.Connected = false;
    Create();
    EXPECT_EQ(S.Reports, 0);
    S.Connected = true;
    S.ReportAccepted = false;
    Create();
    EXPECT_EQ(S.Marks, 0);
    S.ReportAccepted = true;
    Create();
    EXPECT_EQ(S.Marks, 1);
    EXPECT_EQ(S.VersionChecks, 0);
}

}  // namespace
