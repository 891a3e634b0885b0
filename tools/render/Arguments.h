#pragma once

// The command line of zevo-render, parsed into one plain record.
#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace render
{
    struct Options
    {
        juce::File input;                  // none: render the built-in programme
        juce::File output;                 // always set after parsing (a default when not given)
        bool outputGiven = false;
        juce::File bundle;                 // the VST3 bundle to host
        std::vector<std::pair<juce::String, juce::String>> settings;   // ID, value text, in the order given
        int blockSize = 512;
        bool floatOutput = false;
        bool overwrite = false;
        bool picture = true;
        bool listParameters = false;
        bool help = false;
    };

    // Throws UserError for anything it cannot make sense of. workingDirectory
    // anchors relative paths and the default output folder.
    Options parseArguments (const juce::StringArray& arguments, const juce::File& workingDirectory);

    // Where the WAV goes when --out is not given: beside the input as
    // <stem>-umbra.wav, or out/zevo-render-default.wav under the working
    // directory for the built-in programme.
    juce::File defaultOutputFor (const juce::File& input, const juce::File& workingDirectory);

    juce::String usageText();
}
