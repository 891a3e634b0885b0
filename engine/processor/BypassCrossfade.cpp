#include "engine/processor/BypassCrossfade.h"

#include <cmath>

void BypassCrossfade::prepare (const juce::dsp::ProcessSpec& spec)
{
    length = juce::jmax (1, (int) std::floor (0.05 * spec.sampleRate));
    reset();
}

void BypassCrossfade::reset() noexcept
{
    remaining = 0;
    side = Side::none;
}

void BypassCrossfade::beginBlock (Side requested)
{
    if (side != Side::none && requested != side)
        remaining = length - remaining;  // a switch during a fade turns it round where it is

    side = requested;
}

void BypassCrossfade::apply (const juce::dsp::AudioBlock<const float>& from, juce::dsp::AudioBlock<float>& into)
{
    if (remaining == 0)
        return;

    const auto numSamples = juce::jmin ((int) into.getNumSamples(), remaining);
    const auto step = 1.0f / (float) length;
    const auto start = (float) (length - remaining);

    for (size_t c = 0; c < into.getNumChannels(); ++c)
    {
        const auto* source = from.getChannelPointer (c);
        auto* destination = into.getChannelPointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto toward = (start + (float) i) * step;
            destination[i] = source[i] + (destination[i] - source[i]) * toward;
        }
    }

    remaining -= numSamples;
}
