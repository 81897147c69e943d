// A picture that acts as a button (the main window's picture buttons, its
// date buttons and its about areas): hand cursor, hint, a click handler
// that runs behind the program's exception barrier.
#pragma once

#include <functional>

#include <QLabel>

namespace app {

class TClickImage : public QLabel {
public:
    explicit TClickImage(QWidget* Parent = nullptr);
    std::function<void()> OnClick;
    // What a click does (also for tests).
    void Click();

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override;
};

}  // namespace app
