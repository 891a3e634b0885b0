#pragma once

// What the output files are: WAV or FLAC, their bits per sample, and how a
// 16-bit output is dithered.
#include <juce_core/juce_core.h>

namespace render
{
    struct OutputFormat
    {
        enum class Container
        {
            wav,
            flac
        };
        Container container = Container::wav;
        int bits = 24;       // 16 or 24 (integer), or 32 (float, WAV only)
        bool dither = true;  // TPDF dither on 16-bit output (--dither tpdf, the default)

        bool flac() const noexcept { return container == Container::flac; }
        bool floatingPoint() const noexcept { return bits == 32; }
        bool dithered() const noexcept { return bits == 16 && dither; }
        juce::String extension() const { return flac() ? "flac" : "wav"; }

        // "WAV, 24-bit", "FLAC, 16-bit, TPDF dither", "WAV, 32-bit float"
        juce::String describe() const
        {
            return juce::String (flac() ? "FLAC, " : "WAV, ") + juce::String (bits) + "-bit"
                   + (floatingPoint() ? " float" : "") + (bits == 16 ? (dither ? ", TPDF dither" : ", no dither") : "");
        }
    };
}
