#pragma once

// The plug-in's factory presets as zevo-render offers them: by name for
// --preset, as --set values for the render, and listed by --list-presets.
// The presets themselves are one table (resources/presets/FactoryPresets.h).
#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace render
{
    // The row of the preset of that name (letter case aside), or -1.
    int factoryPresetIndex (const juce::String& name);

    juce::String factoryPresetName (int row);

    // The preset's values as ID and value text, as --set takes them.
    std::vector<std::pair<juce::String, juce::String>> factoryPresetSettings (int row);

    // Every preset: its name, what it is for and its settings; and the same
    // as a JSON array.
    juce::String listFactoryPresets();
    juce::var listFactoryPresetsAsJson();
}
