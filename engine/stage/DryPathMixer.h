#pragma once

#include "engine/stage/SampleHistory.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

// MIX and the on/off switch: keeps the unprocessed signal, delayed by the wet
// path's latency, and mixes it with the processed signal, with the same
// output, bit for bit, as juce::dsp::DryWetMixer<float> constructed with a
// maximum wet latency of 256 and its default (linear) mixing rule: wet gain
// = mix, dry gain = 1 - mix, each ramped linearly over 50 ms by the
// framework's own juce::SmoothedValue, starting at full wet.
//
// The framework's mixer runs its dry signal through a Thiran-interpolated
// delay line, sample by sample. For a whole-sample delay d its interpolation
// coefficient is 0 and its output is x[n - d] + 0 * (x[n - d + 1] - y[n - 1]),
// which is x[n - d] itself except for the sign of a zero (and a denormal,
// which the signal path's flush-to-zero mode reads as a zero). Here the delay
// is a plain copy, and only the rare samples where that term can matter are
// formed as the framework forms them. Where the framework's difference
// would overflow (inputs beyond half the float range) it would turn the delay
// line's memory into NaN for good; this one stays finite.
class DryPathMixer
{
public:
    DryPathMixer();

    // Allocates for spec.numChannels channels and blocks of up to
    // spec.maximumBlockSize samples at spec.sampleRate, and resets.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // The dry signal's delay in whole samples, 0 to 256.
    void setWetLatency (int samples);

    // Clears the delay and ends any ramp: both gains stand at their targets.
    void reset();

    // 0 (dry) to 1 (wet); a change ramps over 50 ms from the current gains.
    void setWetMixProportion (float newWetMixProportion);

    // Takes the unprocessed block before the wet path changes it...
    void pushDrySamples (const juce::dsp::AudioBlock<const float> drySamples) noexcept;

    // ...and mixes the delayed dry signal into the processed block, which has
    // the same channels and length.
    void mixWetSamples (juce::dsp::AudioBlock<float> wetSamples) noexcept;

    static constexpr int maximumWetLatency = 256;

private:
    struct ChannelDelay
    {
        SampleHistory input;                // the unprocessed samples, delay samples back
        const float* lastPushed = nullptr;  // the block pushed last, in input
        float lastOutput = 0.0f;            // the delay line's previous output (its Thiran state)
    };

    void update();
    void fillGains (int numSamples) noexcept;
    template <bool ramping>
    void mixChannel (ChannelDelay&, float* wet, int numSamples) noexcept;

    std::vector<ChannelDelay> channels;
    std::vector<float> wetGains, dryGains;  // per sample while a ramp runs
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> dryVolume, wetVolume;
    float mix = 1.0f;
    double sampleRate = 44100.0;
    int delay = 0;
    int maxBlock = 1;

    JUCE_DECLARE_NON_COPYABLE (DryPathMixer)
};
