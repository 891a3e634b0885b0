#include "engine/LatencyDelay.h"

#include <cstdint>
#include <cstring>
#include <utility>

void LatencyDelay::prepare (int numChannels, int delaySamples)
{
    delay = juce::jmax (0, delaySamples);
    memory.setSize (juce::jmax (1, numChannels), juce::jmax (1, delay));
    reset();
}

void LatencyDelay::reset()
{
    memory.clear();
    writePosition = 0;
}

template <bool replaceWithDelayed>
void LatencyDelay::run (float* const* channels, int numChannels, int numSamples)
{
    if (delay == 0)
        return;

    const auto channelsToRun = juce::jmin (numChannels, memory.getNumChannels());

    for (int c = 0; c < channelsToRun; ++c)
    {
        auto* ring = memory.getWritePointer (c);
        auto* samples = channels[c];

        // The same exchange as one sample at a time (read the ring at the
        // write position, store the new sample there, move on), done as runs
        // of copies between the wrap points of the ring.
        // When only remembering, samples that the rest of the block will
        // overwrite in the ring before anyone reads them are not copied.
        const auto skipped = replaceWithDelayed ? 0 : juce::jmax (0, numSamples - delay);
        auto position = static_cast<int> ((static_cast<std::int64_t> (writePosition) + skipped) % delay);
        for (int done = skipped; done < numSamples;)
        {
            const auto run = juce::jmin (numSamples - done, delay - position);
            if constexpr (replaceWithDelayed)
            {
                for (int i = 0; i < run; ++i)
                    std::swap (ring[position + i], samples[done + i]);
            }
            else
            {
                std::memcpy (ring + position, samples + done, static_cast<size_t> (run) * sizeof (float));
            }
            done += run;
            position += run;
            if (position == delay)
                position = 0;
        }
    }

    writePosition = static_cast<int> ((static_cast<std::int64_t> (writePosition) + numSamples) % delay);
}

void LatencyDelay::process (juce::AudioBuffer<float>& buffer, int numChannels)
{
    run<true> (buffer.getArrayOfWritePointers(), numChannels, buffer.getNumSamples());
}

void LatencyDelay::remember (const juce::AudioBuffer<float>& buffer, int numChannels)
{
    // The samples are only read; the const_cast lets one loop serve both uses.
    run<false> (const_cast<float* const*> (buffer.getArrayOfReadPointers()), numChannels, buffer.getNumSamples());
}
