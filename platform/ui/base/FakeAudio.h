// A sound back-end for tests: every player made while it is installed
// writes its calls into one shared log ("open <file>", "play", "stop",
// "close"), so a test can tell what the program would have played.
#pragma once

#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/ui/base/Audio.h"

namespace ui {

class TFakeAudio {
public:
    TFakeAudio()
        : FScoped([log = FLog] { return std::unique_ptr<TAudioBackend>(std::make_unique<Backend>(log)); }) {}

    const QStringList& Log() const { return *FLog; }
    void Clear() { FLog->clear(); }

private:
    class Backend final : public TAudioBackend {
    public:
        explicit Backend(std::shared_ptr<QStringList> log) : FLog(std::move(log)) {}
        void Open(const QString& fileName) override { FLog->append(QStringLiteral("open ") + fileName); }
        void Play() override { FLog->append(QStringLiteral("play")); }
        void Stop() override { FLog->append(QStringLiteral("stop")); }
        void Close() override { FLog->append(QStringLiteral("close")); }
        int64_t Length() const override { return 0; }

    private:
        std::shared_ptr<QStringList> FLog;
    };

    std::shared_ptr<QStringList> FLog = std::make_shared<QStringList>();
    ScopedAudioFactory FScoped;
};

}  // namespace ui
