#pragma once

// What the compressor core's tests share. The core is driven the way the
// signal path drives it: settings once per block, samples at twice the host
// rate, endChunk after every chunk of oversampled samples.
#include "CompressorCoreProbe.h"
#include "support/Bits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

namespace coretest
{
    using testbits::bitsOf;

    constexpr double hostRate = 48000.0;
    constexpr double coreRate = 2.0 * hostRate;  // the core runs oversampled
    constexpr int chunkSize = 64;                // 32 host samples, oversampled

    inline const float nanF = std::numeric_limits<float>::quiet_NaN();
    inline const float infF = std::numeric_limits<float>::infinity();

    // The settings most cases start from: unity input and output gain, the
    // shortest attack and release, ratio 4, no Auto Trim.
    inline CoreSettings fastSettings()
    {
        CoreSettings s;
        s.inputDb = 24.0f;
        s.outputDb = 0.0f;
        s.attackMicros = 20.0f;
        s.releaseMillis = 50.0f;
        s.ratioChoice = 0.0f;
        s.autoTrim = false;
        return s;
    }

    // A core as it stands after prepareToPlay once a block's settings are known.
    inline CompressorCore preparedCore (const CoreSettings& s = fastSettings())
    {
        CompressorCore core;
        core.setBlockSettings (s);
        core.prepare (hostRate);
        return core;
    }

    // Time constant, in samples, of a one-pole coefficient exp(-1 / tau).
    inline double timeConstantSamples (double coeff)
    {
        return -1.0 / std::log (coeff);
    }

    // A stereo signal of constant magnitude (alternating sign), so the peak
    // detector sees the same level on every sample.
    inline void runConstantLevel (CompressorCore& core, float amplitude, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            float left = (i & 1) != 0 ? -amplitude : amplitude;
            float right = left;
            core.processSample (left, &right);
            if ((i + 1) % chunkSize == 0)
                core.endChunk();
        }
    }

    inline std::vector<float> noise (int numSamples, float amplitude, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-amplitude, amplitude);
        std::vector<float> v (static_cast<size_t> (numSamples));
        for (auto& x : v)
            x = dist (rng);
        return v;
    }

    // The first sample whose bits differ between two signals of one length,
    // or -1.
    inline long firstDifferentSample (const std::vector<float>& a, const std::vector<float>& b)
    {
        for (size_t i = 0; i < a.size(); ++i)
            if (bitsOf (a[i]) != bitsOf (b[i]))
                return static_cast<long> (i);
        return -1;
    }

    inline void expectSameState (const CompressorCore& a, const CompressorCore& b)
    {
        using P = CompressorCoreProbe;
        for (size_t i = 0; i < std::size (P::doubleFields); ++i)
            EXPECT_EQ (bitsOf (a.*P::doubleFields[i]), bitsOf (b.*P::doubleFields[i])) << "double field #" << i;

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (bitsOf (P::dcBlock (a)[ch].lastShaped), bitsOf (P::dcBlock (b)[ch].lastShaped)) << "channel " << ch;
            EXPECT_EQ (bitsOf (P::dcBlock (a)[ch].lastOutput), bitsOf (P::dcBlock (b)[ch].lastOutput)) << "channel " << ch;
        }

        EXPECT_EQ (bitsOf (P::attackMicros (a)), bitsOf (P::attackMicros (b)));
        EXPECT_EQ (bitsOf (P::releaseMillis (a)), bitsOf (P::releaseMillis (b)));
        EXPECT_EQ (P::allButtons (a), P::allButtons (b));
        EXPECT_EQ (P::releaseUpdateCounter (a), P::releaseUpdateCounter (b));
        EXPECT_EQ (bitsOf (P::peakGainReductionDb (a)), bitsOf (P::peakGainReductionDb (b)));
    }

    inline double relativeError (double x, double reference, double floor = 1e-6)
    {
        return std::abs (x - reference) / std::max (std::abs (reference), floor);
    }

    inline bool sameOrNeighbouringFloat (float x, float reference)
    {
        return x == reference || std::nextafter (reference, x) == x;
    }

    // What the chunk loops may write where the literal core writes `literal`
    // (ErrorBudget.md): the same float or its neighbour (two doubles a hair
    // apart can straddle a float's rounding boundary), or within 1e-12 of
    // it, which quiet samples just after loud ones may need (the DC
    // blocker's memory carries the loud samples' rounding a while).
    inline bool withinChunkLoopBudget (float x, float literal)
    {
        return sameOrNeighbouringFloat (x, literal) || std::abs (static_cast<double> (x) - literal) <= 1e-12;
    }

    // The gain computer's own state (gain change, program memory, release
    // coefficient) against the literal core's, as the largest relative
    // error: where a wrong shortcut in the Newton steps would show first,
    // long before it reached the signal. The loops keep it within 1e-12.
    inline double worstGainComputerError (const CompressorCore& fast, const CompressorCore& literal)
    {
        using P = CompressorCoreProbe;
        return std::max ({ relativeError (P::gainReductionDb (fast), P::gainReductionDb (literal)),
                           relativeError (P::programMemory (fast), P::programMemory (literal)),
                           relativeError (P::releaseCoeff (fast), P::releaseCoeff (literal)) });
    }

    inline bool stateIsFinite (const CompressorCore& core)
    {
        using P = CompressorCoreProbe;
        bool finite = std::isfinite (P::peakGainReductionDb (core));
        for (auto field : P::doubleFields)
            finite = finite && std::isfinite (core.*field);
        for (const auto& dc : P::dcBlock (core))
            finite = finite && std::isfinite (dc.lastShaped) && std::isfinite (dc.lastOutput);
        return finite;
    }
}
