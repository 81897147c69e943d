#include "platform/ui/base/VideoPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "platform/ui/base/Messages.h"

namespace ui {

TVideoPlayer::TVideoPlayer(QWidget* parent)
    : QWidget(parent), FPlayer(new QMediaPlayer(this)), FOutput(new QAudioOutput(this)), FVideo(new QVideoWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FVideo);
    FPlayer->setAudioOutput(FOutput);
    FPlayer->setVideoOutput(FVideo);
    QObject::connect(FPlayer, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
        if (error != QMediaPlayer::NoError)
            Messages().Error(QStringLiteral("Cannot play the media file '%1': %2").arg(FURL, text));
    });
}

TVideoPlayer::~TVideoPlayer() { FPlayer->stop(); }

void TVideoPlayer::SetURL(const QString& url) {
    FURL = url;
    FPlayer->setSource(url.isEmpty() ? QUrl() : QUrl::fromLocalFile(url));
}

void TVideoPlayer::Play() { FPlayer->play(); }
void TVideoPlayer::Stop() { FPlayer->stop(); }

void TVideoPlayer::Close() {
    FPlayer->stop();
    FPlayer->setSource(QUrl());
}

int64_t TVideoPlayer::Length() const { return FPlayer->duration(); }

bool TVideoPlayer::Loaded() const {
    const auto s = FPlayer->mediaStatus();
    return s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia || s == QMediaPlayer::BufferingMedia ||
           s == QMediaPlayer::EndOfMedia;
}

}  // namespace ui
