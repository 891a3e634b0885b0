// The editor as a host opens it: through the VST3 view interface, on a
// (virtual) display, many times on one instance.
#include "host/HostFixture.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
 #include <X11/Xlib.h>
#endif

namespace
{
   #if JUCE_LINUX
    // A desktop's window manager creates the window-manager atoms; a bare
    // virtual display has none, and the framework then sets properties on
    // atom 0, which kills the process. Creating them before the framework
    // opens its own connection (and keeping this connection, so the server does
    // not reset) gives the editor the display a real desktop would.
    const bool windowManagerAtomsCreated = []
    {
        if (auto* display = XOpenDisplay (nullptr))
        {
            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
                XInternAtom (display, name, False);
            XSync (display, False);
            return true;
        }
        return false;
    }();
   #endif

    int threadCount()
    {
       #if JUCE_LINUX
        return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
       #else
        return 0;
       #endif
    }
}

TEST (HostEditor, OpensAtAFixedSizeAndClosesCleanlyTwentyTimes)
{
    auto instance = host::load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    const auto threadsBefore = threadCount();

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true);
        editor->addToDesktop (0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        EXPECT_EQ (editor->getWidth(), 960);
        EXPECT_EQ (editor->getHeight(), 420);
        EXPECT_FALSE (editor->isResizable());

        // As a host closes a window: the plug-in's view is removed while its
        // parent window still exists, then the window goes.
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    // Every editor's update check and timer are gone with it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    const auto threadsAfter = threadCount();
    EXPECT_LE (threadsAfter, threadsBefore + 1);
}
