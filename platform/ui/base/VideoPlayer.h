// The media window's player: a video surface with its sound, playing the
// file named by its address (the original window embedded a media-player
// control with an address and a play command).
#pragma once

#include <cstdint>
#include <memory>

#include <QWidget>

class QMediaPlayer;
class QVideoWidget;

namespace ui {

class TSoundOutput;

class TVideoPlayer final : public QWidget {
public:
    explicit TVideoPlayer(QWidget* parent = nullptr);
    ~TVideoPlayer() override;

    // The media file's path; takes effect at once.
    void SetURL(const QString& url);
    QString URL() const { return FURL; }
    void Play();
    void Stop();
    // Releases the file and the sound device.
    void Close();
    int64_t Length() const;
    bool Loaded() const;

private:
    QMediaPlayer& Player();

    QString FURL;
    // Made at the first use (children of this widget).
    QMediaPlayer* FPlayer = nullptr;
    QVideoWidget* FVideo = nullptr;
    // The player's sound device while there is one (SoundOutput.h); goes
    // before the children, the player among them.
    std::unique_ptr<TSoundOutput> FSound;
};

}  // namespace ui
