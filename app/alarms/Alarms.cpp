#include "app/alarms/Alarms.h"

#include <exception>

#include <QFileInfo>

#include "app/alarms/AlarmTimes.h"
#include "app/alarms/uPray.h"
#include "app/alarms/uTodoView.h"
#include "calendar/DateTexts.h"
#include "platform/ui/base/Barrier.h"
#include "platform/ui/base/Messages.h"
#include "platform/ui/base/Paths.h"

namespace app {

namespace {
QString Clock(bool Seconds) { return QString::fromStdString(cal::GetTime(Seconds)); }
}  // namespace

TAlarms::TAlarms(TAlarmServices& Services, std::function<TfPray*()> Pray)
    : LServices(Services), FPray(std::move(Pray)) {
    FTimer1.OnMinute = [this] { Timer1Timer(); };
    FTimer2.SetEnabled(false);
    FTimer2.SetInterval(1000);
    FTimer2.OnTimer = [this] { Timer2Timer(); };
}

TAlarms::~TAlarms() = default;

void TAlarms::Start() {
    FTimer1.Start();
    // The minute tick that arms a call has passed when the program starts
    // within the call's minute: with the call's second still ahead the
    // second timer starts now. Reminders and to-do alarms keep to minute
    // starts, so a restart within their minute does not raise them again.
    const TTodayState& today = LServices.Today();
    if (LServices.AlarmSettings().Azan && SameMinute(today.AzanTime, Clock(false)) &&
        CallStillAhead(Clock(true), today.AzanTime))
        FTimer2.SetEnabled(true);
}

QString TAlarms::CallName(int32_t AzanType) { return QStringLiteral("اذان ") + CallWord(AzanType); }

QString TAlarms::CallWord(int32_t AzanType) {
    switch (AzanType) {
    case 1: return QStringLiteral("صبح");
    case 2: return QStringLiteral("ظهر");
    case 3: return QStringLiteral("مغرب");
    default: return QString();
    }
}

void TAlarms::Timer1Timer() {
    if (LServices.CheckNewDay() && OnNewDay) OnNewDay();
    const QString now = Clock(false);
    TTodayState& today = LServices.Today();
    const TAlarmSettings settings = LServices.AlarmSettings();

    if (settings.AzanToDo && SameMinute(today.AzanToDo, now)) RaiseReminder(settings);
    if (settings.Azan && SameMinute(today.AzanTime, now)) FTimer2.SetEnabled(true);

    if (SameMinute(today.SunRiseTime, now)) today.SunPic = 1;
    if (SameMinute(today.SunSetTime, now)) today.SunPic = 0;
    if (OnSunPic) OnSunPic(today.SunPic);

    for (const TToDoAlarm& alarm : LServices.ToDoAlarms())
        if (SameMinute(alarm.WTime, now)) RaiseToDo(alarm);
}

void TAlarms::RaiseReminder(const TAlarmSettings& Settings) {
    const TTodayState& today = LServices.Today();
    // Before the start-up made the call window there is nowhere to show it.
    TfPray* window = FPray();
    if (!window) return;
    TfPray& pray = *window;
    ui::Messages().Beep();
    pray.AzanState = false;
    pray.AzanLabel->setText(QString::number(Settings.AzanToDoTime) + QStringLiteral(" دقیقه") +
                             QStringLiteral("\r\n") + QStringLiteral(" تا ") + CallName(today.AzanType));
    pray.CityLabel->setText(QStringLiteral("به افق ") + today.CityName);
    pray.Show();
}

void TAlarms::RaiseToDo(const TToDoAlarm& Alarm) {
    auto window = std::make_unique<TfTodoView>();
    TfTodoView& view = *window;
    FToDoWindows.push_back(std::move(window));
    // A reminder made without a date (as one from a timetable entry) has
    // no date line rather than an empty one.
    if (!Alarm.TDate.trimmed().isEmpty()) view.RzMemo1->appendPlainText(QStringLiteral("تاریخ: ") + Alarm.TDate);
    view.RzMemo1->appendPlainText(QStringLiteral("ساعت: ") + Alarm.TTime);
    view.RzMemo1->appendPlainText(QStringLiteral("شرح یادآور: ") + Alarm.TTitle);
    std::exception_ptr soundError;
    if (Alarm.DoPlay) {
        try {
            view.MediaPlayer1.SetFileName(Alarm.PlayFile);
            view.MediaPlayer1.Open();
            view.MediaPlayer1.Play();
        } catch (...) {
            soundError = std::current_exception();
        }
    }
    view.Show();
    if (soundError) ui::HandleException(soundError);
}

void TAlarms::Timer2Timer() {
    if (!FTimer2.Enabled()) return;
    TTodayState& today = LServices.Today();
    const QString now = Clock(true);
    if (CallStillAhead(now, today.AzanTime)) return;
    // The call waits, armed, for the start-up to make its window.
    TfPray* window = FPray();
    if (!window) return;

    const TAlarmSettings settings = LServices.AlarmSettings();
    TfPray& pray = *window;
    const QString word = CallWord(today.AzanType);
    std::exception_ptr soundError;
    if (settings.AzanPlay) {
        try {
            QString file = settings.AzanFile;
            if (file.isEmpty() || !QFileInfo(file).isFile()) file = ui::ProgramPath(QStringLiteral("Files\\Azan\\01.mp3"));
            pray.MediaPlayer1.SetFileName(file);
            pray.MediaPlayer1.Open();
            pray.MediaPlayer1.Play();
        } catch (...) {
            soundError = std::current_exception();
        }
    }
    pray.AzanState = true;
    pray.AzanLabel->setText(QStringLiteral("اذان ") + word + QStringLiteral(" به افق"));
    pray.CityLabel->setText(today.CityName);
    pray.Show();
    FTimer2.SetEnabled(false);
    // The next call may still fail to compute (a bad stored lead time); the
    // call itself has been raised by then and the timer is off.
    ui::Guarded([this] { LServices.NextCall(); });
    if (soundError) ui::HandleException(soundError);
}

}  // namespace app
