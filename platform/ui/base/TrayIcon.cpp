/*
 * Keeps a notification-area icon with its context menu. The constructor makes both, lays the menu
 * out right to left and hands it to the icon. A Trigger activation runs OnLButtonDown, and each
 * entry from AddItem runs its own handler, both behind Guarded.
 */
#include "platform/ui/base/TrayIcon.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include "platform/ui/base/Barrier.h"

namespace ui {

TTrayIcon::TTrayIcon() : FMenu(std::make_unique<QMenu>()), FIcon(std::make_unique<QSystemTrayIcon>()) {
    FMenu->setLayoutDirection(Qt::RightToLeft);
    FIcon->setContextMenu(FMenu.get());
    QObject::connect(FIcon.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only the Trigger reason runs the handler; double, middle and context clicks are ignored.
        if (reason == QSystemTrayIcon::Trigger && OnLButtonDown) Guarded([this] { OnLButtonDown(); });
    });
}

TTrayIcon::~TTrayIcon() {
    FIcon->hide();
    // The menu is detached from the icon before either member is destroyed.
    FIcon->setContextMenu(nullptr);
}

QString TTrayIcon::Hint() const { return FIcon->toolTip(); }
void TTrayIcon::SetHint(const QString& hint) { FIcon->setToolTip(hint); }
void TTrayIcon::SetIcon(const QIcon& icon) { FIcon->setIcon(icon); }

QAction* TTrayIcon::AddItem(const QString& text, const QIcon& icon, std::function<void()> onClick) {
    QAction* action = FMenu->addAction(icon, text);
    // The handler is moved into the connection; an empty one gives an entry that does nothing.
    QObject::connect(action, &QAction::triggered, [handler = std::move(onClick)] {
        if (handler) Guarded(handler);
    });
    return action;
}

void TTrayIcon::AddSeparator() { FMenu->addSeparator(); }

void TTrayIcon::Show() {
    // Without a notification area Show does nothing, while Hide always acts.
    if (Available()) FIcon->show();
}

void TTrayIcon::Hide() { FIcon->hide(); }

QRect TTrayIcon::Geometry() const { return FIcon->geometry(); }

bool TTrayIcon::Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

}  // namespace ui
