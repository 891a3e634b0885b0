#pragma once

// The report printed on stdout after a render.
#include "Levels.h"

#include <juce_core/juce_core.h>

namespace render
{
    struct SummaryFacts
    {
        juce::String source;          // input file path or the built-in programme
        juce::File bundle;
        double sampleRate = 0.0;
        int channels = 0;
        int samples = 0;
        int blockSize = 0;
        juce::String settings;
        Level input, output;
        LevelDifference difference;
        int latencySamples = 0;
        double renderSeconds = 0.0;
        juce::File wav;
        bool floatWav = false;
        juce::File png;               // none when the picture was skipped
    };

    juce::String formatSummary (const SummaryFacts& facts);

    // "stereo, 48000 Hz, 8.00 s"
    juce::String describeAudio (int channels, double sampleRate, int samples);
}
