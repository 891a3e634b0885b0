// Saved states written by earlier versions, kept byte for byte in
// tests/fixtures/states (see the README there for how they were made). Every
// later version must load them to the same values: an old project opens the
// same.
#include "engine/processor/VodeZeroAudioProcessor.h"
#include "support/TestPaths.h"
#include "support/MeterModePrinting.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace
{
    juce::File fixtureFolder() { return juce::File (testpaths::stateFixtures); }

    using Values = std::map<juce::String, float>;

    const Values defaults { { "input", 28.0f }, { "output", 0.0f }, { "attack", 450.0f }, { "release", 450.0f }, { "ratio", 0.0f }, { "mix", 1.0f }, { "trim", 1.0f }, { "active", 1.0f } };

    const Values everyParameterMoved { { "input", 41.5f }, { "output", -6.3f }, { "attack", 123.0f }, { "release", 777.0f }, { "ratio", 4.0f }, { "mix", 0.25f }, { "trim", 0.0f }, { "active", 0.0f } };

    const Values someMoved { { "input", 35.2f }, { "output", 1.5f }, { "attack", 20.0f }, { "release", 1100.0f }, { "ratio", 2.0f }, { "mix", 0.6f }, { "trim", 1.0f }, { "active", 1.0f } };

    struct SavedState
    {
        const char* file;
        const Values& values;
        std::optional<MeterMode> meterMode;
        bool savedAgainUnchanged;  // the current version writes the very same bytes back
    };

    const SavedState savedStates[] = {
        // clang-format off
    { "1.0.0-defaults.state", defaults, std::nullopt, true },
    { "1.0.0-every-parameter-moved.state", everyParameterMoved, std::nullopt, true },
    { "1.0.0-meter-mode-output.state", someMoved, MeterMode::output, true },
        // clang-format on
        // Saved after restoring a block whose root tag was written in lower case;
        // that version kept the spelling, the current one writes its own.
        { "1.0.0-lower-case-root.state", someMoved, MeterMode::gainReduction, false },
    };

    juce::MemoryBlock readFixture (const char* name)
    {
        juce::MemoryBlock block;
        fixtureFolder().getChildFile (name).loadFileAsData (block);
        return block;
    }

    float plainValue (VodeZeroAudioProcessor& processor, const juce::String& id)
    {
        return processor.valueTreeState.getRawParameterValue (id)->load();
    }

    TEST (SavedStateFixtures, LoadToTheSameValues)
    {
        for (const auto& saved : savedStates)
        {
            SCOPED_TRACE (saved.file);
            const auto block = readFixture (saved.file);
            ASSERT_GT (block.getSize(), 9u) << fixtureFolder().getFullPathName();

            VodeZeroAudioProcessor processor;
            // Start away from every stored value, so a block that is ignored shows.
            for (auto* parameter : processor.getParameters())
                parameter->setValueNotifyingHost (0.123f);

            processor.setStateInformation (block.getData(), (int) block.getSize());

            for (const auto& [id, value] : saved.values)
                EXPECT_NEAR (plainValue (processor, id), value, 1e-4f) << id;
            EXPECT_EQ (processor.getMeterMode(), saved.meterMode);

            juce::MemoryBlock again;
            processor.getStateInformation (again);
            if (saved.savedAgainUnchanged)
                EXPECT_EQ (again, block);
            else
                EXPECT_TRUE (juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize())->hasTagName ("VODEZERO"));
        }
    }

    // Writes the fixtures of the version under test into $ZEVO_FIXTURE_OUT. Run it
    // only to add the states of a new version (with --gtest_also_run_disabled_tests);
    // the files already kept must never be rewritten.
    TEST (SavedStateFixtures, DISABLED_Write)
    {
        const auto* out = std::getenv ("ZEVO_FIXTURE_OUT");
        ASSERT_NE (out, nullptr);
        const juce::File folder (out);
        folder.createDirectory();

        // Each state is first restored from a hand-made block, so that the writer
        // uses nothing but the two state functions every version has.
        const auto write = [&] (const juce::String& name, const Values& values, const char* rootTag, const char* meterMode) {
            juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + juce::String (rootTag);
            if (meterMode != nullptr)
                xml << " meterMode=\"" << meterMode << "\"";
            xml << ">";
            for (const auto& [id, value] : values)
                xml << "<PARAM id=\"" << id << "\" value=\"" << juce::String (value) << "\"/>";
            xml << "</" << rootTag << ">";

            juce::MemoryOutputStream input;
            input.writeInt (0x21324356);
            input.writeInt ((int) xml.getNumBytesAsUTF8());
            input << xml;
            input.writeByte (0);

            VodeZeroAudioProcessor processor;
            processor.setStateInformation (input.getData(), (int) input.getDataSize());
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            ASSERT_TRUE (folder.getChildFile (name).replaceWithData (saved.getData(), saved.getSize()));
        };

        const juce::String version (JucePlugin_VersionString);
        {
            VodeZeroAudioProcessor fresh;
            juce::MemoryBlock saved;
            fresh.getStateInformation (saved);
            ASSERT_TRUE (folder.getChildFile (version + "-defaults.state").replaceWithData (saved.getData(), saved.getSize()));
        }
        write (version + "-every-parameter-moved.state", everyParameterMoved, "VODEZERO", nullptr);
        write (version + "-meter-mode-output.state", someMoved, "VODEZERO", "1");
        write (version + "-lower-case-root.state", someMoved, "vodezero", "0");
    }
}  // namespace
