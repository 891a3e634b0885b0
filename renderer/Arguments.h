#pragma once

// The command line of zevo-render, parsed into one plain record.
#include "writing/OutputFormat.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace render
{
    // The VST3 bundle loaded unless --plugin says otherwise: the one this
    // build made, when the program runs from its build tree, else the first
    // installed copy (PluginLocation.cpp).
    juce::File defaultBundle();

    struct Options
    {
        juce::Array<juce::File> inputs;                               // none: render the built-in programme
        juce::File output;                                            // --out: the one output's WAV or FLAC
        juce::File outputFolder;                                      // --out-dir: where every output goes
        juce::File bundle;                                            // the VST3 or LV2 bundle to host
        juce::File preset;                                            // --preset: a .vstpreset to start from
        int factoryPreset = -1;                                       // --preset NAME: its row, or -1
        juce::File savePreset;                                        // --save-preset: where the settings used go
        std::vector<std::pair<juce::String, juce::String>> settings;  // ID, value text, in the order given
        int blockSize = 512;
        int jobs = 0;              // renders at once; 0 until set: one per core
        OutputFormat format;       // --format, --bits, --dither (--float: --bits 32)
        bool keepMetadata = true;  // --strip-metadata: none
        bool loudness = true;      // --no-loudness: no loudness figures
        bool overwrite = false;
        bool picture = true;
        bool listParameters = false;
        bool json = false;
        bool help = false;
        bool listPresets = false;  // --list-presets
        bool version = false;      // --version
    };

    // The most --jobs takes: far beyond any machine's cores, still few
    // enough processes for any system.
    constexpr int maxJobs = 256;

    // Throws UserError for anything it cannot make sense of. workingDirectory
    // anchors relative paths.
    Options parseArguments (const juce::StringArray& arguments, const juce::File& workingDirectory);

    juce::String usageText();
}
