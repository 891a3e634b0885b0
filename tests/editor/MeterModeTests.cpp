// The GR / OUT meter mode: where it is kept, how the pair of buttons
// behaves, and how a saved project brings it back.
#include "EditorTestSupport.h"

using editortest::EditorFixture;
using editortest::click;
using Access = EditorTestAccess;

namespace
{
    juce::var storedMode (VodeZeroAudioProcessor& p) { return p.valueTreeState.state.getProperty ("meterMode"); }
}

TEST_F (EditorFixture, OpeningAnEditorStoresModeZeroInAFreshState)
{
    ASSERT_FALSE (processor.valueTreeState.state.hasProperty ("meterMode"));

    auto editor = openEditor();

    EXPECT_EQ (storedMode (processor), juce::var (0));
    EXPECT_EQ (Access::vuMeter (*editor).mode, 0);
}

TEST_F (EditorFixture, SetMeterModeWritesTheStateAndLightsOneButton)
{
    auto editor = openEditor();

    const struct { int mode; bool grLit, outLit; float restDb; } table[] = {
        { 1, false, true, -24.0f },
        { 0, true, false, 0.0f },
        { 1, false, true, -24.0f },
    };

    for (const auto& row : table)
    {
        Access::meterLevelDb (*editor) = -7.0f;
        Access::setMeterMode (*editor, row.mode);

        EXPECT_EQ (storedMode (processor), juce::var (row.mode));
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

    EXPECT_EQ (Access::vuMeter (editor).mode, 1);
    EXPECT_TRUE (Access::outButton (editor).getToggleState());
    EXPECT_FALSE (Access::grButton (editor).getToggleState());
    EXPECT_EQ (Access::meterLevelDb (editor), -24.0f);

    // And the same processor's next editor too.
    auto again = openEditor();
    EXPECT_EQ (Access::vuMeter (*again).mode, 1);
}

TEST_F (EditorFixture, AnUnknownStoredModeLightsNeitherButtonAndShowsOutput)
{
    processor.valueTreeState.state.setProperty ("meterMode", 2, nullptr);

    auto editor = openEditor();

    EXPECT_FALSE (Access::grButton (*editor).getToggleState());
    EXPECT_FALSE (Access::outButton (*editor).getToggleState());
    EXPECT_EQ (Access::vuMeter (*editor).mode, 2);

    // The timer takes the output branch: a full-scale sine drives the needle up.
    processor.outputLevelMeter.store (0.5f);
    Access::tick (*editor);
    EXPECT_GT (Access::meterLevelDb (*editor), -24.0f);
}
