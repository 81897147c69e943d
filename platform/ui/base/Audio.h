// Sound: the media player that the alarms and the occasion pages use, with
// the calls of the original desktop's player (file name, open, play, stop,
// close), over a replaceable back-end.
//
// The real back-end plays mp3 and wav through Qt Multimedia; tests install
// a fake factory (FakeAudio.h) and read what would have been played. A file
// that is missing or unreadable raises at Open, as the original player did;
// a file that turns out not to be sound is reported in the error box when
// the decoder finds out, without stopping whatever handler opened it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QString>

namespace ui {

class TAudioBackend {
public:
    virtual ~TAudioBackend() = default;
    virtual void Open(const QString& fileName) = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual void Close() = 0;
    // Milliseconds; 0 until the decoder knows.
    virtual int64_t Length() const = 0;
};

// The setting that replaces the sound with a log file of the players' calls
// (the end-to-end runs count the program's sounds with it).
inline constexpr char kAudioLogVariable[] = "KOVENAL_AUDIO_LOG";

using TAudioFactory = std::function<std::unique_ptr<TAudioBackend>()>;

class ScopedAudioFactory {
public:
    explicit ScopedAudioFactory(TAudioFactory factory);
    ~ScopedAudioFactory();
    ScopedAudioFactory(const ScopedAudioFactory&) = delete;
    ScopedAudioFactory& operator=(const ScopedAudioFactory&) = delete;

private:
    TAudioFactory FPrevious;
};

// The back-end on Qt Multimedia.
std::unique_ptr<TAudioBackend> NewQtAudioBackend();

class TMediaPlayer {
public:
    TMediaPlayer();
    ~TMediaPlayer();
    TMediaPlayer(const TMediaPlayer&) = delete;
    TMediaPlayer& operator=(const TMediaPlayer&) = delete;

    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& name) { FFileName = name; }

    // Raises rtl::Exception when FileName names no readable file.
    void Open();
    // Raises when the player is not open.
    void Play();
    // Stopping or closing a player that is not open does nothing.
    void Stop();
    void Close();
    bool IsOpen() const { return FOpen; }
    int64_t Length() const { return FBackend->Length(); }

private:
    QString FFileName;
    std::unique_ptr<TAudioBackend> FBackend;
    bool FOpen = false;
};

}  // namespace ui
