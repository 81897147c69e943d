/*
 * Builds the media window's player widget. The constructor lays out the control row under a
 * stretch and wires the buttons and sliders. The player, its video surface and its sound output
 * are made only in Player(), on the first non-empty SetURL or the first Play. Player signals then
 * drive ShowState (the play/pause icon) and ShowPosition (slider and time label). A drag on the
 * position slider seeks, and the volume slider sets the sound output's volume once it exists.
 * SoundDevice records whether the last Attach found a device, or that it went away, and passes
 * that to OnSoundDevice.
 */
#include "platform/ui/base/VideoPlayer.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "platform/ui/base/MediaSource.h"
#include "platform/ui/base/Messages.h"
#include "platform/ui/base/SoundOutput.h"

namespace ui {

namespace {

// Hours show only from one hour on: 3725000 ms gives s = 3725, "1:02:05"; 65000 ms gives "1:05".
QString PlayTime(int64_t ms) {
    const int64_t s = ms / 1000;
    return s >= 3600 ? QStringLiteral("%1:%2:%3")
                           .arg(s / 3600)
                           .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(s % 60, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QToolButton* ControlButton(QWidget* parent, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(parent);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setAutoRaise(true);
    return b;
}

}  // namespace

TVideoPlayer::TVideoPlayer(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FControls = new QWidget(this);
    // Left to right even inside a right-to-left window.
    FControls->setLayoutDirection(Qt::LeftToRight);
    auto* row = new QHBoxLayout(FControls);
    row->setContentsMargins(4, 2, 4, 2);
    FPlayPause = ControlButton(FControls, QStyle::SP_MediaPlay);
    FStop = ControlButton(FControls, QStyle::SP_MediaStop);
    FPosition = new QSlider(Qt::Horizontal, FControls);
    // An empty range until durationChanged gives the length.
    FPosition->setRange(0, 0);
    FTime = new QLabel(PlayTime(0) + QStringLiteral(" / ") + PlayTime(0), FControls);
    auto* speaker = new QLabel(FControls);
    speaker->setPixmap(style()->standardIcon(QStyle::SP_MediaVolume).pixmap(16, 16));
    FVolume = new QSlider(Qt::Horizontal, FControls);
    FVolume->setRange(0, 100);
    FVolume->setValue(100);
    FVolume->setFixedWidth(80);
    row->addWidget(FPlayPause);
    row->addWidget(FStop);
    row->addWidget(FPosition, 1);
    row->addWidget(FTime);
    row->addSpacing(8);
    row->addWidget(speaker);
    row->addWidget(FVolume);
    // The stretch keeps the row at the bottom before the video surface exists; Player() later
    // inserts the surface above it with stretch 1.
    layout->addStretch(1);
    layout->addWidget(FControls);

    connect(FPlayPause, &QToolButton::clicked, this, [this] { Playing() ? Pause() : Play(); });
    connect(FStop, &QToolButton::clicked, this, [this] { Stop(); });
    // Only the user's drag moves the playback; the player's own progress
    // moves the slider without a signal back.
    connect(FPosition, &QSlider::sliderMoved, this, [this](int ms) {
        if (FPlayer) FPlayer->setPosition(ms);
    });
    connect(FVolume, &QSlider::valueChanged, this, [this](int v) {
        // Before the player is made FSound is null; the slider keeps the value and Player()
        // applies it.
        if (FSound) FSound->SetVolume(float(v) / 100.0f);
    });
}

TVideoPlayer::~TVideoPlayer() {
    // Stops playback before the child player is deleted with this widget; FSound, a member, is
    // destroyed before the children.
    if (FPlayer) FPlayer->stop();
}

// The player and its surface are made when a file is first named (its
// sound output with each play, when there is a device): making them loads
// the media back-end with its codec libraries, which would cost the
// program's start a good part of a second for a window that is rarely
// opened.
QMediaPlayer& TVideoPlayer::Player() {
    if (FPlayer) return *FPlayer;
    FPlayer = new QMediaPlayer(this);
    FSound = std::make_unique<TSoundOutput>(*FPlayer);
    FSound->SetVolume(float(FVolume->value()) / 100.0f);
    // Losing the device reports false through SoundDevice, as a failed Attach would.
    FSound->OnDeviceGone = [this] { SoundDevice(false); };
    FVideo = new QVideoWidget(this);
    // Hidden until hasVideoChanged reports a picture, so a sound file shows only the controls.
    FVideo->hide();
    // The layout is the QVBoxLayout made in the constructor.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->insertWidget(0, FVideo, 1);
    FPlayer->setVideoOutput(FVideo);
    QObject::connect(FPlayer, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
        if (error == QMediaPlayer::NoError) return;
        qCWarning(lcSound, "cannot play %s: %s", qUtf8Printable(FURL), qUtf8Printable(text));
        Messages().Error(QStringLiteral("Cannot play the media file '%1': %2").arg(FURL, text));
    });
    connect(FPlayer, &QMediaPlayer::playbackStateChanged, this, [this] { ShowState(); });
    connect(FPlayer, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        // The slider holds int, so a duration past INT32_MAX ms (about 24.8 days) is clamped.
        FPosition->setRange(0, int(std::min<qint64>(ms, INT32_MAX)));
        // Refreshes the label, whose length part comes from Length().
        ShowPosition(FPlayer->position());
    });
    connect(FPlayer, &QMediaPlayer::positionChanged, this, [this](qint64 ms) { ShowPosition(ms); });
    connect(FPlayer, &QMediaPlayer::hasVideoChanged, this, [this](bool video) { FVideo->setVisible(video); });
    return *FPlayer;
}

void TVideoPlayer::ShowState() {
    FPlayPause->setIcon(style()->standardIcon(Playing() ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
}

void TVideoPlayer::ShowPosition(int64_t position) {
    // While the user holds the slider, the label still updates but the slider is not moved under
    // the drag.
    if (!FPosition->isSliderDown()) FPosition->setValue(int(std::min<int64_t>(position, INT32_MAX)));
    FTime->setText(PlayTime(position) + QStringLiteral(" / ") + PlayTime(Length()));
}

void TVideoPlayer::SoundDevice(bool present) {
    FHasSound = present;
    if (OnSoundDevice) OnSoundDevice(present);
}

void TVideoPlayer::SetURL(const QString& url) {
    FURL = url;
    FPosition->setValue(0);
    if (url.isEmpty()) {
        // An empty address without a player makes nothing, so the back-end stays unloaded.
        if (FPlayer) SetMediaFile(*FPlayer, QString());
        return;
    }
    SetMediaFile(Player(), url);
}

// Without a sound device a video still shows, silent.
void TVideoPlayer::Play() {
    Player();
    // Player() has made FSound by now; the device presence is reported before play starts.
    SoundDevice(FSound->Attach(FURL));
    FPlayer->play();
    ShowState();
}

void TVideoPlayer::Pause() {
    if (FPlayer) FPlayer->pause();
    ShowState();
}

void TVideoPlayer::Stop() {
    if (FPlayer) FPlayer->stop();
    // The display goes to zero at once, even without a player.
    ShowPosition(0);
    ShowState();
}

void TVideoPlayer::Close() {
    // Close before any file was named has nothing to release.
    if (!FPlayer) return;
    FPlayer->stop();
    SetMediaFile(*FPlayer, QString());
    ShowState();
}

int64_t TVideoPlayer::Length() const { return FPlayer ? FPlayer->duration() : 0; }

bool TVideoPlayer::Playing() const { return FPlayer && FPlayer->playbackState() == QMediaPlayer::PlayingState; }

bool TVideoPlayer::Loaded() const {
    if (!FPlayer) return false;
    // LoadingMedia, StalledMedia, InvalidMedia and NoMedia count as not loaded.
    const auto s = FPlayer->mediaStatus();
    return s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia || s == QMediaPlayer::BufferingMedia ||
           s == QMediaPlayer::EndOfMedia;
}

}  // namespace ui
