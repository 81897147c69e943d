// Where a new window appears when nothing else places it.
//
// On the program's platform a window the program does not place appears
// where the desktop puts it, over its owner for a dialog. On X11 that is
// the window manager's work; without one a window would appear in the
// screen's top left corner, away from the window it belongs to and over
// whatever stands there. So, when no window manager runs, a window shown
// for the first time at no position of its own is centred over its owner
// (its parent's window, else the modal window on show, else the active
// window) and kept on the owner's screen. With a window manager nothing
// is changed.
//
// Main thread only.
#pragma once

class QWidget;

namespace ui {

// Called by the modality rule (WindowModality.h) as a window is shown.
void PlaceNewWindow(QWidget& window);

// True when a window manager runs on the X server (it announces itself on
// the root window); true too on platforms other than X11, where the
// desktop always places windows.
bool WindowManagerRuns();

}  // namespace ui
