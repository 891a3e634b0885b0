// The processor's own oversampler and dry path against the framework's: the
// whole processBlock, compared bit for bit with the same signal path built on
// juce::dsp::Oversampling and juce::dsp::DryWetMixer around the same core,
// over every rate, both layouts, many block patterns, parameter changes in
// mid-stream and a second prepare.
#include "../FrameworkSignalPath.h"
#include "support/Bits.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
    using testbits::bitsOf;

    void expectSameBits (const juce::AudioBuffer<float>& ours, const juce::AudioBuffer<float>& theirs)
    {
        for (int c = 0; c < ours.getNumChannels(); ++c)
            for (int i = 0; i < ours.getNumSamples(); ++i)
                ASSERT_EQ (bitsOf (ours.getSample (c, i)), bitsOf (theirs.getSample (c, i)))
                    << "channel " << c << " sample " << i << ": " << ours.getSample (c, i) << " against "
                    << theirs.getSample (c, i);
    }

    // Silence, then full-scale white noise, then impulses with signed zeros
    // and denormals between them, then a programme of loud and quiet tones.
    juce::AudioBuffer<float> oracleSignal (int channels, int length, double sampleRate)
    {
        auto buffer = harness::testSignal (channels, length, sampleRate);
        juce::Random random (99);
        const int silenceEnd = length / 8, noiseEnd = length / 2, impulsesEnd = 3 * length / 4;
        const float oddValues[] = { -0.0f, 1.0e-40f, -1.0e-40f, FLT_MIN, -FLT_MIN, -0.0f };
        for (int c = 0; c < channels; ++c)
        {
            auto* x = buffer.getWritePointer (c);
            for (int i = 0; i < silenceEnd; ++i)
                x[i] = 0.0f;
            for (int i = silenceEnd; i < noiseEnd; ++i)
                x[i] = 2.0f * random.nextFloat() - 1.0f;
            for (int i = noiseEnd; i < impulsesEnd; ++i)
                x[i] = 0.0f;
            for (int i = noiseEnd, k = 0; i < impulsesEnd; i += 97 + 13 * c, ++k)
                x[i] = (k % 2 == 0 ? 1.0f : -0.8f);
            for (int i = noiseEnd + 40, k = 0; i < impulsesEnd; i += 7, ++k)
                x[i] = oddValues[(k + c) % 6];
        }
        return buffer;
    }

    // What the parameters are set to from a fraction of the stream on. MIX
    // and on/off change often, some changes land inside a running ramp, and
    // the dry signal stands alone (mix 0, then off) long enough for the
    // signed zeros and denormals to reach the output unmixed.
    struct Change
    {
        double from;
        float mix, input, ratio;
        bool active, trim;
    };
    const Change schedule[] = {
        // clang-format off
        { 0.00, 0.3f, 30.0f, 0.0f, true, false },   // the first block ramps from full wet
        { 0.10, 1.0f, 30.0f, 0.0f, true, false },
        { 0.18, 1.0f, 30.0f, 0.0f, false, false },
        { 0.26, 0.5f, 36.0f, 2.0f, true, false },
        { 0.29, 0.8f, 36.0f, 2.0f, true, false },  // inside the ramp to 0.5
        { 0.33, 0.0f, 45.0f, 4.0f, true, false },
        { 0.62, 0.0f, 45.0f, 4.0f, false, false },
        { 0.75, 0.65f, 24.0f, 1.0f, true, true },
        { 0.90, 0.65f, 24.0f, 1.0f, false, true },
        // clang-format on
    };

    const Change& changeAt (double fraction)
    {
        const Change* current = &schedule[0];
        for (const auto& change : schedule)
            if (change.from <= fraction)
                current = &change;
        return *current;
    }

    struct Pattern
    {
        const char* name;
        int announced;           // samplesPerBlock given to prepareToPlay
        std::vector<int> sizes;  // host block sizes, repeated
        // Channels in each host block, repeated; none: all the signal's.
        std::vector<int> channels {};
    };

    // Runs the signal through both paths in host blocks of the pattern's
    // sizes, setting the parameters before each block, and fails at the
    // first sample whose bits differ.
    void expectSameBitsInBlocks (VodeZeroAudioProcessor& processor, oracle::FrameworkSignalPath& reference,
                                 const juce::AudioBuffer<float>& input, const Pattern& pattern)
    {
        const int length = input.getNumSamples();
        auto ours = input, theirs = input;
        juce::MidiBuffer midi;

        const Change* applied = nullptr;
        for (int start = 0, b = 0; start < length; ++b)
        {
            const auto len = juce::jmin (pattern.sizes[(size_t) b % pattern.sizes.size()], length - start);
            const auto channels = pattern.channels.empty() ? input.getNumChannels()
                                                           : pattern.channels[(size_t) b % pattern.channels.size()];
            const auto& change = changeAt ((double) start / length);
            if (&change != applied)
            {
                harness::setPlain (processor, "mix", change.mix);
                harness::setPlain (processor, "input", change.input);
                harness::setPlain (processor, "ratio", change.ratio);
                harness::setPlain (processor, "active", change.active ? 1.0f : 0.0f);
                harness::setPlain (processor, "trim", change.trim ? 1.0f : 0.0f);
                applied = &change;
            }

            juce::AudioBuffer<float> ourBlock (ours.getArrayOfWritePointers(), channels, start, len);
            juce::AudioBuffer<float> theirBlock (theirs.getArrayOfWritePointers(), channels, start, len);
            processor.processBlock (ourBlock, midi);
            reference.process (theirBlock, channels, oracle::settingsOf (processor));
            start += len;
        }

        expectSameBits (ours, theirs);
    }

    const Pattern patterns[] = {
        // clang-format off
        { "blocks of 1", 1, { 1 } },
        { "blocks of 7", 7, { 7 } },
        { "blocks of 32", 32, { 32 } },
        { "blocks of 512", 512, { 512 } },
        { "blocks of 4096", 4096, { 4096 } },
        { "varying blocks, 512 announced", 512, { 1, 7, 32, 512, 4096, 100, 3, 1000, 2047 } },
        // clang-format on
    };
}

TEST (SignalPathOracle, MatchesTheFrameworkPathBitForBit)
{
    for (double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (int channels : { 1, 2 })
            for (const auto& pattern : patterns)
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (channels) + " channels, " + pattern.name);
                const auto length = juce::jmax ((int) (rate * 0.4), 3 * 4096);
                const auto input = oracleSignal (channels, length, rate);

                VodeZeroAudioProcessor processor;
                harness::useChannels (processor, channels);
                oracle::FrameworkSignalPath reference;

                // A fresh processor, then the same after a second prepare:
                // the mixer resumes without a ramp and every memory is clear.
                for (int round = 0; round < 2; ++round)
                {
                    SCOPED_TRACE (round == 0 ? "first prepare" : "second prepare");
                    harness::setPlain (processor, "mix", schedule[0].mix);
                    processor.prepareToPlay (rate, pattern.announced);
                    reference.prepare (rate, pattern.announced, channels);
                    ASSERT_EQ ((float) processor.getLatencySamples(), reference.getLatencyInSamples());

                    expectSameBitsInBlocks (processor, reference, input, pattern);
                    if (HasFatalFailure())
                        return;
                }
            }
}

TEST (SignalPathOracle, HostBlocksWithFewerChannelsThanTheLayoutMatchTheFramework)
{
    // Only the block's channels are processed, but the linked detector still
    // sees the stale second channel of the oversampled buffer, as the
    // framework's path does; it holds audio once stereo blocks have run.
    const auto input = oracleSignal (2, 24000, 48000.0);
    VodeZeroAudioProcessor processor;
    oracle::FrameworkSignalPath reference;
    processor.prepareToPlay (48000.0, 512);
    reference.prepare (48000.0, 512, 2);

    const Pattern stereoThenMono { "three stereo blocks, three mono", 512, { 300, 337, 374, 411, 448 }, { 2, 2, 2, 1, 1, 1 } };
    expectSameBitsInBlocks (processor, reference, input, stereoThenMono);
}
