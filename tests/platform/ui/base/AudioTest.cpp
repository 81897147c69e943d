/*
 * Drives TMediaPlayer and TVideoPlayer against TFakeAudio, which logs the calls that reach the
 * back-end, and against Qt Multimedia itself with WAV and MP3 files built in memory. Playback is
 * asynchronous, so tests pump the event loop with RunUntil until a condition holds. Errors found
 * later show up as message boxes caught by TFakeMessages, and the no-sound test reads the
 * toolkit's log through a message handler.
 */
#include "platform/ui/base/Audio.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTemporaryDir>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/base/FakeAudio.h"
#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/base/VideoPlayer.h"
#include "tests/platform/ui/base/EventLoopSupport.h"

namespace {

using ui_test::RunUntil;

// Low byte first: 16000 in 4 bytes gives 80 3E 00 00.
void PutLE(QByteArray& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// One second of silence: 8 kHz, mono, 16-bit PCM.
QByteArray Wav() {
    const uint32_t samples = 8000;
    QByteArray b("RIFF");
    // The RIFF size counts what follows it: 36 bytes up to the samples plus 16000 sample bytes,
    // 16036 in all.
    PutLE(b, 36 + 2 * samples, 4);
    b.append("WAVEfmt ");
    // In WAVE order, the 16-byte fmt chunk holds PCM tag 1, 1 channel, 8000 samples a second,
    // 16000 bytes a second (8000 × 2), 2 bytes a frame and 16 bits a sample.
    PutLE(b, 16, 4);
    PutLE(b, 1, 2);
    PutLE(b, 1, 2);
    PutLE(b, 8000, 4);
    PutLE(b, 16000, 4);
    PutLE(b, 2, 2);
    PutLE(b, 16, 2);
    b.append("data");
    PutLE(b, 2 * samples, 4);
    b.append(QByteArray(2 * samples, '\0'));
    return b;
}

// 40 silent MPEG-1 layer III frames, 128 kbit/s at 44.1 kHz (417 bytes
// each, all-zero side information): about 1.04 s.
QByteArray Mp3() {
    QByteArray frame("\xFF\xFB\x90\x00", 4);
    // The 4-byte header is padded with zeros to 417 bytes, so 40 frames make 16680 bytes.
    frame.append(QByteArray(417 - 4, '\0'));
    return frame.repeated(40);
}

QString Write(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.path() + u'/' + QString::fromUtf8(name);
    // Parent folders are made so names with a folder in them can be written. A failed open is
    // flagged, but the path is still returned.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

TEST(Audio, ThePlayerCallsReachTheBackendInOrder) {
    ui::TFakeAudio fake;
    QTemporaryDir dir;
    const QString file = Write(dir, "01.mp3", Mp3());
    ui::TMediaPlayer player;
    player.Stop();  // not open: nothing to stop, no error
    EXPECT_THROW(player.Play(), rtl::Exception);
    player.SetFileName(file);
    player.Open();
    player.Play();
    player.Stop();
    player.Close();
    player.Close();
    // Only calls made while open reach the back-end: the early Stop, the refused Play and the
    // second Close leave no entry.
    EXPECT_EQ(fake.Log(), QStringList({QStringLiteral("open ") + file, QStringLiteral("play"), QStringLiteral("stop"),
                                       QStringLiteral("close")}));
}

TEST(Audio, AMissingFileRaisesAtOpen) {
    ui::TFakeAudio fake;
    ui::TMediaPlayer player;
    // The open fails before the back-end is asked, so the log stays empty.
    player.SetFileName(QStringLiteral("/nonexistent/Files/Azan/01.mp3"));
    try {
        player.Open();
        ADD_FAILURE() << "opened";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Cannot open the media file '/nonexistent/Files/Azan/01.mp3'");
    }
    EXPECT_FALSE(player.IsOpen());
    EXPECT_TRUE(fake.Log().isEmpty());
}

// The user's own sound files and the reciters' folders have Persian names.
TEST(Audio, QtMultimediaDecodesMp3AndWavWhateverTheirNames) {
    ui::TFakeMessages messages;
    ui::ScopedMessages scoped(messages);
    QTemporaryDir dir;
    struct Case {
        const char* Name;
        QByteArray Bytes;
        int64_t Ms;
    };
    // The names carry Persian letters, a subfolder and the URL-special %, # and ?. Expected
    // lengths are 1000 ms for WAV and 1045 for MP3, within 60 ms.
    for (const Case& c : {Case{"call.wav", Wav(), 1000}, Case{"call.mp3", Mp3(), 1045},
                          Case{"اذان ظهر.mp3", Mp3(), 1045}, Case{"گوینده ۳/ندا.wav", Wav(), 1000},
                          Case{"100% #1?.mp3", Mp3(), 1045}}) {
        SCOPED_TRACE(c.Name);
        ui::TMediaPlayer player;
        player.SetFileName(Write(dir, c.Name, c.Bytes));
        player.Open();
        player.Play();
        ASSERT_TRUE(RunUntil([&] { return player.Length() > 0; }, 60000)) << "the media back-end did not load it";
        EXPECT_NEAR(static_cast<double>(player.Length()), static_cast<double>(c.Ms), 60.0);
        player.Close();
    }
    // The streamed text is evaluated only on failure, so [0] is read only when a box was shown.
    EXPECT_TRUE(messages.ShownBoxes().empty()) << messages.ShownBoxes()[0].Text.toStdString();
}

TEST(Audio, AFileThatIsNoSoundIsReportedWhenTheDecoderFindsOut) {
    ui::TFakeMessages messages;
    ui::ScopedMessages scoped(messages);
    QTemporaryDir dir;
    ui::TMediaPlayer player;
    player.SetFileName(Write(dir, "broken.mp3", QByteArray("this is no sound at all\n").repeated(20)));
    // The failure comes later, as an Error box quoting the file.
    player.Open();  // the file exists and is readable
    player.Play();
    ASSERT_TRUE(RunUntil([&] { return !messages.ShownBoxes().empty(); }, 60000));
    EXPECT_EQ(messages.ShownBoxes()[0].Kind, ui::TMsgKind::Error);
    EXPECT_TRUE(messages.ShownBoxes()[0].Text.startsWith(QStringLiteral("Cannot play the media file '")));
}

// The test environment has no sound server: the toolkit's back-end would
// crash in its audio thread rendering into the null device. Nothing is
// heard, nothing crashes, the log says why, and the video player still
// plays (silent).
TEST(Audio, WithNoSoundDeviceAPlayPlaysNothingAndSaysSoInTheLog) {
    ASSERT_TRUE(QMediaDevices::defaultAudioOutput().isNull()) << "the test's environment has a sound device";
    // This is static because QtMessageHandler is a plain function pointer and the lambda cannot
    // capture. It is cleared because a static outlives one run.
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        lines.append(text);
    });
    QTemporaryDir dir;
    // Five copies last about 5.2 s, longer than the 1.5 s wait below.
    const QString mp3 = Write(dir, "call.mp3", Mp3().repeated(5));
    ui::TMediaPlayer player;
    player.SetFileName(mp3);
    player.Open();
    player.Play();
    ui::TVideoPlayer video;
    const QString wav = Write(dir, "1.wav", Wav());
    video.SetURL(wav);
    video.Play();
    RunUntil([] { return false; }, 1500);  // as long as the audio thread would need to crash
    // The previous handler is restored before the checks, so later output goes where it went
    // before.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(lines.contains(QStringLiteral("no sound output device: ") + mp3 + QStringLiteral(" is not played"))) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("no sound output device: ") + wav + QStringLiteral(" is not played"))) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(video.Loaded());
    player.Close();
    video.Close();
}

TEST(Audio, TheVideoPlayerLoadsTheFileItsAddressNames) {
    ui::TFakeMessages messages;
    ui::ScopedMessages scoped(messages);
    QTemporaryDir dir;
    ui::TVideoPlayer video;
    // Nothing of the media back-end before a file is named (the program's
    // start would load its codec libraries for nothing).
    video.Stop();
    video.Close();
    // No QMediaPlayer child exists until a URL is set, and Stop and Close with nothing loaded
    // raise nothing.
    EXPECT_TRUE(video.findChildren<QMediaPlayer*>().isEmpty());
    EXPECT_FALSE(video.Loaded());
    EXPECT_EQ(video.Length(), 0);
    for (const char* name : {"1.wav", "پیام خوشامد/خوشامد.wav"}) {
        SCOPED_TRACE(name);
        video.SetURL(Write(dir, name, Wav()));
        video.Play();
        // Length is awaited as well as Loaded before it is compared with the one-second WAV.
        ASSERT_TRUE(RunUntil([&] { return video.Loaded() && video.Length() > 0; }, 60000));
        EXPECT_NEAR(static_cast<double>(video.Length()), 1000.0, 60.0);
        video.Close();
        // Close unloads, so the next name starts from an empty player.
        EXPECT_FALSE(video.Loaded());
    }
}

}  // namespace
