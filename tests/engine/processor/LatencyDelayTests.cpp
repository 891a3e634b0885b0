// The bypass delay against the plainest model of it: one ring per channel,
// one sample at a time.
#include "engine/processor/LatencyDelay.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
    struct ModelDelay
    {
        std::vector<std::vector<float>> rings;
        int position = 0;

        ModelDelay (int channels, int delay) : rings (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (delay), 0.0f)) {}

        void run (juce::AudioBuffer<float>& buffer, int numChannels, bool replace)
        {
            const int delay = static_cast<int> (rings[0].size());
            if (delay == 0)
                return;
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                for (int c = 0; c < numChannels && c < static_cast<int> (rings.size()); ++c)
                {
                    auto& slot = rings[static_cast<size_t> (c)][static_cast<size_t> (position)];
                    const float delayed = slot;
                    slot = buffer.getSample (c, i);
                    if (replace)
                        buffer.setSample (c, i, delayed);
                }
                position = (position + 1) % delay;
            }
        }
    };
}  // namespace

TEST (LatencyDelay, MatchesASampleBySampleRingForAnyMixOfBlocks)
{
    struct Case
    {
        int channels, delay, channelsPassed;
    };
    const Case cases[] = { { 2, 49, 2 }, { 1, 49, 1 }, { 2, 1, 2 }, { 2, 7, 1 }, { 2, 0, 2 }, { 1, 300, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("delay " + std::to_string (c.delay) + ", channels " + std::to_string (c.channels));
        LatencyDelay delay (c.delay);
        delay.prepare ({ 48000.0, 700, static_cast<juce::uint32> (c.channels) });
        delay.setDelay (c.delay);
        ModelDelay model (c.channels, c.delay);
        std::mt19937 rng (static_cast<unsigned> (c.delay + 17 * c.channels));
        std::uniform_int_distribution<int> length (1, 700);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

        for (int block = 0; block < 200; ++block)
        {
            juce::AudioBuffer<float> buffer (c.channels, length (rng));
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, sample (rng));
            auto expected = buffer;

            // Mostly processed, sometimes only remembered, as when the host
            // switches bypass on and off.
            const bool replace = block % 3 != 1;
            if (replace)
                delay.process (buffer, c.channelsPassed);
            else
                delay.remember (buffer, c.channelsPassed);
            model.run (expected, c.channelsPassed, replace);

            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), expected.getSample (ch, i)) << "block " << block << " channel " << ch << " sample " << i;
        }
    }
}
