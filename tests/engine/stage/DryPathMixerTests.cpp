// The dry path's delay on its own, where it may differ from the framework's
// mixer: a plain delay stays exact however large the samples.
#include "engine/stage/DryPathMixer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>

TEST (DryPathMixer, IsAPlainDelayEvenWhereDifferencesOverflow)
{
    // The framework's delay line forms the difference of a sample and its
    // previous output, which decides the sign of a zero output; for samples
    // beyond half the float range it overflows, and the NaN that follows
    // would stay in its memory for good.
    constexpr int delay = 49, length = 400;
    DryPathMixer mixer;
    mixer.prepare ({ 48000.0, 100, 1 });
    mixer.setWetLatency (delay);
    mixer.setWetMixProportion (0.0f);
    mixer.reset();  // no ramp: dry alone from the first sample

    float input[length], output[length];
    for (int i = 0; i < length; ++i)
    {
        const float pattern[] = { -FLT_MAX, -0.0f, 3.0e38f };
        input[i] = pattern[i % 3] * (i < 200 ? 1.0f : 1.0e-38f);
    }

    for (int start = 0; start < length; start += 100)
    {
        float* channel = output + start;
        std::memcpy (channel, input + start, 100 * sizeof (float));
        juce::dsp::AudioBlock<float> block (&channel, 1, 100);
        mixer.pushDrySamples (block);
        block.clear();  // the wet signal, silent
        mixer.mixWetSamples (block);
    }

    for (int i = delay; i < length; ++i)
        ASSERT_EQ (output[i], input[i - delay]) << "sample " << i;
}
