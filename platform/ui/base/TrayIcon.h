// The notification-area icon with its right-to-left popup menu.
#pragma once

#include <functional>
#include <memory>

#include <QRect>
#include <QString>

class QAction;
class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace ui {

class TTrayIcon {
public:
    TTrayIcon();
    ~TTrayIcon();
    TTrayIcon(const TTrayIcon&) = delete;
    TTrayIcon& operator=(const TTrayIcon&) = delete;

    QString Hint() const;
    void SetHint(const QString& hint);
    void SetIcon(const QIcon& icon);

    // Menu entries in order; their handlers run behind the exception barrier.
    QAction* AddItem(const QString& text, const QIcon& icon, std::function<void()> onClick);
    void AddSeparator();
    QMenu* PopupMenu() const { return FMenu.get(); }

    // Shows the icon where the desktop has a notification area.
    void Show();
    void Hide();
    static bool Available();
    // Where the icon stands on the screen; empty while it is not docked.
    QRect Geometry() const;

    // A left click on the icon.
    std::function<void()> OnLButtonDown;

private:
    std::unique_ptr<QMenu> FMenu;
    std::unique_ptr<QSystemTrayIcon> FIcon;
};

}  // namespace ui
