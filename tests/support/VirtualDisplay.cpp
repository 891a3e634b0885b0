// Linked into every test program that puts a window on the screen. On Linux
// those run on a bare virtual display (Xvfb), with no window manager.
#include <juce_core/juce_core.h>

#if JUCE_LINUX
#include <X11/Xlib.h>

namespace
{
    // A desktop's window manager creates the window-manager atoms; a bare
    // virtual display has none, and the framework then sets properties on
    // atom 0, which kills the process. Creating them before the framework
    // opens its own connection (at start-up, from this initialiser) and
    // keeping this connection open for the life of the program, so the
    // server does not reset, gives every window the display a real desktop
    // would.
    Display* openConnection()
    {
        auto* display = XOpenDisplay (nullptr);
        if (display != nullptr)
        {
            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
                XInternAtom (display, name, False);
            XSync (display, False);
        }
        return display;
    }
}

// Kept where the leak checker can see it: the connection stays open on
// purpose until the program ends.
Display* virtualDisplayConnection = openConnection();
#endif
