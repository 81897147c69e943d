// Waiting on the event loop in the tests of timers and players.
#pragma once

#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace ui_test {

// Runs the event loop until the condition holds or the time is up; whether
// it holds.
inline bool RunUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return done();
}

}  // namespace ui_test
