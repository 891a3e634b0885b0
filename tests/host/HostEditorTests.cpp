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

// A host on a high-density screen asks the plug-in's view for a content
// scale of 2 (the framework's hosting passes the editor's scale on through
// IPlugViewContentScaleSupport::setContentScaleFactor, then takes the size
// the view reports): the editor is drawn twice as large, 1920 x 840, and
// back at 1 it is the usual 960 x 420 again.
TEST (HostEditor, AContentScaleOfTwoMakesA1920By840Editor)
{
    auto instance = host::load();
    ASSERT_NE (instance, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
    ASSERT_NE (editor, nullptr);
    editor->setVisible (true);
    editor->addToDesktop (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (960, 420));

    for (const auto& [scale, size] : { std::pair { 2.0f, juce::Rectangle<int> (1920, 840) },
                                       std::pair { 1.0f, juce::Rectangle<int> (960, 420) } })
    {
        editor->setScaleFactor (scale);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (editor->getBounds().withZeroOrigin(), size) << "at a scale of " << scale;
    }

    // The framework's X11 embedding answers each resize of the plug-in's
    // window with a message that points at the embedding itself: those must
    // all be delivered before the window goes.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}
