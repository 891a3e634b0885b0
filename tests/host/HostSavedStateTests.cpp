// A component state as the 1.0.0 module gave it to its host (the plug-in's
// block, then the wrapper's trailer with the bypass flag), kept in
// tests/fixtures/states: the current module loads it to the same parameters
// and bypass, and writes the very same bytes back.
#include "host/HostFixture.h"
#include "support/TestPaths.h"
#include "host/HostStateSupport.h"

#include <gtest/gtest.h>

namespace
{
    const char* const componentFixture = "1.0.0-every-parameter-moved-bypassed.vst3component";

    // Normalised values, set as a host's automation would set them, by the
    // parameters' VST3 identifiers, and the values the plug-in made of them.
    struct Moved
    {
        const ParameterTable::Parameter& parameter;
        float normalised;
        const char* text;
    };
    const Moved movedValues[] = {
        // clang-format off
        { ParameterTable::input, 0.25f, "15.0 dB" },
        { ParameterTable::output, 0.8f, "14.4 dB" },
        { ParameterTable::attack, 0.1f, "28 \xc2\xb5s" },
        { ParameterTable::release, 0.9f, "900 ms" },
        { ParameterTable::ratio, 0.75f, "20" },
        { ParameterTable::mix, 0.4f, "40 %" },
        { ParameterTable::trim, 0.0f, "Off" },
        { ParameterTable::active, 0.0f, "Off" },
        // clang-format on
    };

    // An instance given those values and bypassed, with one block processed
    // so the changes have reached the plug-in.
    std::unique_ptr<juce::AudioPluginInstance> movedAndBypassed()
    {
        auto instance = host::load (48000.0, 64);
        if (instance == nullptr)
            return {};
        instance->prepareToPlay (48000.0, 64);

        for (const auto& moved : movedValues)
            host::vst3Parameter (*instance, moved.parameter)->setValueNotifyingHost (moved.normalised);
        instance->getBypassParameter()->setValueNotifyingHost (1.0f);

        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        buffer.clear();
        instance->processBlock (buffer, midi);
        return instance;
    }
}

TEST (HostSavedState, ComponentStateOfTheFirstVersionLoadsTheSame)
{
    juce::MemoryBlock saved;
    ASSERT_TRUE (juce::File (testpaths::stateFixtures).getChildFile (componentFixture).loadFileAsData (saved));

    auto instance = host::load();
    ASSERT_NE (instance, nullptr);
    hoststate::setComponentState (*instance, saved);

    for (const auto& moved : movedValues)
    {
        auto* parameter = host::vst3Parameter (*instance, moved.parameter);
        ASSERT_NE (parameter, nullptr) << moved.parameter.id;
        EXPECT_EQ (parameter->getCurrentValueAsText(), juce::String::fromUTF8 (moved.text)) << moved.parameter.id;
    }
    EXPECT_EQ (instance->getBypassParameter()->getValue(), 1.0f);

    EXPECT_EQ (hoststate::componentState (*instance), saved);
}

// Writes the fixture with the module under test into $ZEVO_FIXTURE_OUT (set
// ZEVO_VST3_BUNDLE to the version's bundle). Only for adding a new version's
// states; the files already kept must never be rewritten.
TEST (HostSavedState, DISABLED_Write)
{
    const auto* out = std::getenv ("ZEVO_FIXTURE_OUT");
    ASSERT_NE (out, nullptr);

    auto instance = movedAndBypassed();
    ASSERT_NE (instance, nullptr);

    const auto state = hoststate::componentState (*instance);
    ASSERT_TRUE (juce::File (out).getChildFile (componentFixture).replaceWithData (state.getData(), state.getSize()));
}
