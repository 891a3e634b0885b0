#include "engine/LatencyDelay.h"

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
    auto position = writePosition;

    for (int c = 0; c < channelsToRun; ++c)
    {
        auto* ring = memory.getWritePointer (c);
        auto* samples = channels[c];
        position = writePosition;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto delayed = ring[position];
            ring[position] = samples[i];
            if constexpr (replaceWithDelayed)
                samples[i] = delayed;
            if (++position == delay)
                position = 0;
        }
    }

    writePosition = (writePosition + numSamples) % delay;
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
