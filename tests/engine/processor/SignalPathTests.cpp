// The signal path as a host drives it through the processor: latency, the
// aligned dry path behind MIX and the on/off switch, chunking, layouts,
// meters and the handling of hostile input; and the path's own lifecycle.
#include "engine/processor/SignalPath.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using harness::render;
using harness::setPlain;
using harness::testSignal;

namespace
{
    constexpr int latency = 49;

    // Sample i of the output should be sample i - latency of the input.
    void expectDelayedCopy (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int from)
    {
        for (int c = 0; c < input.getNumChannels(); ++c)
            for (int i = juce::jmax (from, latency); i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (c, i), input.getSample (c, i - latency)) << "channel " << c << " sample " << i;
    }

    // Bit for bit, every channel and sample.
    void expectSameSamples (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
    {
        ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
        ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());
        for (int c = 0; c < expected.getNumChannels(); ++c)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                ASSERT_EQ (actual.getSample (c, i), expected.getSample (c, i)) << "channel " << c << " sample " << i;
    }

    int rampEnd (double sampleRate) { return (int) std::floor (0.05 * sampleRate) + 1; }
}

TEST (SignalPath, ReportsFortyNineSamplesOfLatencyAtEveryRate)
{
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        VodeZeroAudioProcessor processor;
        processor.prepareToPlay (rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), latency) << rate;
    }
}

TEST (SignalPath, DryPathIsTheInputDelayedByTheLatencyWhenOffOrMixZero)
{
    struct Case
    {
        const char* what;
        float mix;
        bool active;
        double rate;
        int channels;
    };
    const Case cases[] = {
        // clang-format off
        { "mix 0, 48k stereo", 0.0f, true, 48000.0, 2 },
        { "off, 44.1k stereo", 1.0f, false, 44100.0, 2 },
        { "off, 96k mono", 0.7f, false, 96000.0, 1 },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VodeZeroAudioProcessor processor;
        harness::useChannels (processor, c.channels);
        setPlain (processor, "mix", c.mix);
        setPlain (processor, "active", c.active ? 1.0f : 0.0f);
        processor.prepareToPlay (c.rate, 512);

        const auto input = testSignal (c.channels, (int) c.rate / 4, c.rate);
        const auto output = render (processor, input, 512);
        // The mixer starts at full wet and ramps for 50 ms; after that the
        // output is the input, exactly, delayed by the reported latency.
        expectDelayedCopy (input, output, rampEnd (c.rate));
    }
}

TEST (SignalPath, FirstBlockRampsFromFullWetButALaterPrepareDoesNot)
{
    VodeZeroAudioProcessor processor;
    setPlain (processor, "mix", 0.0f);
    setPlain (processor, "input", 50.0f);  // hard compression: wet differs clearly from dry
    processor.prepareToPlay (48000.0, 512);

    const auto input = testSignal (2, 12000);
    const auto first = render (processor, input, 512);

    double earlyDifference = 0.0;
    for (int i = latency; i < latency + 400; ++i)
        earlyDifference = juce::jmax (earlyDifference, (double) std::abs (first.getSample (0, i) - input.getSample (0, i - latency)));
    EXPECT_GT (earlyDifference, 0.05) << "the first samples should still be mostly wet";
    expectDelayedCopy (input, first, rampEnd (48000.0));

    processor.prepareToPlay (48000.0, 512);
    const auto again = render (processor, input, 512);
    expectDelayedCopy (input, again, 0);
}

TEST (SignalPath, HalfMixIsHalfDryPlusHalfWet)
{
    const auto input = testSignal (2, 24000);

    VodeZeroAudioProcessor wetOnly;
    wetOnly.prepareToPlay (48000.0, 256);
    const auto wet = render (wetOnly, input, 256);

    VodeZeroAudioProcessor half;
    setPlain (half, "mix", 0.5f);
    half.prepareToPlay (48000.0, 256);
    const auto mixed = render (half, input, 256);

    for (int c = 0; c < 2; ++c)
        for (int i = rampEnd (48000.0); i < input.getNumSamples(); ++i)
            ASSERT_NEAR (mixed.getSample (c, i), 0.5f * wet.getSample (c, i) + 0.5f * input.getSample (c, i - latency), 1e-6f)
                << "channel " << c << " sample " << i;
}

TEST (SignalPath, LongHostBlocksAreChunkedWithoutASeam)
{
    const auto input = testSignal (2, 4096 * 3);

    VodeZeroAudioProcessor inSmallBlocks;
    inSmallBlocks.prepareToPlay (48000.0, 512);
    const auto expected = render (inSmallBlocks, input, 512);

    VodeZeroAudioProcessor inOneGo;
    inOneGo.prepareToPlay (48000.0, 512);
    const auto actual = render (inOneGo, input, 4096);

    expectSameSamples (actual, expected);
}

TEST (SignalPath, AHostAnnouncingZeroSamplesStillGetsTheDryPath)
{
    VodeZeroAudioProcessor processor;
    setPlain (processor, "active", 0.0f);
    processor.prepareToPlay (48000.0, 0);

    const auto input = testSignal (2, 9600);
    const auto output = render (processor, input, 300);
    expectDelayedCopy (input, output, rampEnd (48000.0));
}

TEST (SignalPath, MonoLayoutCompressesItsOneChannel)
{
    VodeZeroAudioProcessor processor;
    harness::useChannels (processor, 1);
    setPlain (processor, "input", 48.0f);
    processor.prepareToPlay (48000.0, 512);
    ASSERT_EQ (processor.getTotalNumOutputChannels(), 1);

    const auto input = testSignal (1, 24000);
    const auto output = render (processor, input, 512);
    EXPECT_GT (processor.gainReductionMeter.load(), 10.0f);
    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (output.getSample (0, i))) << "sample " << i;
}

// A host may change the layout and send blocks of more channels without
// preparing again. The path processes only the channels it was prepared
// for, exactly as before, and keeps the others silent until the next
// prepare; nothing reads past the buffers sized at the prepare (the
// sanitizer build would see it).
TEST (SignalPath, ChannelsBeyondThePreparedOnesAreSilentUntilTheNextPrepare)
{
    for (const bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "processed");
        const auto process = [bypassed] (VodeZeroAudioProcessor& p, juce::AudioBuffer<float>& block) {
            juce::MidiBuffer midi;
            if (bypassed)
                p.processBlockBypassed (block, midi);
            else
                p.processBlock (block, midi);
        };

        // Prepared for mono, then stereo and a block longer than announced.
        VodeZeroAudioProcessor changed, mono;
        for (auto* p : { &changed, &mono })
        {
            harness::useChannels (*p, 1);
            setPlain (*p, "input", 48.0f);
            p->prepareToPlay (48000.0, 256);
        }
        harness::useChannels (changed, 2);
        ASSERT_EQ (changed.getTotalNumOutputChannels(), 2);

        const auto input = testSignal (2, 4800);
        for (int start = 0; start < input.getNumSamples(); start += 600)
        {
            juce::AudioBuffer<float> stereo (2, 600), left (1, 600);
            for (int c = 0; c < 2; ++c)
                stereo.copyFrom (c, 0, input, c, start, 600);
            left.copyFrom (0, 0, input, 0, start, 600);

            process (changed, stereo);
            process (mono, left);

            for (int i = 0; i < 600; ++i)
            {
                ASSERT_EQ (stereo.getSample (0, i), left.getSample (0, i)) << "sample " << start + i;
                ASSERT_EQ (stereo.getSample (1, i), 0.0f) << "sample " << start + i;
            }
        }

        // Prepared again, both channels are processed.
        changed.prepareToPlay (48000.0, 256);
        auto stereo = testSignal (2, 4800);
        const auto original = stereo;
        process (changed, stereo);
        EXPECT_NE (stereo.getMagnitude (1, 0, 4800), 0.0f);
        EXPECT_NE (stereo.getSample (1, 4799), original.getSample (1, 4799));
    }
}

TEST (SignalPath, SilenceInGivesSilenceOutAndZeroMeters)
{
    VodeZeroAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> silence (2, 44100);
    silence.clear();
    const auto output = render (processor, silence, 512);

    EXPECT_EQ (output.getMagnitude (0, output.getNumSamples()), 0.0f);
    EXPECT_EQ (processor.gainReductionMeter.exchange (0.0f), 0.0f);
    EXPECT_EQ (processor.outputLevelMeter.exchange (0.0f), 0.0f);
}

TEST (SignalPath, NonFiniteInputIsHeardAsSilenceAndLeavesNoTrace)
{
    const auto clean = testSignal (2, 9600);
    auto hostile = clean;
    auto zeroed = clean;
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (int k = 0; k < 3; ++k)
    {
        hostile.setSample (k % 2, 1000 + 37 * k, bad[k]);
        zeroed.setSample (k % 2, 1000 + 37 * k, 0.0f);
    }

    VodeZeroAudioProcessor a, b;
    setPlain (a, "mix", 0.6f);
    setPlain (b, "mix", 0.6f);
    a.prepareToPlay (48000.0, 512);
    b.prepareToPlay (48000.0, 512);

    const auto fromHostile = render (a, hostile, 512);
    const auto fromZeroed = render (b, zeroed, 512);
    expectSameSamples (fromHostile, fromZeroed);
}

// Samples near the float maximum once overflowed inside the dry delay's
// filter, which then held NaN for good: every later output was NaN at every
// MIX setting. Now they are limited on the way in, and everything after them
// is processed exactly as if they had been at the limit.
TEST (SignalPath, HugeFiniteInputLeavesEveryLaterSampleFinite)
{
    const float huge[] = { 3.0e38f, 3.0e38f, -3.0e38f, -3.0e38f };
    const float limited[] = { 65536.0f, 65536.0f, -65536.0f, -65536.0f };

    for (const auto mix : { 0.0f, 0.5f, 1.0f })
        for (const auto active : { 0.0f, 1.0f })
        {
            SCOPED_TRACE ("mix " + std::to_string (mix) + ", active " + std::to_string (active));
            auto hostile = testSignal (2, 24000);
            auto expected = hostile;
            for (int i = 0; i < 4; ++i)
                for (int c = 0; c < 2; ++c)
                {
                    hostile.setSample (c, 2000 + i, huge[i]);
                    expected.setSample (c, 2000 + i, limited[i]);
                }

            VodeZeroAudioProcessor a, b;
            for (auto* p : { &a, &b })
            {
                setPlain (*p, "mix", mix);
                setPlain (*p, "active", active);
                p->prepareToPlay (48000.0, 512);
            }

            const auto fromHostile = render (a, hostile, 512);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < fromHostile.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (fromHostile.getSample (c, i))) << "sample " << i;

            expectSameSamples (fromHostile, render (b, expected, 512));

            // And the output meter saw what was played.
            EXPECT_TRUE (std::isfinite (a.outputLevelMeter.exchange (0.0f)));
        }
}

TEST (SignalPath, NonFiniteParameterValuesReadAsTheirDefaults)
{
    const auto input = testSignal (2, 9600);

    VodeZeroAudioProcessor withDefaults;
    withDefaults.prepareToPlay (48000.0, 512);
    const auto expected = render (withDefaults, input, 512);

    VodeZeroAudioProcessor poisoned;
    poisoned.prepareToPlay (48000.0, 512);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    int k = 0;
    for (auto* id : { "input", "output", "attack", "release", "ratio", "mix" })
        poisoned.valueTreeState.getRawParameterValue (id)->store (bad[k++ % 2]);
    const auto actual = render (poisoned, input, 512);

    expectSameSamples (actual, expected);
}

TEST (SignalPath, UnpreparedOrEmptyBlocksLeaveAudioAndMetersAlone)
{
    VodeZeroAudioProcessor processor;
    auto buffer = testSignal (2, 256);
    const auto original = buffer;
    juce::MidiBuffer midi;

    processor.processBlock (buffer, midi);  // no prepare yet
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (buffer.getSample (1, i), original.getSample (1, i));

    processor.prepareToPlay (48000.0, 256);
    processor.gainReductionMeter = 3.0f;
    processor.outputLevelMeter = 0.25f;
    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);
    EXPECT_EQ (processor.gainReductionMeter.load(), 3.0f);
    EXPECT_EQ (processor.outputLevelMeter.load(), 0.25f);
}

// The path's own lifecycle, the framework's: reset() leaves it exactly where
// a prepare with the same spec would, whatever it was in the middle of
// (compression and program memory, a mix ramp, a bypass fade, the filters'
// and delays' memories), and keeps the settings, as a prepare does.
TEST (SignalPath, ResetLeavesThePathWhereAPrepareWould)
{
    constexpr int blockSize = 512;
    const juce::dsp::ProcessSpec spec { 48000.0, blockSize, 2 };
    SignalPathSettings loud;
    loud[ParameterTable::input] = 50.0f;
    loud[ParameterTable::ratio] = 4.0f;
    loud[ParameterTable::trim] = 1.0f;
    SignalPathSettings parallel = loud;
    parallel[ParameterTable::mix] = 0.3f;

    // Blocks before `changeAt` run with loud, the rest in parallel; blocks
    // from `bypassedFrom` on are bypassed.
    const auto run = [&] (SignalPath& path, juce::AudioBuffer<float>& audio, int changeAt, int bypassedFrom) {
        for (int start = 0, b = 0; start < audio.getNumSamples(); start += blockSize, ++b)
        {
            const auto len = juce::jmin (blockSize, audio.getNumSamples() - start);
            juce::dsp::AudioBlock<float> block (audio.getArrayOfWritePointers(), 2, (size_t) start, (size_t) len);
            juce::dsp::ProcessContextReplacing<float> context (block);
            context.isBypassed = b >= bypassedFrom;
            path.setSettings (b < changeAt ? loud : parallel);
            path.process (context);
        }
    };

    SignalPath prepared, reset;
    for (auto* path : { &prepared, &reset })
    {
        path->prepare (spec);
        // The mix ramp starts at block 10, the bypass fade at block 11; both
        // are still running when the signal ends.
        auto before = testSignal (2, 6000);
        run (*path, before, 10, 11);
    }
    prepared.prepare (spec);
    reset.reset();

    auto afterPrepare = testSignal (2, 12000);
    auto afterReset = afterPrepare;
    run (prepared, afterPrepare, 0, 1000);
    run (reset, afterReset, 0, 1000);
    expectSameSamples (afterReset, afterPrepare);
}

TEST (MeterFeed, HoldsTheMaximumSinceTheLastReadingAndResetsOnExchange)
{
    VodeZeroAudioProcessor processor;
    setPlain (processor, "active", 0.0f);  // output is the dry signal: easy to predict
    setPlain (processor, "input", 40.0f);
    processor.prepareToPlay (48000.0, 4800);

    juce::MidiBuffer midi;
    auto block = [&] (float leftLevel, float rightLevel) {
        juce::AudioBuffer<float> b (2, 4800);
        for (int i = 0; i < 4800; ++i)
        {
            const auto sign = (i / 10) % 2 == 0 ? 1.0f : -1.0f;  // a square wave: mean square = level²
            b.setSample (0, i, sign * leftLevel);
            b.setSample (1, i, sign * rightLevel);
        }
        processor.processBlock (b, midi);
    };

    // Let the mixer's ramp to dry finish first.
    for (int i = 0; i < 3; ++i)
        block (0.0f, 0.0f);
    processor.outputLevelMeter.exchange (0.0f);
    processor.gainReductionMeter.exchange (0.0f);

    block (0.5f, 0.25f);
    block (0.1f, 0.2f);
    // Two blocks between readings: the larger block's larger channel, not a sum.
    EXPECT_NEAR (processor.outputLevelMeter.exchange (0.0f), 0.25f, 0.01f);
    const auto reduction = processor.gainReductionMeter.exchange (0.0f);
    EXPECT_GT (reduction, 5.0f) << "the compressor keeps running while switched off";

    EXPECT_EQ (processor.outputLevelMeter.exchange (0.0f), 0.0f) << "nothing processed since the last reading";
    EXPECT_EQ (processor.gainReductionMeter.exchange (0.0f), 0.0f);
}

TEST (MeterFeed, MonoBlockGivesItsOneChannelsMeanSquare)
{
    VodeZeroAudioProcessor processor;
    harness::useChannels (processor, 1);
    setPlain (processor, "active", 0.0f);
    processor.prepareToPlay (48000.0, 4800);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> b (1, 4800);
    for (int round = 0; round < 4; ++round)
    {
        for (int i = 0; i < 4800; ++i)
            b.setSample (0, i, (i / 10) % 2 == 0 ? 0.3f : -0.3f);
        processor.processBlock (b, midi);
    }
    processor.outputLevelMeter.exchange (0.0f);
    for (int i = 0; i < 4800; ++i)
        b.setSample (0, i, (i / 10) % 2 == 0 ? 0.3f : -0.3f);
    processor.processBlock (b, midi);
    EXPECT_NEAR (processor.outputLevelMeter.exchange (0.0f), 0.09f, 0.002f);
}
