// The GR / OUT meter mode: where it is kept, how the pair of buttons
// behaves, and how a saved project brings it back.
#include "EditorTestSupport.h"

#include <atomic>
#include <thread>

using editortest::click;
using editortest::EditorFixture;
using Access = EditorTestAccess;

namespace
{
    // What the next save writes as "meterMode": empty when it writes none.
    juce::var storedMode (VodeZeroAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        return xml != nullptr && xml->hasAttribute ("meterMode") ? juce::var (xml->getIntAttribute ("meterMode")) : juce::var();
    }
}

TEST_F (EditorFixture, OpeningAnEditorStoresModeZeroInAFreshState)
{
    ASSERT_TRUE (storedMode (processor).isVoid());

    auto editor = openEditor();

    EXPECT_EQ (storedMode (processor), juce::var (0));
    EXPECT_EQ (Access::vuMeter (*editor).mode, MeterMode::gainReduction);
}

TEST_F (EditorFixture, SetMeterModeWritesTheStateAndLightsOneButton)
{
    auto editor = openEditor();

    const struct
    {
        MeterMode mode;
        int stored;
        bool grLit, outLit;
        float restDb;
    } table[] = {
        // clang-format off
        { MeterMode::output, 1, false, true, -24.0f },
        { MeterMode::gainReduction, 0, true, false, 0.0f },
        { MeterMode::output, 1, false, true, -24.0f },
        // clang-format on
    };

    for (const auto& row : table)
    {
        Access::meterLevelDb (*editor) = -7.0f;
        Access::setMeterMode (*editor, row.mode);

        EXPECT_EQ (storedMode (processor), juce::var (row.stored));
        EXPECT_EQ (Access::vuMeter (*editor).mode, row.mode);
        EXPECT_EQ (Access::grButton (*editor).getToggleState(), row.grLit);
        EXPECT_EQ (Access::outButton (*editor).getToggleState(), row.outLit);
        // The needle starts again from rest in the new mode.
        EXPECT_EQ (Access::meterLevelDb (*editor), row.restDb);
    }
}

TEST_F (EditorFixture, GrAndOutBehaveAsRadioButtons)
{
    auto editor = openEditor();
    auto& gr = Access::grButton (*editor);
    auto& out = Access::outButton (*editor);

    click (out);
    EXPECT_TRUE (out.getToggleState());
    EXPECT_FALSE (gr.getToggleState());

    // A second click keeps it lit, and restarts the needle from the bottom.
    Access::meterLevelDb (*editor) = 3.0f;
    click (out);
    EXPECT_TRUE (out.getToggleState());
    EXPECT_FALSE (gr.getToggleState());
    EXPECT_EQ (Access::meterLevelDb (*editor), -24.0f);

    click (gr);
    EXPECT_TRUE (gr.getToggleState());
    EXPECT_FALSE (out.getToggleState());
    EXPECT_EQ (storedMode (processor), juce::var (0));
}

TEST_F (EditorFixture, ASavedProjectReopensWithItsMode)
{
    juce::MemoryBlock saved;
    {
        auto editor = openEditor();
        click (Access::outButton (*editor));
        processor.getStateInformation (saved);
    }

    // Reloading the plug-in: a new processor restores the saved block.
    VodeZeroAudioProcessor reloaded;
    reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
    VodeZeroAudioProcessorEditor editor (reloaded);

    EXPECT_EQ (Access::vuMeter (editor).mode, MeterMode::output);
    EXPECT_TRUE (Access::outButton (editor).getToggleState());
    EXPECT_FALSE (Access::grButton (editor).getToggleState());
    EXPECT_EQ (Access::meterLevelDb (editor), -24.0f);

    // And the same processor's next editor too.
    auto again = openEditor();
    EXPECT_EQ (Access::vuMeter (*again).mode, MeterMode::output);
}

TEST_F (EditorFixture, AnUnknownStoredModeLightsNeitherButtonAndShowsOutput)
{
    const auto unknown = static_cast<MeterMode> (2);
    processor.setMeterMode (unknown);

    auto editor = openEditor();

    EXPECT_FALSE (Access::grButton (*editor).getToggleState());
    EXPECT_FALSE (Access::outButton (*editor).getToggleState());
    EXPECT_EQ (Access::vuMeter (*editor).mode, unknown);
    EXPECT_EQ (storedMode (processor), juce::var (2));

    // The timer takes the output branch: a full-scale sine drives the needle up.
    processor.outputLevelMeter.store (0.5f);
    Access::tick (*editor);
    EXPECT_GT (Access::meterLevelDb (*editor), -24.0f);
}

// The host saves and restores the project on its own threads while the user
// switches the meter; the mode must never be read half-written, and every
// save must still be a state the plug-in loads.
TEST_F (EditorFixture, MeterModeSwitchesRaceNothingWhileTheHostSavesAndRestores)
{
    auto editor = openEditor();

    juce::MemoryBlock initial;
    processor.getStateInformation (initial);

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 }, unreadable { 0 };

    std::thread saver ([&] {
        while (! stop)
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
            if (xml == nullptr || ! xml->hasTagName ("VODEZERO"))
                ++unreadable;
            ++saves;
        }
    });

    std::thread restorer ([&] {
        while (! stop)
        {
            processor.setStateInformation (initial.getData(), (int) initial.getSize());
            std::this_thread::yield();
        }
    });

    for (int i = 0; i < 400; ++i)
        click (i % 2 == 0 ? Access::outButton (*editor) : Access::grButton (*editor));

    stop = true;
    saver.join();
    restorer.join();

    EXPECT_GT (saves.load(), 0);
    EXPECT_EQ (unreadable.load(), 0);
    const auto mode = processor.getMeterMode();
    ASSERT_TRUE (mode.has_value());
    EXPECT_TRUE (*mode == MeterMode::gainReduction || *mode == MeterMode::output);
}
