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
        host::vst3Parameter (*instance, ParameterTable::input)->setValueNotifyingHost (0.75f);  // three quarters of INPUT: hard compression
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

namespace
{
    // The largest step between neighbouring samples of signal in [from, to).
    float largestStep (const std::vector<float>& signal, int from, int to)
    {
        float largest = 0.0f;
        for (int i = juce::jmax (from, 1); i < to; ++i)
            largest = juce::jmax (largest, std::abs (signal[(size_t) i] - signal[(size_t) i - 1]));
        return largest;
    }
}

// What the fade promises: no click. Through steady loud audio, where the
// compressed and the plain signal differ by far more than either moves from
// one sample to the next, bypass is switched on, back off halfway through its
// fade, on again and off: the largest step the host hears between
// neighbouring samples stays that of the two signals themselves.
TEST (HostBypass, SwitchingNeverStepsFurtherThanTheSignalsThemselves)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    auto switched = host::load (rate, blockSize);
    auto reference = host::load (rate, blockSize);
    ASSERT_NE (switched, nullptr);
    ASSERT_NE (reference, nullptr);

    for (auto* instance : { switched.get(), reference.get() })
    {
        instance->prepareToPlay (rate, blockSize);
        host::vst3Parameter (*instance, ParameterTable::input)->setValueNotifyingHost (0.75f);  // three quarters of INPUT: hard compression
    }

    // Bypass from block 40 to 44 (turned back after 1024 of the fade's 2400
    // samples), and from 80 to 120 (the whole fade both ways).
    const auto bypassedAt = [] (int block) { return (block >= 40 && block < 44) || (block >= 80 && block < 120); };
    constexpr int blocks = 160, total = blocks * blockSize, latency = 49;

    std::vector<float> heard, processed, input;
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            const auto t = (double) (b * blockSize + i) / rate;
            const auto x = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t));
            block.setSample (0, i, x);
            block.setSample (1, i, x);
            input.push_back (x);
        }
        auto copy = block;

        switched->getBypassParameter()->setValueNotifyingHost (bypassedAt (b) ? 1.0f : 0.0f);
        switched->processBlock (block, midi);
        reference->processBlock (copy, midi);

        for (int i = 0; i < blockSize; ++i)
        {
            heard.push_back (block.getSample (0, i));
            processed.push_back (copy.getSample (0, i));
        }
    }

    std::vector<float> delayedInput ((size_t) total, 0.0f);
    for (int i = latency; i < total; ++i)
        delayedInput[(size_t) i] = input[(size_t) (i - latency)];

    // From the first switch on, once the compressor has settled.
    const int from = 40 * blockSize;
    const auto ownStep = juce::jmax (largestStep (processed, from, total), largestStep (delayedInput, from, total));

    // A hard switch would click: the two signals lie far apart.
    float apart = 0.0f;
    for (int i = from; i < from + blockSize; ++i)
        apart = juce::jmax (apart, std::abs (processed[(size_t) i] - delayedInput[(size_t) i]));
    ASSERT_GT (apart, 5.0f * ownStep);

    // The fade moves the mix by at most apart / 2400 per sample on top of the
    // signals' own steps.
    const auto allowed = ownStep + apart / 2400.0f + 1.0e-6f;
    for (int i = from + 1; i < total; ++i)
        ASSERT_LE (std::abs (heard[(size_t) i] - heard[(size_t) i - 1]), allowed)
            << "sample " << i << " (block " << i / blockSize << "): " << heard[(size_t) i - 1] << " -> " << heard[(size_t) i]
            << ", the signals' own largest step " << ownStep;

    switched->releaseResources();
    reference->releaseResources();
}
