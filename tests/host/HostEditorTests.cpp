// The editor as a host opens it: through the VST3 view interface, on a
// (virtual) display, many times on one instance.
#include "host/HostFixture.h"

#include <gtest/gtest.h>

namespace
{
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
