/*
 * Centres a newly shown window over its owner on X11 when no window manager runs. PlaceNewWindow
 * returns early for a window that already has a position, for other platforms, when there is no
 * owner, or when WindowManagerRuns finds a manager through the root window's
 * _NET_SUPPORTING_WM_CHECK. OwnerOf relies on ActiveModalWindow from the modality rule.
 */
#include "platform/ui/base/WindowPlacement.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include "platform/ui/base/WindowModality.h"

namespace ui {

namespace {

using TReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

// The window named by the property _NET_SUPPORTING_WM_CHECK of `window`, or 0.
xcb_window_t CheckWindow(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom) {
    // Reads one 32-bit word of the property, and the reply is released with free. A missing reply,
    // a wrong type or format, or a short value gives 0.
    TReply reply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, XCB_ATOM_WINDOW, 0, 1), nullptr),
                 &std::free);
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// The parent's window comes first, then the modal window on show, then the active window. The
// window itself never counts as its own owner.
QWidget* OwnerOf(const QWidget& window) {
    if (QWidget* parent = window.parentWidget()) return parent->window();
    for (QWidget* candidate : {ActiveModalWindow(), QApplication::activeWindow()})
        if (candidate && candidate != &window && candidate->isVisible()) return candidate;
    return nullptr;
}

}  // namespace

bool WindowManagerRuns() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Without an X11 connection, a manager is assumed, so nothing is moved.
    if (!x11 || !x11->connection()) return true;
    xcb_connection_t* c = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return true;
    static constexpr char kName[] = "_NET_SUPPORTING_WM_CHECK";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr), &std::free);
    // The atom is only looked up, never created, so its absence means no manager ever announced
    // itself.
    if (!atom || atom->atom == XCB_ATOM_NONE) return false;
    // The manager's own window names itself; a stale property left by a
    // manager that ended names a window that is gone.
    const xcb_window_t check = CheckWindow(c, screen->root, atom->atom);
    return check != 0 && CheckWindow(c, check, atom->atom) == check;
}

void PlaceNewWindow(QWidget& window) {
    if (window.testAttribute(Qt::WA_Moved) || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    const QWidget* owner = OwnerOf(window);
    if (!owner || WindowManagerRuns()) return;
    const QRect over = owner->frameGeometry();
    QRect placed(QPoint(0, 0), window.frameGeometry().size());
    placed.moveCenter(over.center());
    if (const QScreen* screen = owner->screen()) {
        const QRect area = screen->availableGeometry();
        // Right and bottom are clamped before left and top, so a window larger than the area keeps
        // its top left on screen; a 400-wide window centred at x=1900 on an area ending at 1919 is
        // moved to start at 1520.
        placed.moveRight(std::min(placed.right(), area.right()));
        placed.moveBottom(std::min(placed.bottom(), area.bottom()));
        placed.moveLeft(std::max(placed.left(), area.left()));
        placed.moveTop(std::max(placed.top(), area.top()));
    }
    window.move(placed.topLeft());
}

}  // namespace ui
