// The program's sound path in a process of its own, for the test that
// reads what it writes to its terminal (SoundPathTest.cpp): the program's
// start (the terminal's filter, the environment, the application, the
// desktop services), then a
// media player that opens and plays the file named on the command line,
// until the back-end has loaded it.
// Usage: ui_sound_path <media file>
#include <cstdio>

#include <QElapsedTimer>
#include <QEventLoop>

#include "platform/ui/base/Application.h"
#include "platform/ui/base/Audio.h"
#include "platform/ui/base/DesktopServices.h"
#include "platform/ui/base/ProgramMessages.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ui_sound_path <media file>\n");
        return 2;
    }
    ui::TProgramMessages terminal;
    ui::PrepareDesktopEnvironment();
    ui::TQtApplication app(argc, argv);
    ui::TDesktopServices services(QStringLiteral("Toravelin"));
    ui::TMediaPlayer player;
    player.SetFileName(QString::fromLocal8Bit(argv[1]));
    player.Open();
    player.Play();
    QElapsedTimer waited;
    waited.start();
    while (player.Length() <= 0 && waited.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const bool loaded = player.Length() > 0;
    player.Close();
    return loaded ? 0 : 1;
}

// The toolkit's media back-end leaves the option dictionaries it hands to
// its demuxer unfreed, once per opened file (as in the test executables).
extern "C" const char* __lsan_default_suppressions() { return "leak:libavutil.so\n"; }
