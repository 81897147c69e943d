// Closes the top-level window at a point of the screen as a title bar's
// close button does: the window is asked to close (WM_DELETE_WINDOW), so
// the program runs its own closing. The end-to-end runs have no window
// manager, and some of the program's dialogs have no close button of
// their own.
// Usage: e2e_close_window <x> <y>   (exit 1 when no window is there)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: e2e_close_window <x> <y>\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "e2e_close_window: no display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(display, root, root, std::atoi(argv[1]), std::atoi(argv[2]), &x, &y, &child);
    if (child == None) {
        std::fprintf(stderr, "e2e_close_window: no window at %s,%s\n", argv[1], argv[2]);
        XCloseDisplay(display);
        return 1;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = child;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, child, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return 0;
}
