#pragma once

// VST3 preset files (.vstpreset), the settings files DAWs export and import.
// The framework's VST3 hosting reads and writes them through the hosted
// plug-in's own component and controller, exactly as a DAW does, so a preset
// carries the plug-in's whole state, checked against its class identifier.
#include <juce_audio_processors/juce_audio_processors.h>

namespace render
{
    // Reads the file; throws UserError when it cannot be read.
    juce::MemoryBlock readPresetFile (const juce::File& file);

    // Applies a preset to the instance. Throws UserError when the instance is
    // not a VST3 or the preset is not one of this plug-in's.
    void applyPreset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& preset, const juce::File& source);

    // The instance's current settings as a preset file's contents. Throws
    // UserError when the instance is not a VST3.
    juce::MemoryBlock makePreset (juce::AudioPluginInstance& instance);
}
