#pragma once

// The Broadcast WAV extension chunk of an output. The output is aligned
// sample for sample with its input, so the input's bext holds as it is, its
// TimeReference (where the file sits on a timeline) included; the render
// adds one line to its coding history in the form EBU Tech 3285 gives
// ("A=PCM,F=48000,W=24,M=stereo,T=ZEVO DORO UMBRA 1.0.0"). A bext of
// version 2 or later also carries loudness figures, which once the render
// has changed the audio must be the output's own.
#include <juce_core/juce_core.h>

#include <optional>

namespace render
{
    // The fixed part every bext has, before its coding history.
    constexpr size_t bextFixedBytes = 602;

    // "A=PCM,F=48000,W=24,M=stereo,T=ZEVO DORO UMBRA 1.0.0", for an output
    // of these channels, rate and bits per sample.
    juce::String codingHistoryLine (double sampleRate, int bits, int channels);

    // The bext with the line appended to its coding history, which each
    // line ends with a carriage return and a line feed.
    juce::MemoryBlock withCodingHistory (const juce::MemoryBlock& bext, const juce::String& line);

    int bextVersion (const juce::MemoryBlock& bext);

    // The loudness figures of a version 2 bext; none where a figure is
    // undefined (silence).
    struct BextLoudness
    {
        std::optional<double> integratedLufs, rangeLu, truePeakDbtp, maxMomentaryLufs, maxShortTermLufs;
    };

    // Writes them into a bext of version 2 or later (in hundredths, as the
    // chunk keeps them; 0x7fff, "not computed", for a figure that is
    // undefined); leaves an earlier version as it is.
    void setBextLoudness (juce::MemoryBlock& bext, const BextLoudness& loudness);
}
