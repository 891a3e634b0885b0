#pragma once

// The rendered float samples as the integers an output stores, 16- or 24-bit
// (32-bit float is stored as it is). 24-bit is rounded as the framework's
// writers round it, so a 24-bit output is the bytes it always was. 16-bit is
// rounded to the nearest step after TPDF dither (the difference of two
// uniform random numbers, up to one step either way), unless --dither none
// asks for plain rounding: without dither, the last bit follows the signal
// and quiet passages fade into distortion rather than into noise.
//
// The dither's noise depends on nothing but the file: it is seeded from the
// input's first samples, and each sample's noise comes from its place in the
// file and its channel, whatever the stretches the audio streams in. So a
// render is the same bytes on every run and for any --jobs, and two copies
// of one file render alike.
#include <juce_audio_basics/juce_audio_basics.h>

#include "writing/OutputFormat.h"

namespace render
{
    class SampleQuantiser
    {
    public:
        explicit SampleQuantiser (const OutputFormat& format);

        // The input's frames in order, as they stream past; the first
        // seedFrames of them (or all of a shorter input) seed the dither.
        // All of them have arrived before the first output sample does.
        static constexpr int seedFrames = 4096;
        void seedFrom (const juce::AudioBuffer<float>& input, int start, int count);

        // count samples of one channel, the first of them frame firstFrame
        // of the output, as integers of the output's width.
        void quantise (const float* samples, int* destination, int count, int channel, juce::int64 firstFrame) const;

    private:
        double ditherAt (juce::int64 frame, int channel) const noexcept;

        int width;
        bool dither;
        juce::uint64 seed = 0xcbf29ce484222325ull;  // FNV-1a's offset basis, until the samples come
        juce::int64 seeded = 0;
    };
}
