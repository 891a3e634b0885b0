#pragma once

// The PNG beside every render: input and output waveforms over time, and the
// level difference between them in dB. Drawn with JUCE's software renderer,
// so it needs no display (fonts come from the system's font files).
#include "Levels.h"

#include <juce_graphics/juce_graphics.h>

namespace render
{
    struct PictureText
    {
        juce::String title;     // e.g. "ZEVO DORO UMBRA: drums.wav"
        juce::String details;   // rate, channels, length, latency
        juce::String settings;  // the parameter values the render used
    };

    juce::Image drawPicture (const juce::AudioBuffer<float>& input,
                             const juce::AudioBuffer<float>& output,
                             double sampleRate,
                             const LevelDifference& difference,
                             const PictureText& text);

    // Throws std::runtime_error when the file cannot be written.
    void writePng (const juce::Image& image, const juce::File& file);
}
