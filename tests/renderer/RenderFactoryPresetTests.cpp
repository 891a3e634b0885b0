// The factory presets through the VST3 host path and zevo-render: each
// preset file the build wrote loads its table's values into the hosted
// plug-in, and --preset NAME renders exactly what the same --set values do.
#include "host/HostFixture.h"
#include "renderer/RenderTestSupport.h"
#include "resources/presets/FactoryPresets.h"
#include "support/TestPaths.h"

#include "PluginBundles.h"

#include <iterator>

using namespace rendertest;

namespace
{
    juce::File presetFiles()
    {
        return juce::File (testpaths::factoryPresets).getChildFile ("vst3");
    }

    bool loadPreset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& preset)
    {
        struct Loader : juce::ExtensionsVisitor
        {
            explicit Loader (const juce::MemoryBlock& p) : data (p) {}
            void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (data); }
            const juce::MemoryBlock& data;
            bool loaded = false;
        } loader (preset);
        instance.getExtensions (loader);

        // As a DAW does after loading a preset: its parameter view reads the
        // plug-in again.
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        instance.setStateInformation (state.getData(), (int) state.getSize());
        return loader.loaded;
    }

    juce::StringArray setArguments (const FactoryPresets::Preset& row)
    {
        juce::StringArray arguments;
        for (const auto& parameter : ParameterTable::all)
            arguments.addArray ({ "--set", juce::String (parameter.id) + "=" + juce::String::fromUTF8 (row.valueOf (parameter)) });
        return arguments;
    }
}

TEST (FactoryPresets, EachPresetFileLoadsItsTableValuesThroughTheVst3Host)
{
    // One file per row, and nothing else.
    juce::StringArray expected, found;
    for (const auto& row : FactoryPresets::all)
        expected.add (juce::String (row.name) + ".vstpreset");
    for (const auto& entry : juce::RangedDirectoryIterator (presetFiles(), false, "*"))
        found.add (entry.getFile().getFileName());
    expected.sort (false);
    found.sort (false);
    EXPECT_EQ (found, expected);

    for (const auto& row : FactoryPresets::all)
    {
        SCOPED_TRACE (row.name);
        juce::String error;
        auto instance = hosting::loadBundle (juce::File (testpaths::vst3Bundle), 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        juce::MemoryBlock preset;
        ASSERT_TRUE (presetFiles().getChildFile (juce::String (row.name) + ".vstpreset").loadFileAsData (preset));
        ASSERT_TRUE (loadPreset (*instance, preset));

        for (const auto& wanted : ParameterTable::all)
        {
            auto* parameter = host::vst3Parameter (*instance, wanted);
            ASSERT_NE (parameter, nullptr) << wanted.id;
            EXPECT_EQ (parameter->getCurrentValueAsText(), juce::String::fromUTF8 (row.valueOf (wanted))) << wanted.id;
        }
    }
}

TEST (FactoryPresets, ANameRendersBitForBitWhatItsValuesGivenWithSetRender)
{
    Scratch scratch;
    const auto input = scratch.file ("take.wav");
    writeAudio (input, generate (2, 48000.0, 1.0, [] (int channel, double t) {
                    return (float) ((t < 0.4 ? 0.05 : 0.7) * std::sin (2.0 * 3.14159265 * (110.0 + 30.0 * channel) * t));
                }),
                48000.0);

    for (const auto& row : FactoryPresets::all)
    {
        SCOPED_TRACE (row.name);
        // Names are matched without regard to letter case.
        const auto byName = runRender ({ input.getFullPathName(), "--float", "--no-picture", "--out", "named.wav", "--preset",
                                         juce::String (row.name).toUpperCase() },
                                       scratch.folder);
        ASSERT_EQ (byName.exitCode, 0) << byName.output;
        auto arguments = setArguments (row);
        arguments.addArray ({ input.getFullPathName(), "--float", "--no-picture", "--out", "set.wav" });
        const auto bySet = runRender (arguments, scratch.folder);
        ASSERT_EQ (bySet.exitCode, 0) << bySet.output;
        EXPECT_TRUE (scratch.file ("named.wav").hasIdenticalContentTo (scratch.file ("set.wav")));
    }

    // --set goes on top of a factory preset, as on top of a file.
    const auto louder = runRender ({ input.getFullPathName(), "--no-picture", "--json", "--out", "louder.wav",
                                     "--preset", "Lead Vocal", "--set", "output=10" },
                                   scratch.folder);
    ASSERT_EQ (louder.exitCode, 0) << louder.output;
    const auto report = juce::JSON::parse (louder.output);
    EXPECT_EQ (report["preset"].toString(), "Lead Vocal");
    EXPECT_TRUE (juce::JSON::toString (report).contains ("\"10.0 dB\"")) << louder.output;
    EXPECT_TRUE (juce::JSON::toString (report).contains (juce::String::fromUTF8 ("\"250 \xc2\xb5s\""))) << louder.output;
}

TEST (FactoryPresets, ListedByNameAndAFileOrAnUnknownNameAreToldApart)
{
    const auto listed = runRender ({ "--list-presets", "--json" });
    ASSERT_EQ (listed.exitCode, 0) << listed.output;
    const auto list = juce::JSON::parse (listed.output);
    ASSERT_EQ (list.size(), (int) std::size (FactoryPresets::all));
    for (int i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ (list[i]["name"].toString(), FactoryPresets::all[i].name);
        EXPECT_EQ (list[i]["description"].toString(), FactoryPresets::all[i].description);
        EXPECT_EQ (list[i]["settings"]["attack"].toString(), juce::String::fromUTF8 (FactoryPresets::all[i].valueOf (ParameterTable::attack)));
    }
    EXPECT_TRUE (runRender ({ "--list-presets" }).output.contains (FactoryPresets::all[0].description));

    Scratch scratch;
    const auto cases = {
        // A file of that name is a file, and it must be a preset file.
        std::pair<juce::String, juce::String> { "Lead Vocal", "ending in .vstpreset" },
        { "No Such Preset", "--list-presets" },
        { "missing.vstpreset", "preset not found" },
    };
    ASSERT_TRUE (scratch.file ("Lead Vocal").replaceWithText ("not a preset"));
    for (const auto& [value, message] : cases)
    {
        const auto run = runRender ({ "--no-picture", "--preset", value }, scratch.folder);
        EXPECT_EQ (run.exitCode, 2) << value << ": " << run.output;
        EXPECT_TRUE (run.output.contains (message)) << value << ": " << run.output;
        EXPECT_FALSE (scratch.file ("out").exists()) << value;
    }

    const auto version = runRender ({ "--version" });
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_EQ (version.output.trim(), "zevo-render 1.0.0");
}
