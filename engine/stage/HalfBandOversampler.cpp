#include "engine/stage/HalfBandOversampler.h"

HalfBandOversampler::HalfBandOversampler (const HalfBandDesign& design)
    : usable (design.fitsTheStage())
{
    // A design of other lengths is never read: the loops would run past its
    // coefficients. The stage is then left unused (see isUsable).
    if (usable)
    {
        upTaps.set (design.up->getRawCoefficients());
        downTaps.set (design.down->getRawCoefficients());
    }
}

void HalfBandOversampler::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto channels = juce::jmax (1, static_cast<int> (spec.numChannels));
    memories.assign (static_cast<size_t> (channels), {});
    oversampled.setSize (channels, 2 * juce::jmax (1, static_cast<int> (spec.maximumBlockSize)));

    for (auto& memory : memories)
    {
        memory.up.prepare (halfband::UpTaps::span, runLength);
        memory.even.prepare (halfband::DownTaps::span, runLength);
        memory.odd.prepare (halfband::downOddDelay, runLength);
    }

    reset();
}

void HalfBandOversampler::reset()
{
    oversampled.clear();
    for (auto& memory : memories)
    {
        memory.up.clear();
        memory.even.clear();
        memory.odd.clear();
    }
}

float HalfBandOversampler::getLatencyInSamples() const noexcept
{
    return static_cast<float> (latencyInSamples);
}

juce::dsp::AudioBlock<float> HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const auto numChannels = static_cast<int> (input.getNumChannels());
    const auto numSamples = static_cast<int> (input.getNumSamples());
    jassert (numChannels <= static_cast<int> (memories.size()) && 2 * numSamples <= oversampled.getNumSamples());

    // The stage's gain of 2 makes up for the zeros stuffed between the
    // samples; the framework doubles every input as it enters the memory.
    const auto enter = [this, &input] (int channel, int start, int count) {
        const float* x = input.getChannelPointer (static_cast<size_t> (channel)) + start;
        float* h = memories[static_cast<size_t> (channel)].up.append (count);
        for (int i = 0; i < count; ++i)
            h[i] = 2.0f * x[i];
        return h;
    };
    const auto out = [this] (int channel, int start) { return oversampled.getWritePointer (channel) + 2 * start; };

    for (int start = 0; start < numSamples; start += runLength)
    {
        const int count = juce::jmin (runLength, numSamples - start);
        if (numChannels == 2)
        {
            const float* left = enter (0, start, count);
            const float* right = enter (1, start, count);
            filters.upsample (upTaps, left, right, out (0, start), out (1, start), count);
        }
        else
        {
            for (int c = 0; c < numChannels; ++c)
                filters.upsample (upTaps, enter (c, start, count), out (c, start), count);
        }
    }

    return juce::dsp::AudioBlock<float> (oversampled).getSubBlock (0, static_cast<size_t> (2 * numSamples));
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto numChannels = static_cast<int> (output.getNumChannels());
    const auto numSamples = static_cast<int> (output.getNumSamples());
    jassert (numChannels <= static_cast<int> (memories.size()) && 2 * numSamples <= oversampled.getNumSamples());

    struct Phases
    {
        const float* even;
        const float* odd;
    };
    const auto enter = [this] (int channel, int start, int count) {
        auto& memory = memories[static_cast<size_t> (channel)];
        float* even = memory.even.append (count);
        float* odd = memory.odd.append (count);
        halfband::splitPhases (oversampled.getReadPointer (channel) + 2 * start, even, odd, count);
        return Phases { even, odd };
    };
    const auto out = [&output] (int channel, int start) { return output.getChannelPointer (static_cast<size_t> (channel)) + start; };

    for (int start = 0; start < numSamples; start += runLength)
    {
        const int count = juce::jmin (runLength, numSamples - start);
        if (numChannels == 2)
        {
            const auto left = enter (0, start, count);
            const auto right = enter (1, start, count);
            filters.downsample (downTaps, left.even, left.odd, right.even, right.odd, out (0, start), out (1, start), count);
        }
        else
        {
            for (int c = 0; c < numChannels; ++c)
            {
                const auto phases = enter (c, start, count);
                filters.downsample (downTaps, phases.even, phases.odd, out (c, start), count);
            }
        }
    }
}
