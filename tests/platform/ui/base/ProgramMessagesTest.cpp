/*
 * Tests for the log filter. IsProgramMessage lets a message reach the terminal when its category
 * is the program's own prefix followed by a dot, at any level, or when it is critical or fatal
 * from any category. TProgramMessages installs that filter for its lifetime and restores the
 * earlier handler when it goes. The filter lets everything through when QT_LOGGING_RULES is set.
 */
#include "platform/ui/base/ProgramMessages.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QStringList>

#include "tests/platform/ui/base/SavedVariable.h"

namespace {

// One category under the program's own prefix and one under a toolkit name, for the filtering test
// below.
Q_LOGGING_CATEGORY(lcProgramTest, "kovenal.test")
Q_LOGGING_CATEGORY(lcToolkitTest, "qt.multimedia.test")

TEST(ProgramMessages, OnlyTheProgramsOwnLogAndFailuresReachTheTerminal) {
    // The kovenalx case shows the prefix must end with a dot; a null category counts as not the
    // program's.
    const struct {
        QtMsgType Type;
        const char* Category;
        bool Shown;
    } cases[] = {
        {QtDebugMsg, "default", false},          {QtWarningMsg, "default", false},
        {QtInfoMsg, "qt.multimedia.ffmpeg", false}, {QtWarningMsg, "qt.qpa.xcb", false},
        {QtWarningMsg, "kovenal.sound", true},   {QtDebugMsg, "kovenal.sound", true},
        {QtWarningMsg, "kovenalx", false},       {QtCriticalMsg, "default", true},
        {QtFatalMsg, "qt.qpa.xcb", true},        {QtWarningMsg, nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::IsProgramMessage(c.Type, c.Category), c.Shown) << int(c.Type) << " " << (c.Category ? c.Category : "-");
}

// A function-local static, so Hear, a plain handler function that cannot capture, can record
// lines.
QStringList& Heard() {
    static QStringList heard;
    return heard;
}
void Hear(QtMsgType, const QMessageLogContext&, const QString& Text) { Heard() << Text; }

// The toolkit's notes of the first sound (the media back-end listing its
// codecs, a sound server that is not running) are kept off the terminal;
// the program's own line is passed on; a user who set QT_LOGGING_RULES
// hears everything.
TEST(ProgramMessages, TheToolkitsNotesAreKeptOffUnlessAskedFor) {
    uitest::SavedVariable rules("QT_LOGGING_RULES");
    // Hear becomes the handler under the filter; before is kept for the last line.
    const QtMessageHandler before = qInstallMessageHandler(Hear);
    const auto speak = [] {
        qDebug(">>>> listing codecs");
        qWarning("PulseAudioService: pa_context_connect() failed");
        qCWarning(lcToolkitTest, "probing");
        qCWarning(lcProgramTest, "no sound output device: a.mp3 is not played");
    };
    // The first pass runs with the variable unset, the second with a rule that turns all qt
    // categories on.
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        if (asked) qputenv("QT_LOGGING_RULES", "qt.*=true");
        else qunsetenv("QT_LOGGING_RULES");
        Heard().clear();
        {
            // Scoped to this block, so the filter is removed before the next pass.
            ui::TProgramMessages filter;
            speak();
        }
        // With the rule set, all four lines pass, toolkit notes included.
        if (asked) EXPECT_EQ(Heard().size(), 4) << Heard().join(u'|').toStdString();
        else EXPECT_EQ(Heard(), QStringList{QStringLiteral("no sound output device: a.mp3 is not played")});
    }
    Heard().clear();
    speak();
    // Four lines reach Hear again, so the filter's destructor put the earlier handler back.
    EXPECT_EQ(Heard().size(), 4) << "the filter was taken back";
    qInstallMessageHandler(before);
}

}  // namespace
