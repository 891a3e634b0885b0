#include "writing/SampleQuantiser.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace render
{
    SampleQuantiser::SampleQuantiser (const OutputFormat& format) : width (format.bits), dither (format.dithered()) {}

    void SampleQuantiser::seedFrom (const juce::AudioBuffer<float>& input, int start, int count)
    {
        // FNV-1a over the samples' bits, frame by frame, channel by channel.
        for (int i = 0; i < count && seeded < seedFrames; ++i, ++seeded)
            for (int c = 0; c < input.getNumChannels(); ++c)
            {
                juce::uint32 bits;
                const auto sample = input.getSample (c, start + i);
                std::memcpy (&bits, &sample, sizeof (bits));
                for (int shift = 0; shift < 32; shift += 8)
                {
                    seed ^= (bits >> shift) & 0xff;
                    seed *= 0x100000001b3ull;
                }
            }
    }

    double SampleQuantiser::ditherAt (juce::int64 frame, int channel) const noexcept
    {
        // A counter-based generator (SplitMix64's mixing) over the sample's
        // place: the same noise for a sample however the audio is split up.
        auto z = seed + ((juce::uint64) frame * 2 + (juce::uint64) channel + 1) * 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        constexpr double unit = 1.0 / 16777216.0;
        return (double) (z >> 40) * unit - (double) ((z >> 16) & 0xffffff) * unit;
    }

    void SampleQuantiser::quantise (const float* samples, int* destination, int count, int channel, juce::int64 firstFrame) const
    {
        if (width == 24)
        {
            // As the framework's writers do: to 32 bits, rounded, then the
            // top 24 of them.
            for (int i = 0; i < count; ++i)
            {
                const double x = samples[i];
                const auto wide = x <= -1.0  ? std::numeric_limits<int>::min()
                                  : x >= 1.0 ? std::numeric_limits<int>::max()
                                             : juce::roundToInt (std::numeric_limits<int>::max() * x);
                destination[i] = wide >> 8;
            }
            return;
        }
        for (int i = 0; i < count; ++i)
        {
            const double x = samples[i];
            const auto noise = dither ? ditherAt (firstFrame + i, channel) : 0.0;
            const auto step = std::isfinite (x) ? std::floor (x * 32768.0 + noise + 0.5) : 0.0;
            destination[i] = (int) juce::jlimit (-32768.0, 32767.0, step);
        }
    }
}
