// The compressor core's chunk loops (CompressorCoreChunks.cpp and the
// Chunk*.h parts) against its per-sample steps as written.
//
// processSample is the algorithm as written; processStereo and processMono are
// the fast loops the signal path uses. They differ from it within the error
// budget written down in engine/core/ErrorBudget.md, and what is held to
// it is what they write: every output sample is the literal core's float or
// its neighbour (two doubles a hair apart can straddle a float's rounding
// boundary, and no closer approximation avoids that), or within 1e-12 of it,
// which quiet samples just after loud ones may need (the DC blocker's memory
// carries the loud samples' rounding a while) and which lies some 60000 times
// below a float step at full scale; and so few differ at all that the
// doubles must lie far below a float step apart. The gain
// computer's state (gain change, program memory, release coefficient), which
// stays in double precision and feeds back into itself, is held to 1e-12 of
// the literal's after every chunk: where a wrong shortcut in the Newton steps
// or the detector would show first, long before it reached the signal.

#include "CoreTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace coretest;
using P = CompressorCoreProbe;

namespace
{

    // A hard signal: noise and tones at loud, medium, quiet and silent levels,
    // steps between them, a slow swell, and a few non-finite samples.
    std::vector<float> oracleSignal (int numSamples, unsigned seed, float loudness)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> v (static_cast<size_t> (numSamples));
        for (int i = 0; i < numSamples; ++i)
        {
            const int section = (i / 3000) % 6;
            const float levels[] = { 1.0f, 0.05f, 0.0f, 0.3f, 0.002f, 2.0f };
            const float tone = std::sin (0.013f * static_cast<float> (i) + static_cast<float> (seed));
            const float swell = static_cast<float> (i % 9000) / 9000.0f;
            float x = levels[section] * (section == 3 ? swell * tone : 0.5f * tone + 0.5f * dist (rng));
            v[static_cast<size_t> (i)] = loudness * x;
        }
        v[4321] = nanF;
        v[12345] = infF;
        return v;
    }

}  // namespace

TEST (CompressorCoreChunks, LoopsWriteTheLiteralCoresFloats)
{
    struct Case
    {
        double rate;
        float ratio, inputDb, attack, release;
        bool stereo;
        float loudness;
    };
    const Case cases[] = {
        // clang-format off
        { 44100.0, 0.0f, 36.0f, 20.0f, 50.0f, true, 1.0f },    { 44100.0, 4.0f, 40.0f, 800.0f, 1100.0f, true, 1.0f },
        { 48000.0, 1.0f, 30.0f, 450.0f, 450.0f, true, 1.0f },  { 48000.0, 2.0f, 48.0f, 100.0f, 200.0f, false, 1.0f },
        { 48000.0, 3.0f, 24.0f, 20.0f, 1100.0f, true, 1.0f },  { 48000.0, 4.0f, 60.0f, 20.0f, 50.0f, true, 1.0f },
        { 96000.0, 0.0f, 10.0f, 300.0f, 100.0f, true, 1.0f },  { 96000.0, 4.0f, 34.0f, 450.0f, 450.0f, false, 1.0f },
        { 96000.0, 3.0f, 54.0f, 20.0f, 60.0f, true, 0.001f },  { 192000.0, 2.0f, 36.0f, 50.0f, 500.0f, true, 1.0f },
        // clang-format on
    };
    const int chunkSizes[] = { 512, 1, 7, 64, 333, 1024 };

    double worstGainComputer = 0.0;
    long long differing = 0, written = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("rate " + std::to_string (c.rate) + ", ratio " + std::to_string (c.ratio) + ", input "
                      + std::to_string (c.inputDb) + (c.stereo ? ", stereo" : ", mono"));
        auto s = fastSettings();
        s.inputDb = c.inputDb;
        s.ratioChoice = c.ratio;
        s.attackMicros = c.attack;
        s.releaseMillis = c.release;
        s.autoTrim = true;
        CompressorCore fast;
        fast.setBlockSettings (s);
        fast.prepare (c.rate);
        auto literal = fast;

        const int total = static_cast<int> (c.rate);  // one second of host audio, oversampled twice
        auto fastL = oracleSignal (total, 1u, c.loudness), fastR = oracleSignal (total, 2u, 0.7f * c.loudness);
        auto literalL = fastL, literalR = fastR;

        int chunkIndex = 0;
        for (int start = 0; start < total; ++chunkIndex)
        {
            // A settings change now and then, as block starts bring them.
            if (chunkIndex % 40 == 39)
            {
                CoreSettings changed = s;
                changed.inputDb = s.inputDb + (chunkIndex % 80 == 39 ? 6.0f : -6.0f);
                changed.releaseMillis = chunkIndex % 120 == 39 ? s.releaseMillis * 0.5f : s.releaseMillis;
                fast.setBlockSettings (changed);
                literal.setBlockSettings (changed);
            }

            const int len = std::min (chunkSizes[chunkIndex % std::size (chunkSizes)], total - start);
            if (c.stereo)
                fast.processStereo (&fastL[start], &fastR[start], len);
            else
                fast.processMono (&fastL[start], len);
            fast.endChunk();

            for (int i = start; i < start + len; ++i)
                literal.processSample (literalL[i], c.stereo ? &literalR[i] : nullptr);
            literal.endChunk();

            worstGainComputer = std::max (worstGainComputer, worstGainComputerError (fast, literal));
            start += len;
        }

        // The first sample further off than the budget allows, if any.
        int firstTooFar = -1, channelTooFar = 0;
        float wroteThere = 0.0f, literalWroteThere = 0.0f;
        for (int i = 0; i < total; ++i)
        {
            int channel = 0;
            for (const auto& [x, r] : { std::make_pair (fastL[i], literalL[i]),
                                        c.stereo ? std::make_pair (fastR[i], literalR[i]) : std::make_pair (0.0f, 0.0f) })
            {
                if (! withinChunkLoopBudget (x, r) && firstTooFar < 0)
                {
                    firstTooFar = i;
                    channelTooFar = channel;
                    wroteThere = x;
                    literalWroteThere = r;
                }
                differing += x != r ? 1 : 0;
                written += 1;
                ++channel;
            }
        }

        EXPECT_EQ (firstTooFar, -1) << "channel " << channelTooFar << " wrote " << wroteThere << " where the literal core wrote "
                                    << literalWroteThere;
        EXPECT_LE (worstGainComputer, 1e-12);
        EXPECT_TRUE (sameOrNeighbouringFloat (P::peakGainReductionDb (fast), P::peakGainReductionDb (literal)))
            << P::peakGainReductionDb (fast) << " dB where the literal core has " << P::peakGainReductionDb (literal);
        EXPECT_GT (P::peakGainReductionDb (literal), c.loudness < 0.01f ? 0.0f : 3.0f);  // it did compress
        EXPECT_EQ (P::releaseUpdateCounter (fast), P::releaseUpdateCounter (literal));
    }
    // A sample falls on the other side of a rounding boundary about as often
    // as the doubles' distance is a share of a float step: at the budget's
    // 1e-12 of the level, a few in a million.
    EXPECT_LE (differing, written / 10000);
    std::printf ("[ oracle   ] chunk loops: %lld of %lld outputs a float step off, gain computer within %.3g\n", differing,
                 written, worstGainComputer);
}

TEST (CompressorCoreChunks, ChunkBoundariesDoNotChangeTheResult)
{
    // The signal path cuts long host blocks into chunks; how it cuts them
    // must not show.
    for (bool stereo : { true, false })
    {
        SCOPED_TRACE (stereo ? "stereo" : "mono");
        auto s = fastSettings();
        s.inputDb = 40.0f;
        s.ratioChoice = 4.0f;
        auto whole = preparedCore (s);
        auto pieces = whole;
        auto wholeL = oracleSignal (20000, 3u, 1.0f), wholeR = oracleSignal (20000, 4u, 1.0f);
        auto piecesL = wholeL, piecesR = wholeR;

        const auto run = [stereo] (CompressorCore& core, std::vector<float>& l, std::vector<float>& r, int start, int len) {
            if (stereo)
                core.processStereo (&l[static_cast<size_t> (start)], &r[static_cast<size_t> (start)], len);
            else
                core.processMono (&l[static_cast<size_t> (start)], len);
        };

        run (whole, wholeL, wholeR, 0, 20000);
        for (int start = 0, len = 1; start < 20000; start += len, len = len % 300 + 37)
            run (pieces, piecesL, piecesR, start, std::min (len, 20000 - start));

        EXPECT_EQ (firstDifferentSample (wholeL, piecesL), -1) << "left";
        EXPECT_EQ (firstDifferentSample (wholeR, piecesR), -1) << "right";
        expectSameState (whole, pieces);
    }
}

TEST (CompressorCoreChunks, BelowTheKneeTheGainComputerTakesTheLiteralSteps)
{
    // Far below the knee the loops skip the detector's decibels and solve the
    // release step in its exact below-knee form. From the same state, the
    // gain change, the memory and the release coefficient must then follow
    // the literal core to within the rounding the memory's step adds (it
    // multiplies by 1/12 where the literal core divides by 12), as tightly as
    // everywhere else, from deep compression down to an exact zero.
    auto s = fastSettings();
    s.inputDb = 40.0f;
    auto literal = preparedCore (s);
    runConstantLevel (literal, 0.5f, static_cast<int> (coreRate));
    ASSERT_LT (P::gainReductionDb (literal), -10.0);
    auto fast = literal;

    auto fastL = noise (static_cast<int> (3.0 * coreRate), 0.003f, 9u), fastR = noise (static_cast<int> (3.0 * coreRate), 0.003f, 10u);
    auto literalL = fastL, literalR = fastR;
    double worst = 0.0;
    for (size_t start = 0; start < fastL.size(); start += 256)
    {
        fast.processStereo (&fastL[start], &fastR[start], 256);
        fast.endChunk();
        for (size_t i = start; i < start + 256; ++i)
            literal.processSample (literalL[i], &literalR[i]);
        literal.endChunk();
        worst = std::max (worst, worstGainComputerError (fast, literal));
    }
    EXPECT_LE (worst, 1e-12);
    EXPECT_EQ (bitsOf (P::gainReductionDb (fast)), bitsOf (0.0));  // released all the way
    std::printf ("[ oracle   ] below the knee, the gain computer within %.3g\n", worst);
}

TEST (CompressorCoreChunks, UnusualSettingsRunThroughTheLiteralSteps)
{
    // CoreSettings no parameter produces (a NaN release, a zero release time)
    // leave the loops' assumptions; they then run processSample itself.
    for (float release : { nanF, 0.0f, -5.0f })
    {
        SCOPED_TRACE ("release " + std::to_string (release));
        auto s = fastSettings();
        s.inputDb = 36.0f;
        s.releaseMillis = release;
        auto looped = preparedCore (s);
        auto single = looped;
        auto loopedL = noise (3000, 0.8f, 11u), loopedR = noise (3000, 0.8f, 12u);
        auto singleL = loopedL, singleR = loopedR;

        looped.processStereo (loopedL.data(), loopedR.data(), 3000);
        for (size_t i = 0; i < singleL.size(); ++i)
            single.processSample (singleL[i], &singleR[i]);

        EXPECT_EQ (firstDifferentSample (loopedL, singleL), -1) << "left";
        EXPECT_EQ (firstDifferentSample (loopedR, singleR), -1) << "right";
    }
}
