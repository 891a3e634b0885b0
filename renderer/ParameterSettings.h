#pragma once

// Turning "--set ID=TEXT" into values of the hosted plug-in's parameters,
// the way a host does: find the parameter by the ID its format gives it (VST3
// or LV2), then let the plug-in's own parser read the text.
#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace render
{
    // The plug-in's parameter IDs, the words users type after --set, from
    // its parameter table (which the plug-in's VST3 identifiers come from
    // too).
    const juce::StringArray& parameterIds();

    struct ParameterChange
    {
        juce::String id;
        juce::AudioProcessorParameter* parameter = nullptr;
        float normalisedValue = 0.0f;
    };

    // Resolves every setting against the instance without changing anything.
    // Throws UserError naming the valid IDs or the texts/range a parameter
    // takes when a setting cannot be honoured.
    std::vector<ParameterChange> resolveSettings (juce::AudioPluginInstance& instance,
                                                  const std::vector<std::pair<juce::String, juce::String>>& settings);

    void applySettings (const std::vector<ParameterChange>& changes);

    // (ID, value text) for every parameter the plug-in has, in its own order.
    std::vector<std::pair<juce::String, juce::String>> currentValues (juce::AudioPluginInstance& instance);

    // "input=34.0 dB  output=0.0 dB ..." for every parameter with a known ID.
    juce::String describeCurrentValues (juce::AudioPluginInstance& instance, const juce::String& separator);

    // The table --list prints: ID, name, current text and what it accepts.
    juce::String listParameters (juce::AudioPluginInstance& instance);

    // The same as a JSON array of objects: id, name, value, default, the
    // choices or the minimum and maximum texts, and what a --set accepts.
    juce::var listParametersAsJson (juce::AudioPluginInstance& instance);
}
