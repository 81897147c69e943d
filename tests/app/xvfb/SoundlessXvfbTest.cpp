// Sound on a desktop with no sound server at all (the test environment
// points the sound server and the session bus nowhere): the call to
// prayer, a to-do alarm with its sound and the media page's items go
// through the real media back-end; nothing is heard, each says so in the
// log, the windows show as always, and the program goes on.
#include <gtest/gtest.h>

#include <utility>

#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QAudioDevice>
#include <QTemporaryDir>

#include "app/alarms/Alarms.h"
#include "app/alarms/uPray.h"
#include "app/alarms/uTodoView.h"
#include "app/content/uPlayer.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/base/Paths.h"
#include "tests/platform/ui/xvfb/XvfbSupport.h"

namespace {

using namespace app;

class ScriptedServices final : public TAlarmServices {
public:
    TTodayState State;
    TAlarmSettings Settings;
    std::vector<TToDoAlarm> Rows;
    TTodayState& Today() override { return State; }
    TAlarmSettings AlarmSettings() override { return Settings; }
    std::vector<TToDoAlarm> ToDoAlarms() override { return Rows; }
    void NextCall() override { State.AzanTime = QStringLiteral("17:58:12"); }
    bool CheckNewDay() override { return false; }
};

// The log lines of the run, as the program writes them to standard error.
QStringList& LogLines() {
    static QStringList lines;
    return lines;
}
QtMessageHandler gPrevious = nullptr;
void Record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    LogLines().append(text);
    if (gPrevious) gPrevious(type, context, text);
}
int LinesWith(const QString& part) {
    int n = 0;
    for (const QString& line : LogLines()) n += line.contains(part);
    return n;
}

// 40 silent MPEG-1 layer III frames (about a second), and a second of
// silent PCM.
QByteArray Mp3() {
    QByteArray frame("\xFF\xFB\x90\x00", 4);
    frame.append(QByteArray(417 - 4, '\0'));
    return frame.repeated(40);
}
QByteArray Wav() {
    auto le = [](QByteArray& b, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.append(char((v >> (8 * i)) & 0xFF));
    };
    QByteArray b("RIFF");
    le(b, 36 + 16000, 4);
    b.append("WAVEfmt ");
    for (auto [v, n] : {std::pair{16u, 4}, {1u, 2}, {1u, 2}, {8000u, 4}, {16000u, 4}, {2u, 2}, {16u, 2}}) le(b, v, n);
    b.append("data");
    le(b, 16000, 4);
    b.append(QByteArray(16000, '\0'));
    return b;
}

class Soundless : public ::testing::Test {
protected:
    Soundless() : FClock(At(12, 5, 0)), FScopedClock(FClock), FScopedMessages(FMessages) {
        qputenv(ui::kProgramFolderVariable, FHome.path().toUtf8());
        CallFile = Write("call.mp3", Mp3());
        S.State.CityName = QStringLiteral("تهران");
        S.State.AzanTime = QStringLiteral("12:05:40");
        S.State.AzanType = 2;
        S.State.AzanToDo = QStringLiteral("11:55");
        S.Settings = {true, true, true, 10, CallFile};
        gPrevious = qInstallMessageHandler(Record);
        LogLines().clear();
    }
    ~Soundless() override {
        qInstallMessageHandler(gPrevious);
        qunsetenv(ui::kProgramFolderVariable);
    }
    static rtl::TDateTime At(int h, int m, int s) {
        return rtl::EncodeDate(2023, 3, 25) + rtl::EncodeTime(uint16_t(h), uint16_t(m), uint16_t(s), 0);
    }
    QString Write(const char* name, const QByteArray& bytes) {
        const QString path = FHome.filePath(QString::fromUtf8(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Lets the media back-end run a while, as it would while the sound plays.
    static void Play() { xvfb::RunUntil([] { return false; }, 1500); }

    QTemporaryDir FHome;
    QString CallFile;
    rtl::FixedClock FClock;
    rtl::ScopedClock FScopedClock;
    ui::TFakeMessages FMessages;
    ui::ScopedMessages FScopedMessages;
    ScriptedServices S;
    TfPray Pray;
    TAlarms Alarms{S, [this]() -> TfPray* { return &Pray; }};
};

TEST_F(Soundless, TheCallAToDoAlarmAndTheMediaItemsPlayNothingAndTheProgramGoesOn) {
    ASSERT_TRUE(QMediaDevices::defaultAudioOutput().isNull()) << "the test's desktop has a sound device";

    // The call to prayer at its second, with its sound.
    Alarms.Timer1Timer();
    FClock.Set(At(12, 5, 40));
    Alarms.Timer2Timer();
    ASSERT_TRUE(xvfb::ShowAndWait(Pray));
    EXPECT_TRUE(Pray.AzanState);
    Play();
    EXPECT_EQ(LinesWith(QStringLiteral("no sound output device: ") + CallFile), 1);
    Pray.close();

    // A to-do alarm with its sound, in the next minute.
    S.Rows = {{QStringLiteral("12:06"), QStringLiteral("1402/01/05"), QStringLiteral("12:06"), QStringLiteral("جلسه"),
               true, Write("todo.wav", Wav())}};
    FClock.Set(At(12, 6, 0));
    Alarms.Timer1Timer();
    ASSERT_EQ(Alarms.ToDoWindows().size(), 1u);
    EXPECT_TRUE(xvfb::ShowAndWait(*Alarms.ToDoWindows()[0]));
    Play();
    EXPECT_EQ(LinesWith(QStringLiteral("no sound output device: ") + S.Rows[0].PlayFile), 1);

    // The media page's items in the player window: a sound, another, and a
    // file that is no sound at all (its error box as always). The window
    // itself stays hidden: shown on Xvfb, its video surface leaves the
    // toolkit's drawing buffers behind at exit, which the leak checker
    // would report; the sound goes the same way either way.
    TfPlayer player;
    for (const auto& [name, bytes] : {std::pair{"1.mp3", Mp3()}, std::pair{"2.wav", Wav()},
                                      std::pair{"3.mp3", QByteArray("this is no sound\n").repeated(30)}}) {
        const QString file = Write(name, bytes);
        player.PlayFile(file);
        Play();
        EXPECT_EQ(LinesWith(QStringLiteral("no sound output device: ") + file), 1) << name;
    }
    EXPECT_TRUE(xvfb::RunUntil([&] { return !FMessages.ShownBoxes().empty(); }, 10000))
        << "the file that is no sound was not reported";
    EXPECT_GE(LinesWith(QStringLiteral("cannot play ")), 1);
    player.close();
    Alarms.ToDoWindows()[0]->close();
    Play();
    EXPECT_EQ(Alarms.ToDoWindows().size(), 1u) << "still running";
}

}  // namespace
