#pragma once

// The report printed on stdout after a render: text for people, or JSON
// for scripts (--json).
#include "measuring/Levels.h"
#include "measuring/Loudness.h"
#include "writing/OutputFormat.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace render
{
    struct SummaryFacts
    {
        juce::String inputName;      // input file path, or "built-in programme"
        juce::String source;         // the same with its format, for people
        juce::StringArray warnings;  // what to know about the input, one a line
        juce::File bundle;
        double sampleRate = 0.0;
        int channels = 0;
        juce::int64 samples = 0;
        int blockSize = 0;
        std::vector<std::pair<juce::String, juce::String>> settings;  // ID, value text
        Level input, output;
        std::optional<Loudness> inputLoudness, outputLoudness;  // none with --no-loudness
        LevelDifference difference;
        int latencySamples = 0;
        double renderSeconds = 0.0;
        juce::File outputFile;
        OutputFormat format;
        bool rf64 = false;                // a WAV past 4 GiB
        juce::StringArray metadata;       // the chunks and blocks written
        bool metadataStripped = false;    // --strip-metadata
        juce::StringArray metadataNotes;  // what the output's format could not hold
        juce::File png;                   // none when the picture was skipped
    };

    juce::String formatSummary (const SummaryFacts& facts);

    // One rendered file as a JSON object: input, audio, settings, levels, the
    // largest level difference, latency, timing and the output paths. Levels
    // of silence are null (JSON has no infinity).
    juce::var summaryAsJson (const SummaryFacts& facts);

    // One input that could not be rendered, as a JSON object.
    juce::var failureAsJson (const juce::String& input, const juce::String& reason);

    // "stereo, 48000 Hz, 8.00 s"
    juce::String describeAudio (int channels, double sampleRate, juce::int64 samples);

    // "-14.0 LUFS, range 5.2 LU, true peak -1.0 dBTP"
    juce::String describeLoudness (const Loudness& loudness);
}
