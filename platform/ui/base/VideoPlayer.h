// The media window's player: a video surface with its sound and the
// player's transport controls, playing the file named by its address (the
// original window embedded a media-player control with an address, a play
// command and the control's own buttons).
//
// Under the surface a row of controls: play and pause in one button, stop,
// the position (a slider the user can drag, with the time played and the
// length) and the volume. Playback runs in time's direction whatever the
// language, so the row is laid out left to right in a right-to-left
// window too, as media controls are. A sound file has no picture: the
// surface is hidden for it and the controls stay.
//
// Without a sound device (SoundOutput.h) a video still shows, silent, and
// a sound file plays nothing; OnSoundDevice tells the owner at each play
// and when the device goes away, so that the window can say so.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QWidget>

class QLabel;
class QMediaPlayer;
class QSlider;
class QToolButton;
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
    void Pause();
    void Stop();
    // Releases the file and the sound device.
    void Close();
    int64_t Length() const;
    bool Loaded() const;
    bool Playing() const;
    // Whether the last play found a sound device (true before any play).
    bool HasSoundDevice() const { return FHasSound; }

    // Told whether there is a sound device, at each play and when it goes.
    std::function<void(bool HasDevice)> OnSoundDevice;

    // The controls, for the window's tests.
    QToolButton* PlayPauseButton() const { return FPlayPause; }
    QToolButton* StopButton() const { return FStop; }
    QSlider* PositionSlider() const { return FPosition; }
    QSlider* VolumeSlider() const { return FVolume; }
    QLabel* TimeLabel() const { return FTime; }
    QWidget* Controls() const { return FControls; }

private:
    QMediaPlayer& Player();
    void ShowState();
    void ShowPosition(int64_t position);
    void SoundDevice(bool present);

    QString FURL;
    bool FHasSound = true;
    // The controls (children of this widget).
    QWidget* FControls = nullptr;
    QToolButton* FPlayPause = nullptr;
    QToolButton* FStop = nullptr;
    QSlider* FPosition = nullptr;
    QLabel* FTime = nullptr;
    QSlider* FVolume = nullptr;
    // Made at the first use (children of this widget).
    QMediaPlayer* FPlayer = nullptr;
    QVideoWidget* FVideo = nullptr;
    // The player's sound device while there is one (SoundOutput.h); goes
    // before the children, the player among them.
    std::unique_ptr<TSoundOutput> FSound;
};

}  // namespace ui
