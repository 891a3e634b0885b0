// Host bypass as a DAW switches it, through the built bundle.
#include "host/HostFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// A loud passage, then bypass during a quiet one, then back: the plug-in must
// come back as if it had never stopped (nothing of the loud passage, none of
// its old gain), with no click either way.
TEST (HostBypass, LeavingPlaysNothingFromBeforeItAndFadesBothWays)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int fade = 2400;  // 50 ms
    auto bypassed = host::load (rate, blockSize);
    auto reference = host::load (rate, blockSize);
    ASSERT_NE (bypassed, nullptr);
    ASSERT_NE (reference, nullptr);

    for (auto* instance : { bypassed.get(), reference.get() })
    {
        instance->prepareToPlay (rate, blockSize);
        host::parameterWithId (*instance, "100358090")->setValueNotifyingHost (0.75f);  // input 45 dB: hard compression
    }

    // 1 s loud, then quiet; bypass from 1.2 s to 2 s.
    const int total = 3 * (int) rate, bypassStart = 1200 * 48, bypassEnd = 2000 * 48;
    std::vector<float> heard, expected, input;
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            const auto t = (double) (start + i) / rate;
            const auto level = start + i < (int) rate ? 0.8 : 0.001;
            const auto x = (float) (level * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t));
            block.setSample (0, i, x);
            block.setSample (1, i, x);
            input.push_back (x);
        }
        auto copy = block;

        bypassed->getBypassParameter()->setValueNotifyingHost (start >= bypassStart && start < bypassEnd ? 1.0f : 0.0f);
        bypassed->processBlock (block, midi);
        reference->processBlock (copy, midi);

        for (int i = 0; i < blockSize; ++i)
        {
            heard.push_back (block.getSample (0, i));
            expected.push_back (copy.getSample (0, i));
        }
    }

    const auto delayedInput = [&] (int i) { return i >= 49 ? input[(size_t) (i - 49)] : 0.0f; };

    // Entering bypass: from the processed signal to the delayed input, every
    // sample between the two; then the delayed input exactly.
    for (int i = bypassStart; i < bypassEnd; ++i)
    {
        const auto lo = juce::jmin (expected[(size_t) i], delayedInput (i)) - 1.0e-6f;
        const auto hi = juce::jmax (expected[(size_t) i], delayedInput (i)) + 1.0e-6f;
        ASSERT_TRUE (heard[(size_t) i] >= lo && heard[(size_t) i] <= hi) << "sample " << i;
        if (i >= bypassStart + fade)
        {
            ASSERT_EQ (heard[(size_t) i], delayedInput (i)) << "sample " << i;
        }
    }

    // Leaving bypass: nothing of the loud passage (the quiet input is a
    // thousandth of full scale), every sample between the delayed input and
    // what a never-bypassed instance plays, then exactly that.
    for (int i = bypassEnd; i < total; ++i)
    {
        ASSERT_LT (std::abs (heard[(size_t) i]), 0.01f) << "sample " << i;
        const auto lo = juce::jmin (expected[(size_t) i], delayedInput (i)) - 1.0e-6f;
        const auto hi = juce::jmax (expected[(size_t) i], delayedInput (i)) + 1.0e-6f;
        ASSERT_TRUE (heard[(size_t) i] >= lo && heard[(size_t) i] <= hi) << "sample " << i;
        if (i >= bypassEnd + fade)
        {
            ASSERT_EQ (heard[(size_t) i], expected[(size_t) i]) << "sample " << i;
        }
    }

    bypassed->releaseResources();
    reference->releaseResources();
}
