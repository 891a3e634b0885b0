// The bits every vectorised path writes, as digests: the unit-test program
// built on SSE2 (with AVX for the oversampler's filters where the processor
// has it) and the one built with ZEVO_FORCE_SCALAR print them, and
// support/CompareFingerprints.cmake fails unless both print the same. So the
// plug-in sounds the same, to the bit, on every x64 machine and wherever the
// scalar code runs.
//
// Each program also holds what it wrote to a reference of its own, so that
// both builds going wrong the same way fails too: the core's chunk loops to
// the core's per-sample steps as written, within the loops' error budget
// (engine/core/ErrorBudget.md), and the whole processor, bit for bit, to the
// same core between the framework's oversampler and dry/wet mixer, fed the
// input as the processor promises to hear it (non-finite samples silent,
// huge ones limited).
//
// The inputs are made to reach every branch the paths have: loud, quiet and
// silent passages, samples far above full scale, non-finite samples,
// denormals and signed zeros, block lengths that leave every remainder, and
// every ratio, both layouts and mid-stream parameter changes.
#include "FrameworkSignalPath.h"
#include "LongSignals.h"
#include "support/Bits.h"
#include "support/ProcessorHarness.h"

#include "core/CoreTestSupport.h"
#include "engine/core/CompressorCore.h"
#include "engine/stage/HalfBandFilterRunner.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
    // FNV-1a over the bits of what it is given.
    class Digest
    {
    public:
        // Hashes raw bytes, so differences that == would hide still count: 0.0 and -0.0 give
        // different digests, and so do NaNs with different bits. The order of the calls matters,
        // but how the data is split between them does not.
        void add (const void* data, std::size_t bytes)
        {
            const auto* p = static_cast<const unsigned char*> (data);
            // The unsigned product wraps modulo 2^64, which is well defined and part of the hash.
            for (std::size_t i = 0; i < bytes; ++i)
                hash = (hash ^ p[i]) * 0x100000001b3ull;
        }

        // A float argument is widened to double and hashed as eight bytes. To hash a float's own
        // four bytes, pass its address and size.
        void add (double x) { add (&x, sizeof x); }

        void print (const std::string& name) const
        {
            std::printf ("[ digest   ] %s %016llx\n", name.c_str(), static_cast<unsigned long long> (hash));
        }

    private:
        std::uint64_t hash = 0xcbf29ce484222325ull;
    };

    // Programme with the awkward values mixed in.
    std::vector<float> awkwardSignal (const longsignal::Loop& loop, int channel, int length)
    {
        std::vector<float> v ((size_t) length);
        const float odd[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), FLT_MAX, -0.0f, 1.0e-40f, -FLT_MIN, 4000.0f };
        // The first 4000 of every 20000 samples are 30 times louder, about 29.5 dB, so the signal
        // keeps jumping between loud and normal passages.
        for (int i = 0; i < length; ++i)
            v[(size_t) i] = loop.at (channel, (std::uint64_t) i) * (i % 20000 < 4000 ? 30.0f : 1.0f);
        // Channel 0 gets these values from sample 777 and channel 1 from 908, so they do not hit
        // both channels at once. The step of 5003 is odd, which moves successive values to other
        // positions within a vector. At 96000 samples each channel gets 20 of them, so all eight
        // occur at least twice.
        for (int i = 777 + 131 * channel, k = 0; i < length; i += 5003, ++k)
            v[(size_t) i] = odd[k % 8];
        return v;
    }

    // Adds what the core carries over to the next chunk, so a difference that has not yet reached
    // the samples still changes the digest.
    void addState (Digest& d, const CompressorCore& core)
    {
        using P = CompressorCoreProbe;
        // Both channels' DC blockers are included in mono runs too, so touching the unused one
        // would show.
        for (double x : { P::gainReductionDb (core), P::programMemory (core), P::releaseCoeff (core), P::inputGain (core),
                          P::outputGain (core), P::dcBlock (core)[0].lastShaped, P::dcBlock (core)[0].lastOutput,
                          P::dcBlock (core)[1].lastShaped, P::dcBlock (core)[1].lastOutput })
            d.add (x);
        d.add (&P::peakGainReductionDb (core), sizeof (float));
    }
}

TEST (BuildFingerprint, CoreChunkLoops)
{
    const longsignal::Loop loop (longsignal::Material::programme, 48000.0);
    const int length = 96000;
    const int chunks[] = { 512, 1, 7, 64, 333, 1024, 2 };

    long long differing = 0, written = 0;
    for (float ratio : { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f })
        for (bool stereo : { true, false })
        {
            SCOPED_TRACE ("ratio " + std::to_string ((int) ratio) + (stereo ? ", stereo" : ", mono"));
            CoreSettings settings;
            settings.inputDb = 30.0f + 6.0f * ratio;
            settings.outputDb = 6.0f;
            settings.attackMicros = 20.0f + 150.0f * ratio;
            settings.releaseMillis = 50.0f + 200.0f * ratio;
            settings.ratioChoice = ratio;
            settings.autoTrim = ratio < 2.0f;
            CompressorCore core;
            core.setBlockSettings (settings);
            core.prepare (48000.0);
            auto left = awkwardSignal (loop, 0, length), right = awkwardSignal (loop, 1, length);

            // The same chunks through the per-sample steps as written.
            auto literal = core;
            auto literalLeft = left, literalRight = right;
            double worstGainComputer = 0.0;

            Digest d;
            for (int start = 0, k = 0; start < length; ++k)
            {
                if (k % 50 == 49)
                {
                    settings.inputDb = 24.0f + (float) (k % 7) * 5.0f;
                    settings.outputDb = -3.0f;
                    settings.attackMicros = 450.0f;
                    settings.releaseMillis = 100.0f;
                    settings.autoTrim = k % 2 == 0;
                    core.setBlockSettings (settings);
                    literal.setBlockSettings (settings);
                }
                const int len = std::min (chunks[k % 7], length - start);
                if (stereo)
                    core.processStereo (left.data() + start, right.data() + start, len);
                else
                    core.processMono (left.data() + start, len);
                core.endChunk();

                for (int i = start; i < start + len; ++i)
                    literal.processSample (literalLeft[(size_t) i], stereo ? &literalRight[(size_t) i] : nullptr);
                literal.endChunk();
                worstGainComputer = std::max (worstGainComputer, coretest::worstGainComputerError (core, literal));
                start += len;
            }
            d.add (left.data(), left.size() * sizeof (float));
            if (stereo)
                d.add (right.data(), right.size() * sizeof (float));
            addState (d, core);
            d.print ("core ratio " + std::to_string ((int) ratio) + (stereo ? " stereo" : " mono"));

            for (int i = 0; i < length; ++i)
                for (int channel = 0; channel < (stereo ? 2 : 1); ++channel)
                {
                    const float x = channel == 0 ? left[(size_t) i] : right[(size_t) i];
                    const float r = channel == 0 ? literalLeft[(size_t) i] : literalRight[(size_t) i];
                    ASSERT_TRUE (coretest::withinChunkLoopBudget (x, r))
                        << "channel " << channel << " sample " << i << ": " << x << " where the literal core wrote " << r;
                    differing += x != r ? 1 : 0;
                    written += 1;
                }
            EXPECT_LE (worstGainComputer, 1e-12);
        }
    // So few differ at all that the doubles must lie far below a float step
    // apart (CompressorCoreChunksTests.cpp says why one in 10 000).
    EXPECT_LE (differing, written / 10000);
}

TEST (BuildFingerprint, OversamplerFiltersOnEveryWidth)
{
#if defined(ZEVO_FORCE_SCALAR)
    // The scalar build must not have reached for the wider registers.
    EXPECT_EQ (halfband::widestAvailable(), halfband::Registers::baseline);
#endif
    // The baseline runs on every machine, and AVX is added where the processor has it.
    std::vector<halfband::Registers> widths { halfband::Registers::baseline };
    if (halfband::widestAvailable() == halfband::Registers::avx)
        widths.push_back (halfband::Registers::avx);

    // The fixed seed gives both builds the same taps and samples, without which their digests
    // could not be compared.
    juce::Random random (5);
    float coefficients[119];
    // Random taps make most sums inexact, so adding the products in another order shows in the
    // last bits.
    for (auto& c : coefficients)
        c = random.nextFloat() - 0.5f;
    halfband::UpTaps up;
    up.set (coefficients);
    halfband::DownTaps down;
    down.set (coefficients);

    // The calls below start 64 samples in and take up to 4000, which leaves 64 samples before and
    // 160 after for taps that reach past the block.
    std::vector<float> in (4096 + 128), even (4096 + 128), odd (4096 + 128);
    for (auto* v : { &in, &even, &odd })
        for (auto& x : *v)
            x = 2.0f * random.nextFloat() - 1.0f;

    for (const auto width : widths)
    {
        const halfband::FilterRunner runner (width);
        Digest d;
        // The small counts lie around multiples of 4, 8 and 16, where a vector loop hands over to
        // its remainder.
        for (int count : { 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 40, 512, 4000 })
        {
            // Upsampling writes two samples for each input sample, hence twice the count.
            std::vector<float> outLeft ((size_t) (2 * count)), outRight ((size_t) (2 * count));
            runner.upsample (up, in.data() + 64, outLeft.data(), count);
            d.add (outLeft.data(), outLeft.size() * sizeof (float));
            runner.upsample (up, in.data() + 64, even.data() + 64, outLeft.data(), outRight.data(), count);
            d.add (outLeft.data(), outLeft.size() * sizeof (float));
            d.add (outRight.data(), outRight.size() * sizeof (float));
            // Takes one channel as two separate streams and writes count samples. The second half
            // of outLeft still holds the upsampled data, so just the first half is hashed.
            runner.downsample (down, even.data() + 64, odd.data() + 64, outLeft.data(), count);
            d.add (outLeft.data(), (size_t) count * sizeof (float));
            // The two-channel form, with in and even serving as the second channel's pair of
            // streams.
            runner.downsample (down, even.data() + 64, odd.data() + 64, in.data() + 64, even.data() + 64, outLeft.data(),
                               outRight.data(), count);
            d.add (outLeft.data(), (size_t) count * sizeof (float));
            d.add (outRight.data(), (size_t) count * sizeof (float));
        }
        // The width is left out of the name, so two widths that agree print identical lines.
        d.print ("filters");
    }
}

TEST (BuildFingerprint, WholeProcessor)
{
    struct Case
    {
        double rate;
        int channels, block;
        longsignal::Material material;
    };
    const Case cases[] = {
        { 44100.0, 2, 512, longsignal::Material::programme },
        { 48000.0, 1, 100, longsignal::Material::bursts },
        { 96000.0, 2, 33, longsignal::Material::sweeps },
        { 192000.0, 2, 4096, longsignal::Material::programme },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string ((int) c.rate) + " Hz, " + std::to_string (c.channels) + " channels");
        const longsignal::Loop loop (c.material, c.rate);
        VodeZeroAudioProcessor processor;
        harness::useChannels (processor, c.channels);
        processor.prepareToPlay (c.rate, c.block);
        oracle::FrameworkSignalPath reference;
        reference.prepare (c.rate, c.block, c.channels);

        // The reference is fed what the processor hears of the input.
        juce::AudioBuffer<float> buffer (c.channels, (int) c.rate * 3), heard (c.channels, buffer.getNumSamples());
        for (int ch = 0; ch < c.channels; ++ch)
        {
            const auto v = awkwardSignal (loop, ch, buffer.getNumSamples());
            buffer.copyFrom (ch, 0, v.data(), buffer.getNumSamples());
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                heard.setSample (ch, i, std::isfinite (v[(size_t) i]) ? juce::jlimit (-65536.0f, 65536.0f, v[(size_t) i]) : 0.0f);
        }

        Digest d;
        juce::MidiBuffer midi;
        for (int start = 0, b = 0; start < buffer.getNumSamples(); start += c.block, ++b)
        {
            // A new setting every 40 blocks: every ratio, MIX (and so the dry
            // path's ramps), on/off, TRIM, and the extremes of INPUT and OUTPUT.
            if (b % 40 == 0)
            {
                const int step = b / 40;
                harness::setPlain (processor, "ratio", (float) (step % 5));
                harness::setPlain (processor, "mix", step % 3 == 1 ? 0.4f : 1.0f);
                harness::setPlain (processor, "active", step % 7 == 5 ? 0.0f : 1.0f);
                harness::setPlain (processor, "trim", step % 2 == 0 ? 1.0f : 0.0f);
                harness::setPlain (processor, "input", (float) ((step * 13) % 61));
                harness::setPlain (processor, "output", (float) ((step * 11) % 49 - 24));
            }
            const auto len = juce::jmin (c.block, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), c.channels, start, len);
            processor.processBlock (block, midi);
            juce::AudioBuffer<float> referenceBlock (heard.getArrayOfWritePointers(), c.channels, start, len);
            reference.process (referenceBlock, c.channels, oracle::settingsOf (processor));
        }
        for (int ch = 0; ch < c.channels; ++ch)
            d.add (buffer.getReadPointer (ch), (size_t) buffer.getNumSamples() * sizeof (float));
        d.add (processor.gainReductionMeter.load());
        d.add (processor.outputLevelMeter.load());
        d.print ("processor " + std::to_string ((int) c.rate) + " Hz, " + std::to_string (c.channels) + " channels");

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (testbits::bitsOf (buffer.getSample (ch, i)), testbits::bitsOf (heard.getSample (ch, i)))
                    << "channel " << ch << " sample " << i << ": " << buffer.getSample (ch, i) << " where the framework's path wrote "
                    << heard.getSample (ch, i);
    }
}
