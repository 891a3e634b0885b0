// Linked into every test program that puts a window on the screen. On Linux
// those run on a bare virtual display (Xvfb), with no window manager.
#include <juce_core/juce_core.h>

#if JUCE_LINUX
#include <X11/Xlib.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
    // Under ctest, tests that open windows run side by side, each on a
    // virtual display of its own: the keyboard focus is one per display, so
    // two editors on one display would take it from each other. The test
    // command starts the displays and lists them as CTest's "displays"
    // resource; CTest hands each test one and says which in the environment
    // ("id:NUMBER,slots:1"). Outside such a run DISPLAY is used as it is.
    void useTheDisplayCTestAllocated()
    {
        for (int group = 0;; ++group)
        {
            const auto prefix = "CTEST_RESOURCE_GROUP_" + std::to_string (group);
            const auto* type = std::getenv (prefix.c_str());
            if (type == nullptr)
                return;
            if (std::string (type) != "displays")
                continue;

            const auto* allocation = std::getenv ((prefix + "_DISPLAYS").c_str());
            const std::string text = allocation != nullptr ? allocation : "";
            const auto start = text.find ("id:");
            if (start == std::string::npos)
                return;
            const auto end = text.find (',', start);
            const auto number = text.substr (start + 3, end == std::string::npos ? std::string::npos : end - start - 3);
            setenv ("DISPLAY", (":" + number).c_str(), 1);
            return;
        }
    }

    // A desktop's window manager creates the window-manager atoms; a bare
    // virtual display has none, and the framework then sets properties on
    // atom 0, which kills the process. Creating them before the framework
    // opens its own connection (at start-up, from this initialiser) and
    // keeping this connection open for the life of the program, so the
    // server does not reset, gives every window the display a real desktop
    // would.
    Display* openConnection()
    {
        useTheDisplayCTestAllocated();
        // A display that is still starting, or resetting after its previous
        // client left (the test command's never reset), refuses connections
        // for a moment; the framework's own connection would then find none
        // of these atoms.
        auto* display = XOpenDisplay (nullptr);
        for (int attempt = 0; display == nullptr && attempt < 20; ++attempt)
        {
            ::usleep (100 * 1000);
            display = XOpenDisplay (nullptr);
        }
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
