#pragma once

// What configures the plug-in before a render: the bundle, the preset and the
// --set values. Checked once before anything is rendered; then every input
// gets a fresh instance set up the same way, so a file renders the same alone
// or in a batch.
#include "Arguments.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace render
{
    class PluginSetup
    {
    public:
        // Reads the preset file, if one was given. Throws UserError.
        explicit PluginSetup (const Options& options);

        // A new instance at this rate, with the preset applied first and the
        // --set values on top. Throws UserError naming what cannot be honoured.
        std::unique_ptr<juce::AudioPluginInstance> instantiate (double sampleRate) const;

        int blockSize() const noexcept { return block; }
        const juce::File& bundle() const noexcept { return bundleFile; }

    private:
        juce::File bundleFile;
        int block;
        juce::File presetFile;
        std::optional<juce::MemoryBlock> preset;
        std::vector<std::pair<juce::String, juce::String>> settings;
    };
}
