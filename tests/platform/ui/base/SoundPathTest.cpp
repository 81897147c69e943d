// What the program writes to its terminal at its first sound, read from a
// child process that starts as the program starts and plays a file
// (tests/platform/ui/child/SoundPath.cpp), on a desktop without a sound
// server and without a runtime folder: nothing but the program's own log
// lines ("kovenal.*"), whatever the toolkit and its media back-end note.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

// 40 silent MPEG-1 layer III frames: the decoder estimates their length
// from the bit rate, and says so unless told to keep quiet.
QByteArray SilentMp3() {
    QByteArray frame("\xFF\xFB\x90\x00", 4);
    frame.append(QByteArray(417 - 4, '\0'));
    return frame.repeated(40);
}

QString RunSoundPath(const QTemporaryDir& Dir, const QString& File, const QString& LoggingRules) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_RUNTIME_DIR", "QT_LOGGING_RULES", "QT_DEBUG_PLUGINS", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    if (!LoggingRules.isEmpty()) env.insert(QStringLiteral("QT_LOGGING_RULES"), LoggingRules);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), Dir.path());
    env.insert(QStringLiteral("PULSE_SERVER"), Dir.path() + QStringLiteral("/no-sound-server"));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), Dir.path());
    env.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), Dir.path());
    // The sanitizer's closing summary is no output of the program's.
    env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("print_suppressions=0"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(VOZ_UI_SOUND_PATH), {File});
    EXPECT_TRUE(child.waitForFinished(120000));
    const QString err = QString::fromUtf8(child.readAllStandardError());
    EXPECT_EQ(child.exitCode(), 0) << err.toStdString();
    return err;
}

TEST(SoundPath, TheFirstSoundWritesOnlyTheProgramsOwnLogToTheTerminal) {
    QTemporaryDir dir;
    const QString mp3 = dir.path() + QStringLiteral("/call.mp3");
    {
        QFile f(mp3);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SilentMp3());
    }
    const QString err = RunSoundPath(dir, mp3, QString());
    const QStringList lines = err.split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith(QStringLiteral("kovenal."))) << "noise: " << line.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("kovenal.sound: no sound output device: ") + mp3 +
                               QStringLiteral(" is not played")))
        << err.toStdString();
    // A user who asks for the toolkit's notes hears the decoder's too.
    EXPECT_TRUE(RunSoundPath(dir, mp3, QStringLiteral("qt.*=true")).contains(QStringLiteral("Estimating duration")));
}

}  // namespace
