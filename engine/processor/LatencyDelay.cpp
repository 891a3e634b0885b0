#include "engine/processor/LatencyDelay.h"

#include <cstdint>
#include <cstring>
#include <utility>

void LatencyDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    memory.setSize (juce::jmax (1, static_cast<int> (spec.numChannels)), juce::jmax (1, maximumDelay));
    reset();
}

void LatencyDelay::setDelay (int delaySamples) noexcept
{
    delay = juce::jlimit (0, maximumDelay, delaySamples);
    reset();
}

void LatencyDelay::reset() noexcept
{
    memory.clear();
    writePosition = 0;
}

template <bool replaceWithDelayed>
void LatencyDelay::run (const juce::dsp::AudioBlock<float>& block)
{
    if (delay == 0)
        return;

    const auto numSamples = (int) block.getNumSamples();
    const auto channelsToRun = juce::jmin ((int) block.getNumChannels(), memory.getNumChannels());

    if (! replaceWithDelayed && numSamples >= delay)
    {
        // When only remembering a block at least as long as the delay, only
        // its last delay samples can still be read: they become the whole
        // ring, oldest first, and the next exchange starts at its front.
        for (int c = 0; c < channelsToRun; ++c)
            std::memcpy (memory.getWritePointer (c), block.getChannelPointer ((size_t) c) + (numSamples - delay),
                         static_cast<size_t> (delay) * sizeof (float));
        writePosition = 0;
        return;
    }

    for (int c = 0; c < channelsToRun; ++c)
    {
        auto* ring = memory.getWritePointer (c);
        auto* samples = block.getChannelPointer ((size_t) c);

        // The same exchange as one sample at a time (read the ring at the
        // write position, store the new sample there, move on), done as runs
        // of copies between the wrap points of the ring.
        auto position = writePosition;
        for (int done = 0; done < numSamples;)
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

    // Remembering, the block is shorter than the delay and wraps at most
    // once; an exchange may be of any length.
    if constexpr (replaceWithDelayed)
        writePosition = static_cast<int> ((static_cast<std::int64_t> (writePosition) + numSamples) % delay);
    else
        writePosition = writePosition + numSamples >= delay ? writePosition + numSamples - delay : writePosition + numSamples;
}

void LatencyDelay::process (juce::AudioBuffer<float>& buffer, int numChannels)
{
    process (juce::dsp::AudioBlock<float> (buffer.getArrayOfWritePointers(),
                                           (size_t) juce::jmin (numChannels, buffer.getNumChannels()),
                                           (size_t) buffer.getNumSamples()));
}

void LatencyDelay::process (const juce::dsp::AudioBlock<float>& block)
{
    run<true> (block);
}

void LatencyDelay::remember (const juce::AudioBuffer<float>& buffer, int numChannels)
{
    // The samples are only read; the const_cast lets one loop serve both
    // uses without marking the buffer as written.
    remember (juce::dsp::AudioBlock<float> (const_cast<float* const*> (buffer.getArrayOfReadPointers()),
                                            (size_t) juce::jmin (numChannels, buffer.getNumChannels()),
                                            (size_t) buffer.getNumSamples()));
}

void LatencyDelay::remember (const juce::dsp::AudioBlock<float>& block)
{
    run<false> (block);
}
