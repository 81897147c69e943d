#include "platform/ui/base/VideoPlayer.h"

#include <QMediaPlayer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "platform/ui/base/Messages.h"
#include "platform/ui/base/SoundOutput.h"

namespace ui {

TVideoPlayer::TVideoPlayer(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

TVideoPlayer::~TVideoPlayer() {
    if (FPlayer) FPlayer->stop();
}

// The player and its surface are made when a file is first named (its
// sound output with each play, when there is a device): making them loads the media back-end with its codec
// libraries, which would cost the program's start a good part of a second
// for a window that is rarely opened.
QMediaPlayer& TVideoPlayer::Player() {
    if (FPlayer) return *FPlayer;
    FPlayer = new QMediaPlayer(this);
    FSound = std::make_unique<TSoundOutput>(*FPlayer);
    FVideo = new QVideoWidget(this);
    layout()->addWidget(FVideo);
    FPlayer->setVideoOutput(FVideo);
    QObject::connect(FPlayer, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
        if (error == QMediaPlayer::NoError) return;
        qCWarning(lcSound, "cannot play %s: %s", qUtf8Printable(FURL), qUtf8Printable(text));
        Messages().Error(QStringLiteral("Cannot play the media file '%1': %2").arg(FURL, text));
    });
    return *FPlayer;
}

void TVideoPlayer::SetURL(const QString& url) {
    FURL = url;
    if (url.isEmpty()) {
        if (FPlayer) FPlayer->setSource(QUrl());
        return;
    }
    Player().setSource(QUrl::fromLocalFile(url));
}

// Without a sound device a video still shows, silent.
void TVideoPlayer::Play() {
    Player();
    FSound->Attach(FURL);
    FPlayer->play();
}

void TVideoPlayer::Stop() {
    if (FPlayer) FPlayer->stop();
}

void TVideoPlayer::Close() {
    if (!FPlayer) return;
    FPlayer->stop();
    FPlayer->setSource(QUrl());
}

int64_t TVideoPlayer::Length() const { return FPlayer ? FPlayer->duration() : 0; }

bool TVideoPlayer::Loaded() const {
    if (!FPlayer) return false;
    const auto s = FPlayer->mediaStatus();
    return s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia || s == QMediaPlayer::BufferingMedia ||
           s == QMediaPlayer::EndOfMedia;
}

}  // namespace ui
