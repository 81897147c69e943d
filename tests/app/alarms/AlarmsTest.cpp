// The alarms under an injected clock: the reminder and the call at their
// minute and second, late ticks, calls and to-do alarms whose sound cannot
// be opened, to-do alarms after midnight, and a new day's values.
#include <gtest/gtest.h>

#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/alarms/AlarmTimes.h"
#include "app/alarms/Alarms.h"
#include "app/alarms/uPray.h"
#include "app/alarms/uTodoView.h"
#include "calendar/AzanTime.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/base/FakeAudio.h"
#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/base/ShapedForm.h"

namespace {

using namespace app;

// Fake services that the alarms read through. Today returns State by reference, so whatever a test
// writes there is what the alarms see at the next tick. NextCall counts its calls and moves the
// next call to 17:58:12 with type 3, so a call that has sounded no longer matches. CheckNewDay
// counts each check and reports NewDay once, with std::exchange clearing it.
class ScriptedServices final : public TAlarmServices {
public:
    TTodayState State;
    TAlarmSettings Settings;
    std::vector<TToDoAlarm> Rows;
    int NextCalls = 0, DayChecks = 0;
    TTodayState& Today() override { return State; }
    TAlarmSettings AlarmSettings() override { return Settings; }
    std::vector<TToDoAlarm> ToDoAlarms() override { return Rows; }
    void NextCall() override {
        ++NextCalls;
        State.AzanTime = QStringLiteral("17:58:12");
        State.AzanType = 3;
    }
    bool NewDay = false;
    bool CheckNewDay() override {
        ++DayChecks;
        return std::exchange(NewDay, false);
    }
};

// Each test starts at noon on a fixed date, with the clock and the message boxes replaced for the
// test's lifetime. KOVENAL_HOME points at a temporary directory that holds the shipped call file
// Files/Azan/01.mp3 and a chosen call.mp3. The call is at 12:05:40.
class AlarmsTest : public ::testing::Test {
protected:
    AlarmsTest() : FClock(At(12, 0, 0)), FScopedClock(FClock), FScopedMessages(FMessages) {
        qputenv("KOVENAL_HOME", FHome.path().toUtf8());
        QDir(FHome.path()).mkpath(QStringLiteral("Files/Azan"));
        Touch(FHome.filePath(QStringLiteral("Files/Azan/01.mp3")));
        CallFile = FHome.filePath(QStringLiteral("call.mp3"));
        Touch(CallFile);
        S.State.CityName = QStringLiteral("تهران");
        S.State.AzanTime = QStringLiteral("12:05:40");
        S.State.AzanType = 2;
        // ReminderTime takes the lead off the call time and keeps the hours and minutes: 12:05:40
        // less 10 minutes gives 11:55.
        S.State.AzanToDo = QString::fromStdString(cal::ReminderTime("12:05:40", 10));
        S.State.SunRiseTime = QStringLiteral("06:10");
        S.State.SunSetTime = QStringLiteral("17:55");
        S.State.SunPic = 1;
        // All three switches are on, with a lead of 10 and the chosen file; individual tests turn
        // single switches off.
        S.Settings = {true, true, true, 10, CallFile};
    }
    ~AlarmsTest() override { qunsetenv("KOVENAL_HOME"); }

    static rtl::TDateTime At(int h, int m, int s) {
        return rtl::EncodeDate(2023, 3, 25) + rtl::EncodeTime(static_cast<uint16_t>(h), static_cast<uint16_t>(m),
                                                              static_cast<uint16_t>(s), 0);
    }
    // Writes the three bytes that open an ID3 tag, so the file exists and is not empty. A failed
    // open ends the helper through ASSERT_TRUE and fails the test.
    static void Touch(const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ID3");
    }
    // Timer1 is the minute tick and Timer2 the second tick. Both helpers set the clock before
    // firing, and Minute always sets second 0.
    void Minute(int h, int m) {
        FClock.Set(At(h, m, 0));
        Alarms.Timer1Timer();
    }
    void Second(int h, int m, int s) {
        FClock.Set(At(h, m, s));
        Alarms.Timer2Timer();
    }

    // Declaration order is initialisation order. The clock comes before the scope that installs
    // it, the fake messages before their scope, and S and Pray before Alarms, which is built from
    // S and a function returning Pray.
    QTemporaryDir FHome;
    rtl::FixedClock FClock;
    rtl::ScopedClock FScopedClock;
    ui::TFakeMessages FMessages;
    ui::ScopedMessages FScopedMessages;
    ui::TFakeAudio Audio;
    QString CallFile;
    ScriptedServices S;
    TfPray Pray;
    TAlarms Alarms{S, [this]() -> TfPray* { return &Pray; }};
};

// The minute before the reminder shows nothing; at 11:55 there is one beep and the window appears
// in reminder mode. The 12:05 tick arms the second timer, which fires the call only at second 40.
// The call shows the window in call mode, opens and plays the chosen file, asks NextCall once and
// disarms the timer. Closing the call window stops its audio, and the call adds no beep.
TEST_F(AlarmsTest, ReminderTenMinutesBeforeAndTheCallAtItsSecond) {
    EXPECT_EQ(S.State.AzanToDo, QStringLiteral("11:55"));
    Minute(11, 54);
    EXPECT_FALSE(Pray.isVisible());
    Minute(11, 55);
    EXPECT_EQ(FMessages.Beeps(), 1);
    ASSERT_TRUE(Pray.isVisible());
    EXPECT_FALSE(Pray.AzanState);
    EXPECT_EQ(Pray.AzanLabel->text(), QStringLiteral("10 دقیقه\r\n تا اذان ظهر"));
    EXPECT_EQ(Pray.CityLabel->text(), QStringLiteral("به افق تهران"));
    Pray.close();
    EXPECT_TRUE(Audio.Log().isEmpty()) << "a reminder plays nothing and closing it stops nothing";

    Minute(12, 5);
    EXPECT_TRUE(Alarms.Timer2().Enabled());
    EXPECT_FALSE(Pray.isVisible());
    Second(12, 5, 39);
    EXPECT_FALSE(Pray.isVisible());
    EXPECT_TRUE(Alarms.Timer2().Enabled());
    Second(12, 5, 40);
    ASSERT_TRUE(Pray.isVisible());
    EXPECT_TRUE(Pray.AzanState);
    EXPECT_EQ(Pray.AzanLabel->text(), QStringLiteral("اذان ظهر به افق"));
    EXPECT_EQ(Pray.CityLabel->text(), QStringLiteral("تهران"));
    EXPECT_EQ(Audio.Log(), QStringList({QStringLiteral("open ") + CallFile, QStringLiteral("play")}));
    EXPECT_EQ(S.NextCalls, 1);
    EXPECT_FALSE(Alarms.Timer2().Enabled());
    Pray.close();
    EXPECT_EQ(Audio.Log().last(), QStringLiteral("stop"));
    EXPECT_EQ(FMessages.Beeps(), 1);
}

// A first second tick that comes as late as 52 still sounds the call, and the tick after it plays
// nothing more. A call at second 0 has sounded by the tick at second 1.
TEST_F(AlarmsTest, ALateTickOrACallAtSecondZeroStillSoundsOnce) {
    Minute(12, 5);
    Second(12, 5, 52);  // the first second tick came late
    Second(12, 5, 53);
    EXPECT_EQ(Audio.Log().count(QStringLiteral("play")), 1);
    EXPECT_EQ(S.NextCalls, 1);

    S.State.AzanTime = QStringLiteral("18:00:00");
    Minute(18, 0);
    Second(18, 0, 1);
    EXPECT_EQ(Audio.Log().count(QStringLiteral("play")), 2);
    EXPECT_EQ(S.NextCalls, 2);
}

// With both files missing, the window still shows, the next call is still set, the second timer is
// disarmed and one error box is shown.
TEST_F(AlarmsTest, CallWithoutAudioStillShowsAndSetsTheNextCall) {
    // The chosen file is missing and so is the shipped one.
    S.Settings.AzanFile = FHome.filePath(QStringLiteral("missing.mp3"));
    QFile::remove(FHome.filePath(QStringLiteral("Files/Azan/01.mp3")));
    Minute(12, 5);
    Second(12, 5, 41);
    EXPECT_TRUE(Pray.isVisible());
    EXPECT_EQ(S.NextCalls, 1);
    EXPECT_FALSE(Alarms.Timer2().Enabled());
    ASSERT_EQ(FMessages.ShownBoxes().size(), 1u);
    EXPECT_EQ(FMessages.ShownBoxes()[0].Kind, ui::TMsgKind::Error);

    // A missing chosen file falls back to the shipped call.
    Touch(FHome.filePath(QStringLiteral("Files/Azan/01.mp3")));
    S.State.AzanTime = QStringLiteral("18:00:30");
    Minute(18, 0);
    Second(18, 0, 30);
    EXPECT_TRUE(Audio.Log().contains(QStringLiteral("open ") + FHome.filePath(QStringLiteral("Files/Azan/01.mp3"))));
}

TEST_F(AlarmsTest, ACallWithoutSoundPlaysNothingAndAReminderClosedOverACallKeepsItsAudio) {
    // With AzanPlay off, the call window shows in call mode but nothing plays, either at the call
    // or when the window is closed.
    S.Settings.AzanPlay = false;
    Minute(12, 5);
    Second(12, 5, 40);
    ASSERT_TRUE(Pray.isVisible());
    EXPECT_TRUE(Pray.AzanState);
    EXPECT_FALSE(Audio.Log().contains(QStringLiteral("play")));
    Pray.close();
    EXPECT_FALSE(Audio.Log().contains(QStringLiteral("play")));

    // The next call sounds; its reminder comes while the audio still plays.
    S.Settings.AzanPlay = true;
    S.State.AzanTime = QStringLiteral("12:30:10");
    S.State.AzanToDo = QStringLiteral("12:31");
    Minute(12, 30);
    Second(12, 30, 10);
    ASSERT_EQ(Audio.Log().last(), QStringLiteral("play"));
    Minute(12, 31);
    ASSERT_TRUE(Pray.isVisible());
    EXPECT_FALSE(Pray.AzanState);
    Pray.close();
    EXPECT_EQ(Audio.Log().last(), QStringLiteral("play")) << "closing a reminder stops no call";
}

// The gadget's timers start before the call window is made; a tick that
// comes while start-up still waits (on a message box, say) finds none.
TEST_F(AlarmsTest, TicksBeforeTheCallWindowIsMadeWaitForIt) {
    // The window function returns null until the window exists. The reminder minute passes
    // unshown, and the call's second leaves Timer2 armed with nothing played and no next call set.
    // Once the window exists, the next second tick, at 41, sounds the call once.
    TfPray* window = nullptr;
    TAlarms alarms{S, [&window] { return window; }};
    FClock.Set(At(11, 55, 0));
    alarms.Timer1Timer();  // the reminder's minute: nowhere to show it
    FClock.Set(At(12, 5, 0));
    alarms.Timer1Timer();
    FClock.Set(At(12, 5, 40));
    alarms.Timer2Timer();  // the call's second: it waits, armed
    EXPECT_TRUE(alarms.Timer2().Enabled());
    EXPECT_EQ(S.NextCalls, 0);
    EXPECT_TRUE(Audio.Log().isEmpty());

    window = &Pray;
    FClock.Set(At(12, 5, 41));
    alarms.Timer2Timer();
    EXPECT_TRUE(Pray.isVisible());
    EXPECT_EQ(Audio.Log().count(QStringLiteral("play")), 1);
    EXPECT_EQ(S.NextCalls, 1);
    EXPECT_FALSE(alarms.Timer2().Enabled());
    Pray.close();
}

// With the reminder and call switches off, neither minute shows the window, arms the second timer
// or beeps.
TEST_F(AlarmsTest, SwitchesOffMeanNoReminderAndNoCall) {
    S.Settings.AzanToDo = false;
    S.Settings.Azan = false;
    Minute(11, 55);
    Minute(12, 5);
    EXPECT_FALSE(Pray.isVisible());
    EXPECT_FALSE(Alarms.Timer2().Enabled());
    EXPECT_EQ(FMessages.Beeps(), 0);
}

TEST_F(AlarmsTest, ToDoAlarmsOfTheMinuteEachGetAWindowAfterMidnightToo) {
    // Each row holds an alarm minute, a date, a shown time, a text, a sound flag and a sound file.
    // The two 11:57 rows each get a window at the same position, and the 11:58 row gets none yet.
    // The second row's wav is missing, so its window still shows and one error box is raised.
    S.Rows = {{QStringLiteral("11:57"), QStringLiteral("1402/01/05"), QStringLiteral("12:00"), QStringLiteral("جلسه"), false, {}},
              {QStringLiteral("11:57"), QStringLiteral("1402/01/05"), QStringLiteral("12:30"), QStringLiteral("ناهار"), true,
               FHome.filePath(QStringLiteral("missing.wav"))},
              {QStringLiteral("11:58"), QStringLiteral("1402/01/05"), QStringLiteral("13:00"), QStringLiteral("دیگر"), false, {}},
              {QStringLiteral("00:07"), QStringLiteral("1402/01/06"), QStringLiteral("00:10"), QStringLiteral("نیمه شب"), false, {}}};
    Minute(11, 57);
    ASSERT_EQ(Alarms.ToDoWindows().size(), 2u);
    EXPECT_EQ(Alarms.ToDoWindows()[0]->RzMemo1->toPlainText(),
              QStringLiteral("تاریخ: 1402/01/05\nساعت: 12:00\nشرح یادآور: جلسه"));
    EXPECT_TRUE(Alarms.ToDoWindows()[0]->isVisible());
    // The second's sound cannot be opened: its window still shows, the error is reported.
    EXPECT_TRUE(Alarms.ToDoWindows()[1]->isVisible());
    EXPECT_EQ(Alarms.ToDoWindows()[1]->windowTitle(), QStringLiteral("یادآور"));
    EXPECT_EQ(FMessages.ShownBoxes().size(), 1u);
    EXPECT_EQ(Alarms.ToDoWindows()[0]->pos(), Alarms.ToDoWindows()[1]->pos());

    // SameMinute treats 24:07 and 00:07 as one minute, so the 00:07 row matches. Earlier windows
    // stay, so this one is the third. Each minute tick checks for a new day once, hence 2.
    Minute(0, 7);  // the clock reads 24:07
    ASSERT_EQ(Alarms.ToDoWindows().size(), 3u);
    EXPECT_TRUE(Alarms.ToDoWindows()[2]->RzMemo1->toPlainText().endsWith(QStringLiteral("نیمه شب")));
    EXPECT_EQ(S.DayChecks, 2);
}

// A reminder without a date (one made from a timetable entry) gives no
// empty date line: its time and text only.
TEST_F(AlarmsTest, AToDoAlarmWithoutADateShowsNoDateLine) {
    // An empty date and a date of a single space both leave the date line out.
    S.Rows = {{QStringLiteral("08:00"), {}, QStringLiteral("08:00"), QStringLiteral("یادآور برای Maths"), false, {}},
              {QStringLiteral("08:00"), QStringLiteral(" "), QStringLiteral("08:00"), QStringLiteral("ورزش"), false, {}}};
    Minute(8, 0);
    ASSERT_EQ(Alarms.ToDoWindows().size(), 2u);
    EXPECT_EQ(Alarms.ToDoWindows()[0]->RzMemo1->toPlainText(),
              QStringLiteral("ساعت: 08:00\nشرح یادآور: یادآور برای Maths"));
    EXPECT_EQ(Alarms.ToDoWindows()[1]->RzMemo1->toPlainText(), QStringLiteral("ساعت: 08:00\nشرح یادآور: ورزش"));
}

// A window manager frames the to-do window only after it shows. When the
// frame turns out other than the one the window was placed by (here it
// grows as a frame would), the window is placed again, its whole frame at
// the work area's corner; a move of the user's, the frame unchanged,
// stays where the user put it.
TEST(ToDoWindow, IsPlacedAgainByAFrameThatTurnsOutOtherAfterTheShow) {
    // Uses a bare to-do window on the real work area. processEvents delivers the show, resize and
    // move events before each check. After the show the size grows by 10 and 30 pixels, and the
    // frame's bottom-right must meet the work area's again.
    const QRect work = ui::DesktopWorkArea();
    ASSERT_FALSE(work.isEmpty());
    TfTodoView todo;
    todo.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(todo.frameGeometry().bottomRight(), work.bottomRight());
    todo.setFixedSize(todo.width() + 10, todo.height() + 30);
    QCoreApplication::processEvents();
    EXPECT_EQ(todo.frameGeometry().bottomRight(), work.bottomRight());
    const QPoint moved = work.topLeft() + QPoint(10, 10);
    todo.move(moved);
    QCoreApplication::processEvents();
    EXPECT_EQ(todo.pos(), moved);
    todo.close();
}

// NewDay is reported by the first check and then cleared. Both minute ticks check, but only the
// first one announces.
TEST_F(AlarmsTest, ANewDayIsAnnouncedOnce) {
    int announced = 0;
    Alarms.OnNewDay = [&] { ++announced; };
    S.NewDay = true;
    Minute(0, 0);
    Minute(0, 1);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(S.DayChecks, 2);
}

// The 17:55 tick matches SunSetTime and reports picture 0; the 06:10 tick matches SunRiseTime and
// reports picture 1.
TEST_F(AlarmsTest, SunriseAndSunsetSwitchThePicture) {
    std::vector<int32_t> shown;
    Alarms.OnSunPic = [&](int32_t pic) { shown.push_back(pic); };
    Minute(17, 55);
    Minute(6, 10);
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 1}));
}

// Started at 10:00:30, the minute timer waits the 30000 ms left until 10:01:00. The second timer
// stays off outside a call's minute.
TEST_F(AlarmsTest, TheMinuteTimerArmsForTheNextMinuteBoundary) {
    FClock.Set(At(10, 0, 30));
    Alarms.Start();
    EXPECT_TRUE(Alarms.Timer1().Active());
    EXPECT_EQ(Alarms.Timer1().LastDelay(), 30000);
    EXPECT_FALSE(Alarms.Timer2().Enabled());
}

// Started within the call's minute: the call sounds at its second when
// that is still ahead; a reminder or a to-do alarm of the start's minute is
// not raised again (it was, before the restart).
TEST_F(AlarmsTest, AStartWithinTheCallsMinuteStillSoundsTheCall) {
    // 12:05:25 falls in the call's minute with second 40 still ahead, so Start arms the second
    // timer, while the 12:05 to-do row gets no window.
    S.Rows = {{QStringLiteral("12:05"), QStringLiteral("12:05"), QString(), QStringLiteral("x"), false, QString()}};
    FClock.Set(At(12, 5, 25));
    Alarms.Start();
    EXPECT_TRUE(Alarms.Timer2().Enabled());
    EXPECT_TRUE(Alarms.ToDoWindows().empty());
    Second(12, 5, 39);
    EXPECT_FALSE(Pray.isVisible());
    Second(12, 5, 40);
    ASSERT_TRUE(Pray.isVisible());
    EXPECT_TRUE(Pray.AzanState);
    EXPECT_EQ(Audio.Log().count(QStringLiteral("play")), 1);
    EXPECT_EQ(S.NextCalls, 1);
    EXPECT_FALSE(Alarms.Timer2().Enabled());
}

TEST_F(AlarmsTest, AStartAfterTheCallsSecondOrOutsideItsMinuteArmsNothing) {
    // The starts are just after the call's second, in the minutes before and after the call, in
    // the reminder's minute, and in the call's minute with the call switched off. A fresh TAlarms
    // for each start must leave the second timer off, show no window and give no beep.
    const struct {
        int H, M, S;
        bool Azan;
    } starts[] = {{12, 5, 41, true}, {12, 4, 59, true}, {12, 6, 0, true}, {11, 55, 10, true}, {12, 5, 25, false}};
    for (const auto& start : starts) {
        S.Settings.Azan = start.Azan;
        FClock.Set(At(start.H, start.M, start.S));
        TAlarms alarms{S, [this]() -> TfPray* { return &Pray; }};
        alarms.Start();
        EXPECT_FALSE(alarms.Timer2().Enabled()) << start.H << ":" << start.M << ":" << start.S;
        EXPECT_FALSE(Pray.isVisible()) << "a reminder is not raised at start";
    }
    EXPECT_EQ(FMessages.Beeps(), 0);
}

// SameMinute compares only hours and minutes and reads hour 24 as 0. CallStillAhead holds only
// when the current time is strictly before the call: an equal time is not ahead, nor is a later
// minute. Leads of 0, 10 and 59 pass, while -1, 60 and 1440 fail.
TEST(AlarmTimes, MinutesAndSeconds) {
    EXPECT_TRUE(SameMinute(QStringLiteral("24:05"), QStringLiteral("00:05")));
    EXPECT_TRUE(SameMinute(QStringLiteral("12:05:40"), QStringLiteral("12:05")));
    EXPECT_FALSE(SameMinute(QStringLiteral("12:05"), QStringLiteral("12:06")));
    EXPECT_TRUE(CallStillAhead(QStringLiteral("12:05:01"), QStringLiteral("12:05:40")));
    EXPECT_FALSE(CallStillAhead(QStringLiteral("12:05:40"), QStringLiteral("12:05:40")));
    EXPECT_FALSE(CallStillAhead(QStringLiteral("12:06:01"), QStringLiteral("12:05:40")));
    for (int lead : {-1, 60, 1440}) EXPECT_FALSE(ReminderLeadAccepted(lead)) << lead;
    for (int lead : {0, 10, 59}) EXPECT_TRUE(ReminderLeadAccepted(lead)) << lead;
}

}  // namespace
