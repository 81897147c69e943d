#include "platform/ui/base/ProgramMessages.h"

#include <cstdio>
#include <cstring>

#include <QString>

extern "C" {
#include <libavutil/log.h>
}

namespace ui {

namespace {

// The handler the program's filter passes messages on to (none: the
// toolkit's default, standard error). One program, one filter: the
// constructor asserts it.
QtMessageHandler gPassOn = nullptr;
bool gInstalled = false;
bool gEverything = false;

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
    FPreviousDecoderLevel = av_log_get_level();
    if (!gEverything) av_log_set_level(AV_LOG_QUIET);
}

TProgramMessages::~TProgramMessages() {
    av_log_set_level(FPreviousDecoderLevel);
    qInstallMessageHandler(FPrevious);
    gPassOn = nullptr;
    gInstalled = false;
}

}  // namespace ui
