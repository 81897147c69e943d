// The sound device of a media player, attached only while one exists.
//
// The toolkit's media back-end renders a player's sound on a thread of its
// own, into the output device the player's audio output names. With no
// device (no sound server, no card) that output names a null device, and
// the back-end's audio thread crashes the program as soon as it renders;
// a device that goes away while a player plays leaves the same null device
// behind. So a player gets its audio output only at play time and only
// when the desktop has a default output device, and loses it (stopped
// first) when the device goes away; otherwise it plays nothing, and says
// so in the log. A player without an output never starts the audio thread.
//
// Sound problems never stop the program: they are written to the log
// (category "kovenal.sound", standard error), and a file the decoder
// cannot read is reported by its player too.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>

#include <QLoggingCategory>
#include <QObject>
#include <QString>

class QAudioOutput;
class QMediaDevices;
class QMediaPlayer;

namespace ui {

Q_DECLARE_LOGGING_CATEGORY(lcSound)

class TSoundOutput final : public QObject {
public:
    // Watches the desktop's devices for `player` (not owned, outlives this).
    explicit TSoundOutput(QMediaPlayer& player);
    ~TSoundOutput() override;

    // Gives the player the default output device; false, with a line in
    // the log naming `what`, when there is none.
    bool Attach(const QString& what);
    bool Attached() const { return FOutput != nullptr; }
    // The volume, 0 to 1, of the output now and of every later one.
    void SetVolume(float volume);
    // Told when the device went away during playback (the player stopped).
    std::function<void()> OnDeviceGone;

private:
    void DevicesChanged();
    void Detach();

    QMediaPlayer& FPlayer;
    std::unique_ptr<QMediaDevices> FDevices;
    std::unique_ptr<QAudioOutput> FOutput;
    QString FWhat;
    float FVolume = 1.0f;
};

}  // namespace ui
