// For measuring the program's start-up from outside: with the setting
// KOVENAL_EXIT_WHEN_SHOWN naming a window (its object name or its title),
// the program writes the line "shown <name>" to its standard output once
// that window has been painted for the first time and its picture handed
// to the screen, and then ends its message loop as if the user had closed
// it. Without the setting nothing is installed. The start-up benchmark
// (bench/bench_startup.cpp) times a launch up to that line.
#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QString>

namespace ui {

inline constexpr char kExitWhenShownVariable[] = "KOVENAL_EXIT_WHEN_SHOWN";

class TExitWhenShown final : public QObject {
public:
    // Calls OnShown once, from the event loop, after the first paint of a
    // top-level window whose object name or title is Window.
    TExitWhenShown(const QString& Window, std::function<void()> OnShown);

    // The probe of the setting (print the line, quit), or none without it.
    static std::unique_ptr<TExitWhenShown> FromEnvironment();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QString FWindow;
    std::function<void()> FOnShown;
    bool FSeen = false;
};

}  // namespace ui
