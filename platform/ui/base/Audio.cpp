#include "platform/ui/base/Audio.h"

#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/base/MediaSource.h"
#include "platform/ui/base/Messages.h"
#include "platform/ui/base/SoundOutput.h"

namespace ui {

namespace {

// The toolkit's player is made at the first Open: making it loads the media
// back-end with its codec libraries, which costs the program's start a good
// part of a second, and most windows that own a player never play. Its
// sound output comes with each Play, when there is a device
// (SoundOutput.h).
class TQtAudioBackend final : public TAudioBackend {
public:
    void Open(const QString& fileName) override {
        FFileName = fileName;
        SetMediaFile(Player(), fileName);
    }
    void Play() override {
        Player();
        if (FSound->Attach(FFileName)) FPlayer->play();
    }
    void Stop() override {
        if (FPlayer) FPlayer->stop();
    }
    void Close() override {
        if (!FPlayer) return;
        FPlayer->stop();
        SetMediaFile(*FPlayer, QString());
    }
    int64_t Length() const override { return FPlayer ? FPlayer->duration() : 0; }

private:
    QMediaPlayer& Player() {
        if (FPlayer) return *FPlayer;
        FPlayer = std::make_unique<QMediaPlayer>();
        FSound = std::make_unique<TSoundOutput>(*FPlayer);
        QObject::connect(FPlayer.get(), &QMediaPlayer::errorOccurred, [this](QMediaPlayer::Error error, const QString& text) {
            if (error == QMediaPlayer::NoError) return;
            qCWarning(lcSound, "cannot play %s: %s", qUtf8Printable(FFileName), qUtf8Printable(text));
            Messages().Error(QStringLiteral("Cannot play the media file '%1': %2").arg(FFileName, text));
        });
        return *FPlayer;
    }

    QString FFileName;
    std::unique_ptr<QMediaPlayer> FPlayer;
    // Declared after the player, it goes first and takes its output away
    // from the player before the output goes.
    std::unique_ptr<TSoundOutput> FSound;
};

// A back-end that plays nothing and appends each call to a file, one line
// each ("open <file>", "play", "stop", "close"): the end-to-end runs count
// the sounds of the real program through it.
class TLogAudioBackend final : public TAudioBackend {
public:
    explicit TLogAudioBackend(QString logFile) : FLogFile(std::move(logFile)) {}
    void Open(const QString& fileName) override { Write(QStringLiteral("open ") + fileName); }
    void Play() override { Write(QStringLiteral("play")); }
    void Stop() override { Write(QStringLiteral("stop")); }
    void Close() override { Write(QStringLiteral("close")); }
    int64_t Length() const override { return 0; }

private:
    void Write(const QString& line) {
        QFile file(FLogFile);
        if (file.open(QIODevice::Append | QIODevice::Text)) file.write((line + u'\n').toUtf8());
    }
    QString FLogFile;
};

TAudioFactory DefaultFactory() {
    const QString logFile = qEnvironmentVariable(kAudioLogVariable);
    if (logFile.isEmpty()) return NewQtAudioBackend;
    return [logFile] { return std::unique_ptr<TAudioBackend>(std::make_unique<TLogAudioBackend>(logFile)); };
}

TAudioFactory& Factory() {
    static TAudioFactory factory = DefaultFactory();
    return factory;
}

}  // namespace

std::unique_ptr<TAudioBackend> NewQtAudioBackend() { return std::make_unique<TQtAudioBackend>(); }

ScopedAudioFactory::ScopedAudioFactory(TAudioFactory factory) : FPrevious(std::move(Factory())) {
    Factory() = std::move(factory);
}
ScopedAudioFactory::~ScopedAudioFactory() { Factory() = std::move(FPrevious); }

TMediaPlayer::TMediaPlayer() : FBackend(Factory()()) {}
TMediaPlayer::~TMediaPlayer() = default;

void TMediaPlayer::Open() {
    const QFileInfo info(FFileName);
    if (FFileName.isEmpty() || !info.isFile() || !info.isReadable())
        throw rtl::Exception("Cannot open the media file '" + FFileName.toStdString() + "'");
    FBackend->Open(info.absoluteFilePath());
    FOpen = true;
}

void TMediaPlayer::Play() {
    if (!FOpen) throw rtl::Exception("The media player is not open");
    FBackend->Play();
}

void TMediaPlayer::Stop() {
    if (FOpen) FBackend->Stop();
}

void TMediaPlayer::Close() {
    if (!FOpen) return;
    FBackend->Close();
    FOpen = false;
}

}  // namespace ui
