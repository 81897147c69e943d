#include "platform/ui/base/ProgramMessages.h"

#include <cstdio>
#include <cstring>

#include <QString>

#include <dlfcn.h>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/version.h>
}

namespace ui {

namespace {

// The handler the program's filter passes messages on to (none: the
// toolkit's default, standard error). One program, one filter: the
// constructor asserts it.
QtMessageHandler gPassOn = nullptr;
bool gInstalled = false;
bool gEverything = false;

// The media decoder's library, found once the media back-end has loaded
// it (never loaded for this: it and its own libraries would cost every
// start of the program that plays nothing); null before.
struct TDecoderLog {
    decltype(&av_log_get_level) Get = nullptr;
    decltype(&av_log_set_level) Set = nullptr;
    int Previous = 0;
};
TDecoderLog gDecoder;

constexpr char kDecoderLibrary[] = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);

void Filter(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
    if (!gEverything && !IsProgramMessage(Type, Context.category)) return;
    if (gPassOn) {
        gPassOn(Type, Context, Text);
        return;
    }
    std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(Type, Context, Text)));
    std::fflush(stderr);
}

}  // namespace

bool IsProgramMessage(QtMsgType Type, const char* Category) {
    if (Type == QtCriticalMsg || Type == QtFatalMsg) return true;
    return Category != nullptr && std::strncmp(Category, "kovenal.", 8) == 0;
}

TProgramMessages::TProgramMessages() {
    Q_ASSERT_X(!gInstalled, "TProgramMessages", "the program's message filter is installed twice");
    gInstalled = true;
    gEverything = !qEnvironmentVariableIsEmpty("QT_LOGGING_RULES");
    FPrevious = qInstallMessageHandler(Filter);
    gPassOn = FPrevious;
}

TProgramMessages::~TProgramMessages() {
    if (gDecoder.Set) gDecoder.Set(gDecoder.Previous);
    gDecoder = {};
    qInstallMessageHandler(FPrevious);
    gPassOn = nullptr;
    gInstalled = false;
}

void QuietMediaDecoder() {
    if (!gInstalled || gEverything || gDecoder.Set) return;
    void* library = dlopen(kDecoderLibrary, RTLD_LAZY | RTLD_NOLOAD);
    if (!library) return;
    gDecoder.Get = reinterpret_cast<decltype(&av_log_get_level)>(dlsym(library, "av_log_get_level"));
    gDecoder.Set = reinterpret_cast<decltype(&av_log_set_level)>(dlsym(library, "av_log_set_level"));
    // The library stays loaded by the back-end; this handle only counts.
    dlclose(library);
    if (!gDecoder.Get || !gDecoder.Set) {
        gDecoder = {};
        return;
    }
    gDecoder.Previous = gDecoder.Get();
    gDecoder.Set(AV_LOG_QUIET);
}

}  // namespace ui
