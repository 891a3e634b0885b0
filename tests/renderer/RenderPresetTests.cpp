// zevo-render with VST3 presets (.vstpreset), the settings files DAWs export:
// what it saves it loads again exactly, and a preset made by a host from the
// plug-in's own state loads too.
#include "renderer/RenderTestSupport.h"
#include "support/TestPaths.h"

#include "PluginBundles.h"

using namespace rendertest;

namespace
{
    juce::File writeTestInput (const Scratch& scratch)
    {
        const auto input = scratch.file ("take.wav");
        writeAudio (input, generate (2, 48000.0, 1.5, [] (int channel, double t) {
                        return (float) ((t < 0.7 ? 0.05 : 0.6) * std::sin (2.0 * 3.14159265 * (180.0 + 20.0 * channel) * t));
                    }),
                    48000.0);
        return input;
    }

    // The settings part of the summary: "input=34.0 dB  output=..."
    juce::String settingsLine (const juce::String& summary)
    {
        return summary.fromFirstOccurrenceOf ("settings", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
    }
}

TEST (RenderPresets, SavedPresetRendersBitForBitTheSameAndSetOverridesIt)
{
    Scratch scratch;
    const auto input = writeTestInput (scratch);
    const auto preset = scratch.file ("drive.vstpreset").getFullPathName();

    const auto saving = runRender ({ input.getFullPathName(), "--float", "--no-picture", "--out", "first.wav",
                                     "--set", "input=41", "--set", "ratio=ALL", "--set", "attack=90",
                                     "--set", "mix=80", "--save-preset", preset },
                                   scratch.folder);
    ASSERT_EQ (saving.exitCode, 0) << saving.output;
    ASSERT_TRUE (juce::File (preset).existsAsFile());
    EXPECT_TRUE (saving.output.contains ("preset saved")) << saving.output;

    const auto loading = runRender ({ input.getFullPathName(), "--float", "--no-picture", "--out", "second.wav", "--preset", preset },
                                    scratch.folder);
    ASSERT_EQ (loading.exitCode, 0) << loading.output;
    EXPECT_EQ (settingsLine (loading.output), settingsLine (saving.output));
    EXPECT_TRUE (scratch.file ("first.wav").hasIdenticalContentTo (scratch.file ("second.wav")));

    // --set on top of the preset changes only what it names, wherever it
    // stands on the command line.
    const auto overriding = runRender ({ "--set", "ratio=8", input.getFullPathName(), "--float", "--no-picture",
                                         "--out", "third.wav", "--preset", preset },
                                       scratch.folder);
    ASSERT_EQ (overriding.exitCode, 0) << overriding.output;
    EXPECT_EQ (settingsLine (overriding.output), settingsLine (saving.output).replace ("ratio=ALL", "ratio=8"));
    EXPECT_FALSE (scratch.file ("third.wav").hasIdenticalContentTo (scratch.file ("second.wav")));
}

TEST (RenderPresets, PresetExportedByAHostFromThePluginsStateLoads)
{
    // A host exports the plug-in's state as a DAW's "save preset" does:
    // through the framework's VST3 hosting, from a live instance.
    juce::String error;
    auto instance = hosting::loadBundle (juce::File (testpaths::vst3Bundle), 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    for (auto* parameter : instance->getParameters())
    {
        const auto name = parameter->getName (64);
        if (name == "Input")
            parameter->setValueNotifyingHost (parameter->getValueForText ("45"));
        else if (name == "Ratio")
            parameter->setValueNotifyingHost (1.0f);  // ALL
        else if (name == "Release")
            parameter->setValueNotifyingHost (parameter->getValueForText ("900"));
    }

    juce::MemoryBlock exported;
    struct Exporter : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { preset = client.getPreset(); }
        juce::MemoryBlock preset;
    } exporter;
    instance->getExtensions (exporter);
    ASSERT_FALSE (exporter.preset.isEmpty());

    Scratch scratch;
    const auto presetFile = scratch.file ("from-host.vstpreset");
    ASSERT_TRUE (presetFile.replaceWithData (exporter.preset.getData(), exporter.preset.getSize()));
    const auto input = writeTestInput (scratch);

    const auto run = runRender ({ input.getFullPathName(), "--no-picture", "--preset", presetFile.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto settings = settingsLine (run.output);
    EXPECT_TRUE (settings.contains ("input=45.0 dB")) << settings;
    EXPECT_TRUE (settings.contains ("ratio=ALL")) << settings;
    EXPECT_TRUE (settings.contains ("release=900 ms")) << settings;
    EXPECT_TRUE (settings.contains ("output=0.0 dB")) << settings;
}
