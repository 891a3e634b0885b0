#include "engine/stage/DryPathMixer.h"

#include "engine/simd/Sse2.h"

#include <cmath>
#include <cstring>

namespace
{
    // The ramp of both gains after a change of mix.
    constexpr double rampSeconds = 0.05;

    // The dry memory keeps the longest delay's worth of samples in front of
    // every new block, so a change of delay needs no new memory. It moves
    // them to its front only when a block no longer fits behind them: with
    // room for at least this many samples, small blocks move it rarely.
    constexpr int minimumRoom = 1024;
}

DryPathMixer::DryPathMixer()
{
    update();
    reset();
}

void DryPathMixer::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    maxBlock = juce::jmax (1, static_cast<int> (spec.maximumBlockSize));

    channels.resize (static_cast<size_t> (juce::jmax (1, static_cast<int> (spec.numChannels))));
    for (auto& channel : channels)
        channel.input.prepare (maximumWetLatency, juce::jmax (maxBlock, minimumRoom));
    wetGains.assign (static_cast<size_t> (maxBlock), 0.0f);
    dryGains.assign (static_cast<size_t> (maxBlock), 0.0f);

    update();
    reset();
}

void DryPathMixer::setWetLatency (int samples)
{
    delay = juce::jlimit (0, maximumWetLatency, samples);
}

void DryPathMixer::reset()
{
    dryVolume.reset (sampleRate, rampSeconds);
    wetVolume.reset (sampleRate, rampSeconds);

    for (auto& channel : channels)
    {
        channel.input.clear();
        channel.lastPushed = nullptr;
        channel.lastOutput = 0.0f;
    }
}

void DryPathMixer::setWetMixProportion (float newWetMixProportion)
{
    // Called at every block, mostly with the mix of the block before, which
    // would set both ramps to the targets they have: nothing to do then.
    const auto limited = juce::jlimit (0.0f, 1.0f, newWetMixProportion);
    if (limited == mix)
        return;

    mix = limited;
    update();
}

void DryPathMixer::update()
{
    // The linear rule: the two gains always add up to 1.
    dryVolume.setTargetValue (1.0f - mix);
    wetVolume.setTargetValue (mix);
}

void DryPathMixer::pushDrySamples (const juce::dsp::AudioBlock<const float> drySamples) noexcept
{
    const auto numSamples = static_cast<int> (drySamples.getNumSamples());
    jassert (drySamples.getNumChannels() <= channels.size() && numSamples <= maxBlock);

    for (size_t c = 0; c < drySamples.getNumChannels(); ++c)
    {
        auto& channel = channels[c];
        float* block = channel.input.append (numSamples);
        std::memcpy (block, drySamples.getChannelPointer (c), static_cast<size_t> (numSamples) * sizeof (float));
        channel.lastPushed = block;
    }
}

void DryPathMixer::fillGains (int numSamples) noexcept
{
    // One value of each ramp per sample, for all channels alike, as the
    // framework takes them.
    for (int i = 0; i < numSamples; ++i)
    {
        wetGains[static_cast<size_t> (i)] = wetVolume.getNextValue();
        dryGains[static_cast<size_t> (i)] = dryVolume.getNextValue();
    }
}

void DryPathMixer::mixWetSamples (juce::dsp::AudioBlock<float> wetSamples) noexcept
{
    const auto numSamples = static_cast<int> (wetSamples.getNumSamples());
    jassert (wetSamples.getNumChannels() <= channels.size() && numSamples <= maxBlock);

    if (wetVolume.isSmoothing() || dryVolume.isSmoothing())
    {
        fillGains (numSamples);
        for (size_t c = 0; c < wetSamples.getNumChannels(); ++c)
            mixChannel<true> (channels[c], wetSamples.getChannelPointer (c), numSamples);
    }
    else
    {
        for (size_t c = 0; c < wetSamples.getNumChannels(); ++c)
            mixChannel<false> (channels[c], wetSamples.getChannelPointer (c), numSamples);
    }
}

template <bool ramping>
void DryPathMixer::mixChannel (ChannelDelay& channel, float* wet, int numSamples) noexcept
{
    const float* input = channel.lastPushed;  // input[i] is this block's sample i
    jassert (input != nullptr);
    const float wetTarget = wetVolume.getTargetValue();
    const float dryTarget = dryVolume.getTargetValue();

    // The delay line's previous output, which the framework's formula
    // reads. Four-sample groups leave it unset, since each of their outputs
    // is input[i - delay]; the flag says when to take it from there.
    float previous = channel.lastOutput;
    bool previousIsPlain = false;

    const auto mixOne = [&] (int i) {
        if (previousIsPlain)
        {
            previous = input[i - 1 - delay];
            previousIsPlain = false;
        }

        // The framework's delay line output for sample i, formed as it forms
        // it (see the class comment).
        float dry = input[i];
        if (delay > 0)
        {
            const float difference = input[i - delay + 1] - previous;
            dry = input[i - delay] + 0.0f * (std::isfinite (difference) ? difference : 0.0f);
        }
        previous = dry;

        const float wetGain = ramping ? wetGains[static_cast<size_t> (i)] : wetTarget;
        const float dryGain = ramping ? dryGains[static_cast<size_t> (i)] : dryTarget;
        wet[i] = wet[i] * wetGain + dry * dryGain;
    };

    int i = 0;
#if ZEVO_SSE2
    // Four samples at a time, where none of the four delayed samples is a
    // negative zero or a denormal: then each is the delay line's output
    // exactly, and only the gains remain.
    if (delay > 0)
    {
        const __m128i exponentBits = _mm_set1_epi32 (0x7f800000);
        const __m128i zero = _mm_setzero_si128();
        const __m128 constantWetGain = _mm_set1_ps (wetTarget);
        const __m128 constantDryGain = _mm_set1_ps (dryTarget);

        for (; i + 4 <= numSamples; i += 4)
        {
            const __m128 dry = _mm_loadu_ps (input + i - delay);
            const __m128i bits = _mm_castps_si128 (dry);
            const __m128i belowNormal = _mm_cmpeq_epi32 (_mm_and_si128 (bits, exponentBits), zero);
            const __m128i positiveZero = _mm_cmpeq_epi32 (bits, zero);
            if (_mm_movemask_ps (_mm_castsi128_ps (_mm_andnot_si128 (positiveZero, belowNormal))) != 0)
            {
                for (int k = i; k < i + 4; ++k)
                    mixOne (k);
                continue;
            }

            const __m128 wetGain = ramping ? _mm_loadu_ps (wetGains.data() + i) : constantWetGain;
            const __m128 dryGain = ramping ? _mm_loadu_ps (dryGains.data() + i) : constantDryGain;
            _mm_storeu_ps (wet + i, _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (wet + i), wetGain), _mm_mul_ps (dry, dryGain)));
            previousIsPlain = true;
        }
    }
#endif
    for (; i < numSamples; ++i)
        mixOne (i);

    channel.lastOutput = previousIsPlain ? input[numSamples - 1 - delay] : previous;
}
