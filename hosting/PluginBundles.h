#pragma once

// Finding and loading a plug-in from its bundle, the way a host does, in
// either of the formats the plug-in ships as: a VST3 module (.vst3) or an LV2
// bundle (.lv2). Shared by zevo-render and the tests that host the built
// plug-in.
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace hosting
{
    enum class BundleKind
    {
        unknown,
        vst3,
        lv2
    };

    // By the bundle's extension, as hosts tell the formats apart.
    BundleKind kindOf (const juce::File& bundle);

    // "VST3" or "LV2", as JUCE names the formats.
    juce::String formatName (BundleKind);

    // The hosting format for the kind; null for an unknown kind.
    std::unique_ptr<juce::AudioPluginFormat> makeFormat (BundleKind);

    // The plug-ins the bundle holds, as a host's scan lists them.
    juce::OwnedArray<juce::PluginDescription> scanBundle (const juce::File& bundle);

    // An instance of the first plug-in in the bundle, or null with the reason
    // in error.
    std::unique_ptr<juce::AudioPluginInstance> loadBundle (const juce::File& bundle, double sampleRate, int blockSize,
                                                           juce::String& error);
}
