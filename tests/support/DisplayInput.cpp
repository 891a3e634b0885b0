// Kept apart from the test files, which use the framework's KeyPress: the X
// headers define a macro of that name.
#include "support/DisplayInput.h"

#include <juce_events/juce_events.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace displayinput
{
    namespace
    {
        void letTheEventsArrive (Display* display)
        {
            XSync (display, False);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        }
    }

    bool pressAndRelease (const char* keySymbolName)
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;

        const auto code = XKeysymToKeycode (display, XStringToKeysym (keySymbolName));

        if (code != 0)
        {
            XTestFakeKeyEvent (display, code, True, 0);
            letTheEventsArrive (display);
            XTestFakeKeyEvent (display, code, False, 0);
            letTheEventsArrive (display);
        }

        XCloseDisplay (display);
        return code != 0;
    }

    bool clickAt (int screenX, int screenY, unsigned int button)
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;

        XTestFakeMotionEvent (display, -1, screenX, screenY, 0);
        letTheEventsArrive (display);
        XTestFakeButtonEvent (display, button, True, 0);
        letTheEventsArrive (display);
        XTestFakeButtonEvent (display, button, False, 0);
        letTheEventsArrive (display);

        XCloseDisplay (display);
        return true;
    }
}
