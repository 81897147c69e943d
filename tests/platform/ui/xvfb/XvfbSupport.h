// Helpers of the window tests: waiting for the X server, grabbing the
// screen, asking xdotool where the server put a window.
#pragma once

#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <QWindow>

namespace xvfb {

inline bool RunUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Lets what the last steps set going run to its end, instead of a fixed
// pause that a busy machine outlasts: the events they posted, the repaints
// (Qt paints on a timer of a few milliseconds), a slide's steps, and the X
// server's share: after a round trip the server has done what it was sent
// (a move, a drawing) and every event it made before (the click of an
// xdotool that has ended) is here. It ends once three rounds in a row
// brought no window an event; a slow machine only makes it take longer.
inline void Settle() {
    class Watch : public QObject {
    public:
        bool eventFilter(QObject* o, QEvent*) override {
            if (o->isWidgetType() || o->isWindowType()) Seen = true;
            return false;
        }
        bool Seen = false;
    } watch;
    QCoreApplication::instance()->installEventFilter(&watch);
    QElapsedTimer t;
    t.start();
    for (int quiet = 0; quiet < 3 && t.elapsed() < 60000;) {
        watch.Seen = false;
        RunUntil([] { return false; }, 50);
        QGuiApplication::sync();
        quiet = watch.Seen ? 0 : quiet + 1;
    }
    QCoreApplication::instance()->removeEventFilter(&watch);
}

// Shows a top-level widget and waits until the server has mapped and
// painted it.
inline bool ShowAndWait(QWidget& w) {
    w.show();
    const bool exposed = RunUntil([&] { return w.windowHandle() && w.windowHandle()->isExposed(); }, 60000);
    Settle();  // the paint reaches the server
    return exposed;
}

// The whole screen as the X server shows it.
inline QImage GrabScreen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// Where the X server says the window stands, through xdotool: an
// independent reading of the geometry.
inline QRect ServerGeometry(const QWidget& w) {
    QProcess p;
    p.start(QStringLiteral("xdotool"),
            {QStringLiteral("getwindowgeometry"), QString::number(static_cast<qulonglong>(w.winId()))});
    if (!p.waitForFinished(60000)) return {};
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const auto pos = QRegularExpression(QStringLiteral("Position: (-?\\d+),(-?\\d+)")).match(out);
    const auto size = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(out);
    if (!pos.hasMatch() || !size.hasMatch()) return {};
    return QRect(pos.captured(1).toInt(), pos.captured(2).toInt(), size.captured(1).toInt(), size.captured(2).toInt());
}

// A real click of the server's pointer at a point of the screen (button 1
// the left, 3 the right), through xdotool, and what it set going.
inline void ClickAt(QPoint at, int button = 1) {
    QProcess x;
    x.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                        QStringLiteral("click"), QString::number(button)});
    x.waitForFinished(60000);
    Settle();
}

// A real key press on the server (an X key name: "Escape", "Return"),
// through xdotool: it goes to the window that holds the server's input
// focus, as a user's key does.
inline void PressKey(const char* key) {
    QProcess x;
    x.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(key)});
    x.waitForFinished(60000);
    Settle();
}

// The window that holds the server's input focus, through xdotool (0 when
// it cannot say).
inline qulonglong FocusedWindow() {
    QProcess x;
    x.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus"), QStringLiteral("-f")});
    if (!x.waitForFinished(60000)) return 0;
    return QString::fromUtf8(x.readAllStandardOutput()).trimmed().toULongLong();
}

// Screenshots go to the working folder (the build tree under ctest).
inline QString ScreenshotPath(const char* name) { return QString::fromUtf8(name) + QStringLiteral(".png"); }

}  // namespace xvfb
