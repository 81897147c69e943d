/*
 * Keeps a player's QAudioOutput tied to the desktop's default output device. Attach creates or
 * retargets the output before play; the QMediaDevices watcher retargets or removes it when the
 * device list changes; Detach removes it, player first. FVolume outlives each output, so a new
 * output starts at the last volume set.
 */
#include "platform/ui/base/SoundOutput.h"

#include <algorithm>

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>

namespace ui {

Q_LOGGING_CATEGORY(lcSound, "kovenal.sound")

TSoundOutput::TSoundOutput(QMediaPlayer& player) : FPlayer(player), FDevices(std::make_unique<QMediaDevices>()) {
    connect(FDevices.get(), &QMediaDevices::audioOutputsChanged, this, [this] { DevicesChanged(); });
}

TSoundOutput::~TSoundOutput() { Detach(); }

bool TSoundOutput::Attach(const QString& what) {
    FWhat = what;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        // Any earlier output is removed as well, so the player is never left holding a device that
        // is gone.
        Detach();
        qCWarning(lcSound, "no sound output device: %s is not played", qUtf8Printable(what));
        return false;
    }
    if (!FOutput) {
        FOutput = std::make_unique<QAudioOutput>(device);
        FOutput->setVolume(FVolume);
        FPlayer.setAudioOutput(FOutput.get());
    } else if (FOutput->device() != device) {
        FOutput->setDevice(device);
    }
    return true;
}

void TSoundOutput::DevicesChanged() {
    if (!FOutput) return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!device.isNull()) {
        // Another device became the default: the sound follows it.
        if (FOutput->device() != device) FOutput->setDevice(device);
        return;
    }
    // Reached only when no default device remains.
    qCWarning(lcSound, "the sound output device went away: %s stops", qUtf8Printable(FWhat));
    FPlayer.stop();
    Detach();
    if (OnDeviceGone) OnDeviceGone();
}

void TSoundOutput::SetVolume(float volume) {
    // For example, 1.5 becomes 1 and -0.2 becomes 0.
    FVolume = std::clamp(volume, 0.0f, 1.0f);
    if (FOutput) FOutput->setVolume(FVolume);
}

// The player lets go of the output before the output goes, so the audio
// thread never renders into a destroyed one.
void TSoundOutput::Detach() {
    if (!FOutput) return;
    FPlayer.setAudioOutput(nullptr);
    FOutput.reset();
}

}  // namespace ui
