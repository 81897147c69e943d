// Waits until the screen has a notification area: a tray host owns the
// selection _NET_SYSTEM_TRAY_S<screen>, where the program's tray icon
// docks. The program looks for the area once, when it starts, so the
// end-to-end run starts its tray host and waits for it before the program.
// Usage: e2e_tray_host <tenths of a second>   (exit 1 when none came)
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2e_tray_host <tenths of a second>\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "e2e_tray_host: no display\n");
        return 1;
    }
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.c_str(), False);
    const int limit = std::atoi(argv[1]);
    bool found = false;
    for (int i = 0; !found; ++i) {
        found = XGetSelectionOwner(display, selection) != None;
        if (found || i >= limit) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    XCloseDisplay(display);
    if (!found) std::fprintf(stderr, "e2e_tray_host: no owner of %s\n", name.c_str());
    return found ? 0 : 1;
}
