#include "platform/ui/base/ExitWhenShown.h"

#include <cstdio>
#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "platform/ui/base/Forms.h"

namespace ui {

TExitWhenShown::TExitWhenShown(const QString& Window, std::function<void()> OnShown)
    : FWindow(Window), FOnShown(std::move(OnShown)) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool TExitWhenShown::eventFilter(QObject* Watched, QEvent* Event) {
    if (FSeen || Event->type() != QEvent::Paint || !Watched->isWidgetType()) return false;
    const auto* widget = static_cast<const QWidget*>(Watched);
    if (!widget->isWindow() || (widget->objectName() != FWindow && widget->windowTitle() != FWindow)) return false;
    FSeen = true;
    QCoreApplication::instance()->removeEventFilter(this);
    // The paint fills the window's backing store; the store goes to the
    // screen when the repaint that sent this event ends. Queued, the call
    // comes after that.
    QMetaObject::invokeMethod(this, [this] { FOnShown(); }, Qt::QueuedConnection);
    return false;
}

std::unique_ptr<TExitWhenShown> TExitWhenShown::FromEnvironment() {
    const QString window = qEnvironmentVariable(kExitWhenShownVariable);
    if (window.isEmpty()) return nullptr;
    return std::make_unique<TExitWhenShown>(window, [window] {
        std::printf("shown %s\n", window.toLocal8Bit().constData());
        std::fflush(stdout);
        if (TApplication* app = Application()) app->Terminate();
        else QCoreApplication::quit();
    });
}

}  // namespace ui
