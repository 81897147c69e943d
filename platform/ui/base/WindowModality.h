// Modal windows as the program's platform has them, for every window.
//
// A window shown modal disables the windows on show at that moment until it
// is hidden again; a window shown afterwards is not disabled: it takes input
// and comes above (a call to prayer over the settings window, the viewer
// opened from the tray icon's menu while the main window is up, a print
// preview from that viewer). The notification-area icon is no window of the
// program in that sense, so its menu opens whatever is modal.
//
// The toolkit's own modality cannot say this: it blocks every other window,
// later ones and the tray icon included, and asks the window manager to keep
// the modal window above them all. So no window is ever shown with it: the
// rule is an event filter on the application that turns every modal show
// (TForm::ShowModal, the toolkit's dialogs and message boxes alike) into a
// modal session of its own as the window is shown, before the toolkit sees
// the modality. A disabled window keeps its look; it gets no mouse, key or
// close request from the desktop, and a click on it brings up the modal
// window that disabled it. Sessions end in any order (each window counts
// the sessions that disabled it); when one ends, the window that was active
// before it is activated again.
//
// A window shown for the first time at no position of its own is placed
// centred over its owner when no window manager places it
// (WindowPlacement.h).
//
// Main thread only. TQtApplication installs the rule.
#pragma once

class QWidget;

namespace ui {

void InstallWindowModality();

// The modal window shown last and still on show, or nullptr.
QWidget* ActiveModalWindow();
// True while a modal window disables `window` (a top-level window).
bool IsDisabledByModal(const QWidget* window);

}  // namespace ui
