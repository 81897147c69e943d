// The player window as the user meets it: the file's name, the transport
// controls (laid out in time's direction), the notice when the desktop has
// no sound device, and the window centred over the window it was opened
// from.
#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMediaDevices>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/content/ContentTexts.h"
#include "app/content/uPlayer.h"
#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/base/VideoPlayer.h"
#include "tests/platform/ui/base/EventLoopSupport.h"

namespace {

// About a second of silent MPEG-1 layer III frames.
QByteArray PlayerWindowMp3() {
    QByteArray frame("\xFF\xFB\x90\x00", 4);
    frame.append(QByteArray(417 - 4, '\0'));
    return frame.repeated(40);
}

class PlayerWindow : public ::testing::Test {
protected:
    PlayerWindow() {
        File = Dir.filePath(QStringLiteral("welcome.mp3"));
        QFile f(File);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(PlayerWindowMp3());
    }
    ~PlayerWindow() override { Player.close(); }
    ui::TFakeMessages Messages;
    ui::ScopedMessages ScopedMessages{Messages};
    QTemporaryDir Dir;
    QString File;
    app::TfPlayer Player;
};

TEST_F(PlayerWindow, ShowsTheFilesNameAndTheTransportControls) {
    Player.PlayFile(File);
    EXPECT_EQ(Player.FileNameLabel->text(), QChar(0x2068) + QStringLiteral("welcome.mp3") + QChar(0x2069));
    ui::TVideoPlayer& media = *Player.MediaPlayer;
    for (QWidget* control : std::initializer_list<QWidget*>{media.PlayPauseButton(), media.StopButton(),
                                                           media.PositionSlider(), media.VolumeSlider(),
                                                           media.TimeLabel()}) {
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->isVisibleTo(&Player));
    }
    EXPECT_EQ(media.Controls()->layoutDirection(), Qt::LeftToRight) << "playback runs in time's direction";
    EXPECT_EQ(Player.layoutDirection(), Qt::RightToLeft);

    // Play, pause, play, stop: the state and the position follow.
    ASSERT_TRUE(ui_test::RunUntil([&] { return media.Playing() || media.Loaded(); }, 10000));
    ASSERT_TRUE(ui_test::RunUntil([&] { return media.Length() > 0; }, 10000));
    EXPECT_GT(media.PositionSlider()->maximum(), 0) << "the slider spans the file's length";
    if (media.Playing()) media.PlayPauseButton()->click();
    EXPECT_FALSE(media.Playing());
    media.PlayPauseButton()->click();
    EXPECT_TRUE(ui_test::RunUntil([&] { return media.Playing(); }, 10000));
    media.StopButton()->click();
    EXPECT_FALSE(media.Playing());
    EXPECT_EQ(media.PositionSlider()->value(), 0);
    media.VolumeSlider()->setValue(30);
    EXPECT_TRUE(Messages.ShownBoxes().empty()) << Messages.ShownBoxes()[0].Text.toStdString();
}

TEST_F(PlayerWindow, SaysSoInTheWindowWhenThereIsNoSoundDevice) {
    EXPECT_FALSE(Player.NoSoundLabel->isVisibleTo(&Player)) << "nothing to say before a play";
    EXPECT_EQ(Player.NoSoundLabel->text(), QStringLiteral("دستگاه پخش صدا پیدا نشد"));
    // The notice follows what the player reports, at each play and when a
    // device goes away.
    Player.MediaPlayer->OnSoundDevice(false);
    EXPECT_TRUE(Player.NoSoundLabel->isVisibleTo(&Player));
    Player.MediaPlayer->OnSoundDevice(true);
    EXPECT_FALSE(Player.NoSoundLabel->isVisibleTo(&Player));
    // A real play on this desktop, which has a device or not.
    Player.PlayFile(File);
    const bool device = !QMediaDevices::defaultAudioOutput().isNull();
    EXPECT_EQ(Player.MediaPlayer->HasSoundDevice(), device);
    EXPECT_EQ(Player.NoSoundLabel->isVisibleTo(&Player), !device);
}

TEST_F(PlayerWindow, IsCentredOverItsOwnerOnItsScreen) {
    QWidget owner;
    owner.setGeometry(100, 80, 700, 500);
    owner.show();
    Player.PlayFile(File);
    Player.ShowOver(&owner);
    ASSERT_TRUE(Player.isVisible());
    EXPECT_LE((Player.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2)
        << "player at " << Player.frameGeometry().x() << "," << Player.frameGeometry().y();
    Player.close();
    // An owner partly off its screen: the window stays on the screen.
    owner.move(-500, -400);
    Player.ShowOver(&owner);
    const QRect area = owner.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(Player.frameGeometry())) << Player.frameGeometry().x() << "," << Player.frameGeometry().y();
}

}  // namespace
