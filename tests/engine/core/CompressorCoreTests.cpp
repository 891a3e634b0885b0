// The compressor core's per-sample steps as written (CompressorCore.cpp):
// where the feedback gain computer settles and how it gets there, the
// release's program memory, the gain glides, silence, the channels, prepare,
// and non-finite input. The chunk loops are held to these steps in
// CompressorCoreChunksTests.cpp.

#include "CoreTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace coretest;
using P = CompressorCoreProbe;

namespace
{
    // The gain change (dB) the computer asks for at an overshoot v (dB, measured
    // after the gain change): the soft knee's level, scaled by the slope, which
    // itself grows with the overshoot through the curve term.
    double demandDb (double v, double slope, double knee, double curve)
    {
        double y = v;
        if (2.0 * v < -knee)
            y = 0.0;
        else if (2.0 * v <= knee)
            y = (v + knee / 2.0) * (v + knee / 2.0) / (2.0 * knee);
        return -(slope * y) * (1.0 + curve * y / 20.0);
    }

    // How far full program memory lowers the threshold: 1.2 dB, as a widened float.
    const double memoryThresholdDb = static_cast<double> (1.2f);

    // The steady state the feedback computer must settle in, found independently
    // of the per-sample solver: the gain change G equals the demand at G, with the
    // program memory full-grown to min(-G/12, 1) and lowering the threshold. The
    // residual G - D(G) rises monotonically with G, so bisection finds the root.
    struct SteadyState
    {
        double gainDb;
        double memory;
    };

    SteadyState expectedSteadyState (double detDb, double slope, double knee, double baseThreshold, double curve)
    {
        const auto residual = [=] (double g) {
            const double memory = std::min (-g / 12.0, 1.0);
            const double v = g + detDb - (baseThreshold - memoryThresholdDb * memory);
            return g - demandDb (v, slope, knee, curve);
        };

        double lo = -200.0, hi = 0.0;
        for (int i = 0; i < 200; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            (residual (mid) < 0.0 ? lo : hi) = mid;
        }
        return { lo, std::min (-lo / 12.0, 1.0) };
    }

    // A magnitude of -6 dBFS: with unity input gain the detector sits 12 dB over
    // the -18 dBFS base threshold.
    const float sixDbDown = static_cast<float> (std::pow (10.0, -6.0 / 20.0));
}

//==============================================================================
// Steady state

TEST (CompressorCoreSteadyState, SettlesWhereGainEqualsDemandForEveryRatio)
{
    for (float ratio : { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f })
    {
        SCOPED_TRACE ("ratio index " + std::to_string (ratio));
        auto s = fastSettings();
        s.ratioChoice = ratio;
        auto core = preparedCore (s);

        runConstantLevel (core, sixDbDown, static_cast<int> (10.0 * coreRate));

        const double det = 20.0 * std::log10 (static_cast<double> (sixDbDown) + 0.000001);
        const auto expected = expectedSteadyState (det, P::slope (core), P::kneeWidth (core), P::threshold (core), P::curve (core));
        EXPECT_NEAR (P::gainReductionDb (core), expected.gainDb, 1e-6);
        EXPECT_NEAR (P::programMemory (core), expected.memory, 1e-6);
        EXPECT_LT (P::gainReductionDb (core), 0.0);
    }
}

TEST (CompressorCoreSteadyState, TwelveDbOverThresholdAtRatioFour)
{
    auto core = preparedCore();  // ratio index 0, attack 20 us, release 50 ms, unity input gain
    ASSERT_EQ (P::inputGainTarget (core), 1.0);

    runConstantLevel (core, sixDbDown, static_cast<int> (10.0 * coreRate));

    const double effectiveThreshold = P::threshold (core) - memoryThresholdDb * P::programMemory (core);
    EXPECT_NEAR (P::gainReductionDb (core), -9.95, 0.01);
    EXPECT_NEAR (P::programMemory (core), 0.83, 0.005);
    EXPECT_NEAR (effectiveThreshold, -18.99, 0.01);
    EXPECT_FLOAT_EQ (P::peakGainReductionDb (core), static_cast<float> (-P::gainReductionDb (core)));
}

//==============================================================================
// Gain computer

TEST (CompressorCoreGainComputer, EverySampleSolvesTheFeedbackEquation)
{
    // The new gain change N must satisfy N = a * G + (1 - a) * D(N): a one-pole
    // step from the previous value G towards the demand at the new value, with
    // the attack coefficient when more reduction is demanded than present.
    // Bursts of noise (silence, loud, quiet) exercise attack and release; even
    // on the hardest onsets the per-sample solve must be good to 0.0001 dB.
    for (float ratio : { 0.0f, 3.0f, 4.0f })
    {
        SCOPED_TRACE ("ratio index " + std::to_string (ratio));
        auto s = fastSettings();
        s.inputDb = 36.0f;
        s.ratioChoice = ratio;
        auto core = preparedCore (s);  // input gain settled at its target
        const auto left = noise (150000, 1.0f, 7u), right = noise (150000, 1.0f, 8u);

        double worst = 0.0;
        for (size_t i = 0; i < left.size(); ++i)
        {
            const float envelope[] = { 0.0f, 1.0f, 0.05f };
            float l = left[i] * envelope[(i / 5000) % 3];
            float r = right[i] * envelope[(i / 5000) % 3];

            const double peak = std::max (std::abs (static_cast<double> (l) * P::inputGain (core)),
                                          std::abs (static_cast<double> (r) * P::inputGain (core)));
            const double det = 20.0 * std::log10 (peak + 0.000001);
            const double T = P::threshold (core) - memoryThresholdDb * P::programMemory (core);
            const double G = P::gainReductionDb (core);
            const auto demandAt = [&] (double n) { return demandDb (n + det - T, P::slope (core), P::kneeWidth (core), P::curve (core)); };
            const double a = G > demandAt (G) ? P::attackCoeff (core) : P::releaseCoeff (core);

            core.processSample (l, &r);

            const double N = P::gainReductionDb (core);
            worst = std::max (worst, std::abs (N - (a * G + (1.0 - a) * demandAt (N))));
        }
        EXPECT_LT (worst, 1e-4);
    }
}

TEST (CompressorCoreSettings, ReleaseLengthensWithProgramMemory)
{
    struct Case
    {
        float ratio;
        double memory;
        double factor;  // release time constant / RELEASE
    };
    const Case cases[] = {
        { 0.0f, 0.0, 0.6 },
        { 0.0f, 0.5, 1.0 },
        { 0.0f, 1.0, 1.4 },
        { 4.0f, 0.0, 0.6 },
        { 4.0f, 1.0, 1.8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("ratio " + std::to_string (c.ratio) + ", memory " + std::to_string (c.memory));
        auto s = fastSettings();
        s.ratioChoice = c.ratio;
        s.releaseMillis = 100.0f;
        auto core = preparedCore (s);

        P::programMemory (core) = c.memory;
        P::updateReleaseCoefficient (core);
        EXPECT_NEAR (timeConstantSamples (P::releaseCoeff (core)) / (0.1 * coreRate), c.factor, 1e-6);
    }
}

TEST (CompressorCoreSettings, ReleaseFollowsMemoryEveryThirtyTwoSamples)
{
    auto core = preparedCore();
    double previous = P::releaseCoeff (core);
    int changes = 0;

    for (int i = 1; i <= 32 * 50; ++i)
    {
        runConstantLevel (core, 0.9f, 1);
        if (i % 32 != 0)
        {
            ASSERT_EQ (P::releaseCoeff (core), previous) << "sample " << i;
            continue;
        }

        // At every 32nd sample the coefficient matches the memory just reached.
        auto reference = core;
        P::updateReleaseCoefficient (reference);
        ASSERT_EQ (P::releaseCoeff (core), P::releaseCoeff (reference)) << "sample " << i;
        changes += P::releaseCoeff (core) != previous ? 1 : 0;
        previous = P::releaseCoeff (core);
    }
    EXPECT_EQ (changes, 50);  // the memory rises throughout, so every refresh moves it
}

//==============================================================================
// Gains

TEST (CompressorCoreGains, GainsGlideWithTwentyMillisecondTimeConstant)
{
    auto core = preparedCore();  // both gains settled at 1
    auto s = fastSettings();
    s.inputDb = 30.0f;
    s.autoTrim = true;
    core.setBlockSettings (s);

    float left = 0.0f, right = 0.0f;
    for (int i = 0; i < static_cast<int> (0.02 * coreRate); ++i)
        core.processSample (left, &right);

    // After one time constant, 1/e of the distance to the target is left.
    EXPECT_NEAR ((P::inputGainTarget (core) - P::inputGain (core)) / (P::inputGainTarget (core) - 1.0), std::exp (-1.0), 1e-9);
    EXPECT_NEAR ((P::outputGainTarget (core) - P::outputGain (core)) / (P::outputGainTarget (core) - 1.0), std::exp (-1.0), 1e-9);
}

//==============================================================================
// Silence

TEST (CompressorCoreSilence, SilenceFromRestIsExactlySilent)
{
    auto core = preparedCore();
    for (int i = 0; i < 4096; ++i)
    {
        float left = 0.0f, right = 0.0f;
        core.processSample (left, &right);
        ASSERT_EQ (left, 0.0f);
        ASSERT_EQ (right, 0.0f);
    }
    EXPECT_EQ (P::gainReductionDb (core), 0.0);
    EXPECT_EQ (P::programMemory (core), 0.0);
}

TEST (CompressorCoreSilence, SilenceAfterCompressionReleasesAndFlushesToExactlyZero)
{
    auto s = fastSettings();
    s.inputDb = 36.0f;  // hard compression: memory fills completely
    auto core = preparedCore (s);
    runConstantLevel (core, 0.5f, static_cast<int> (3.0 * coreRate));
    ASSERT_LT (P::gainReductionDb (core), -12.0);
    ASSERT_GT (P::programMemory (core), 0.99);

    int firstBrokenInvariant = -1, firstNotReleasedByCoefficient = -1;
    float largestReduction = P::peakGainReductionDb (core);
    float loudestLateOutput = 0.0f;
    double memoryAtTwoSeconds = 0.0, memoryAtFourSeconds = 0.0;

    const int total = static_cast<int> (60.0 * coreRate);
    for (int i = 0; i < total; ++i)
    {
        const double before = P::gainReductionDb (core);
        const double alpha = P::releaseCoeff (core);
        float left = 0.0f, right = 0.0f;
        core.processSample (left, &right);
        if ((i + 1) % chunkSize == 0)
            core.endChunk();

        // With nothing to detect there is no demand: each sample only releases.
        if (i < 1000 && firstNotReleasedByCoefficient < 0
            && ! (std::abs (P::gainReductionDb (core) - alpha * before) <= 1e-12 * std::abs (before)))
            firstNotReleasedByCoefficient = i;

        const bool invariantsHold = P::gainReductionDb (core) <= 0.0 && P::programMemory (core) >= 0.0
                                    && P::programMemory (core) <= 1.0 && P::releaseUpdateCounter (core) >= 0
                                    && P::releaseUpdateCounter (core) <= 31 && P::peakGainReductionDb (core) >= 0.0f;
        if (! invariantsHold && firstBrokenInvariant < 0)
            firstBrokenInvariant = i;
        largestReduction = std::max (largestReduction, static_cast<float> (-P::gainReductionDb (core)));

        if (i + 1 == static_cast<int> (2.0 * coreRate))
            memoryAtTwoSeconds = P::programMemory (core);
        if (i + 1 == static_cast<int> (4.0 * coreRate))
            memoryAtFourSeconds = P::programMemory (core);
        if (i >= total - static_cast<int> (coreRate))
            loudestLateOutput = std::max ({ loudestLateOutput, std::abs (left), std::abs (right) });
    }

    EXPECT_EQ (firstBrokenInvariant, -1) << "gain change, memory, counter or meter peak out of range at this sample";
    EXPECT_EQ (firstNotReleasedByCoefficient, -1) << "a sample of silence did more than release";
    EXPECT_EQ (P::peakGainReductionDb (core), largestReduction);

    // Once the gain change is gone the memory empties with its 2 s time constant ...
    EXPECT_NEAR (memoryAtFourSeconds / memoryAtTwoSeconds, std::exp (-1.0), 1e-6);
    // ... and both slow values end as exact zeros, not denormals.
    EXPECT_EQ (bitsOf (P::gainReductionDb (core)), bitsOf (0.0));
    EXPECT_EQ (bitsOf (P::programMemory (core)), bitsOf (0.0));
    // The DC blocker has long settled: the output is silence.
    EXPECT_LT (loudestLateOutput, 1e-7f);
}

//==============================================================================
// Channels

TEST (CompressorCoreChannels, MonoUsesOnlyTheLeftChannel)
{
    auto s = fastSettings();
    s.inputDb = 36.0f;
    auto mono = preparedCore (s);
    auto stereo = mono;
    const auto input = noise (20000, 0.8f, 1u);

    for (float x : input)
    {
        float monoLeft = x;
        mono.processSample (monoLeft, nullptr);

        float left = x, right = x;
        stereo.processSample (left, &right);

        // Without a right channel the detector sees the left one twice, which is
        // what a stereo core sees when both channels carry the same signal.
        ASSERT_EQ (bitsOf (monoLeft), bitsOf (left));
        ASSERT_EQ (bitsOf (right), bitsOf (left));
    }

    EXPECT_EQ (P::gainReductionDb (mono), P::gainReductionDb (stereo));
    EXPECT_LT (P::gainReductionDb (mono), 0.0);
    EXPECT_EQ (P::dcBlock (mono)[0].lastOutput, P::dcBlock (stereo)[0].lastOutput);
    EXPECT_EQ (P::dcBlock (mono)[1].lastShaped, 0.0);
    EXPECT_EQ (P::dcBlock (mono)[1].lastOutput, 0.0);
    EXPECT_NE (P::dcBlock (stereo)[1].lastOutput, 0.0);
}

TEST (CompressorCoreChannels, DetectorIsLinkedAcrossChannels)
{
    auto stereo = preparedCore();
    auto mono = stereo;
    float stereoLeftPeak = 0.0f;

    for (int i = 0; i < 20000; ++i)
    {
        const float sign = (i & 1) != 0 ? -1.0f : 1.0f;
        float left = 0.001f * sign, right = 0.9f * sign;
        stereo.processSample (left, &right);
        stereoLeftPeak = std::max (stereoLeftPeak, std::abs (left));

        float monoLeft = 0.001f * sign;
        mono.processSample (monoLeft, nullptr);
    }

    // The loud right channel pulls the quiet left one down with it.
    EXPECT_LT (P::gainReductionDb (stereo), -6.0);
    EXPECT_LT (stereoLeftPeak, 0.001f * 0.5f);
    // Alone, the quiet channel is far below the threshold.
    EXPECT_EQ (P::gainReductionDb (mono), 0.0);
}

//==============================================================================
// Lifecycle

TEST (CompressorCoreLifecycle, PrepareClearsRunningStateButKeepsTargetsAndTimes)
{
    auto s = fastSettings();
    s.attackMicros = 300.0f;
    s.releaseMillis = 400.0f;
    s.ratioChoice = 4.0f;
    s.inputDb = 36.0f;
    auto core = preparedCore (s);
    runConstantLevel (core, 0.5f, static_cast<int> (1.0 * coreRate));

    // New gains: the smoothed gains are now on their way to these targets.
    s.inputDb = 40.0f;
    s.outputDb = -3.0f;
    s.autoTrim = true;
    core.setBlockSettings (s);
    float left = 0.3f, right = -0.3f;
    core.processSample (left, &right);
    ASSERT_NE (P::inputGain (core), P::inputGainTarget (core));

    const double memoryBefore = P::programMemory (core);
    const double inputTarget = P::inputGainTarget (core);
    const double outputTarget = P::outputGainTarget (core);
    ASSERT_GT (memoryBefore, 0.1);

    core.prepare (44100.0);

    EXPECT_EQ (P::oversampledRate (core), 88200.0);
    EXPECT_EQ (P::gainReductionDb (core), 0.0);
    EXPECT_EQ (P::programMemory (core), 0.0);
    EXPECT_EQ (P::releaseUpdateCounter (core), 0);
    EXPECT_EQ (P::peakGainReductionDb (core), 0.0f);
    for (const auto& dc : P::dcBlock (core))
    {
        EXPECT_EQ (dc.lastShaped, 0.0);
        EXPECT_EQ (dc.lastOutput, 0.0);
    }

    // No ramp after a prepare: the gains stand at the last block's targets.
    EXPECT_EQ (P::inputGainTarget (core), inputTarget);
    EXPECT_EQ (P::outputGainTarget (core), outputTarget);
    EXPECT_EQ (P::inputGain (core), inputTarget);
    EXPECT_EQ (P::outputGain (core), outputTarget);

    // The cached times and mode survive, and every time constant follows the new rate.
    EXPECT_EQ (P::attackMicros (core), 300.0f);
    EXPECT_EQ (P::releaseMillis (core), 400.0f);
    EXPECT_TRUE (P::allButtons (core));
    EXPECT_NEAR (timeConstantSamples (P::attackCoeff (core)) / (50e-6 * 88200.0), 1.0, 1e-9);
    EXPECT_NEAR (timeConstantSamples (P::gainSmoothCoeff (core)) / (0.02 * 88200.0), 1.0, 1e-9);
    EXPECT_NEAR (timeConstantSamples (P::memoryRiseCoeff (core)) / (0.5 * 88200.0), 1.0, 1e-9);
    EXPECT_NEAR (timeConstantSamples (P::memoryFallCoeff (core)) / (2.0 * 88200.0), 1.0, 1e-9);

    // The first release coefficient still reflects the memory from before the
    // clear; the first refresh, 32 samples on, catches up.
    auto stale = core;
    P::programMemory (stale) = memoryBefore;
    P::updateReleaseCoefficient (stale);
    EXPECT_EQ (P::releaseCoeff (core), P::releaseCoeff (stale));

    for (int i = 0; i < 32; ++i)
    {
        float l = 0.0f, r = 0.0f;
        core.processSample (l, &r);
    }
    auto fresh = core;
    P::programMemory (fresh) = 0.0;
    P::updateReleaseCoefficient (fresh);
    EXPECT_EQ (P::releaseCoeff (core), P::releaseCoeff (fresh));
}

//==============================================================================
// Non-finite input

TEST (CompressorCoreNonFinite, NonFiniteSamplesActAsSilence)
{
    struct BadSample
    {
        size_t index;
        float left, right;  // 0 means "leave the sample as it is"
    };
    const BadSample bad[] = {
        { 1000, nanF, 0.0f },
        { 1500, 0.0f, infF },
        { 2000, -infF, nanF },
        { 2500, infF, infF },
    };

    for (bool stereo : { true, false })
    {
        SCOPED_TRACE (stereo ? "stereo" : "mono");
        auto s = fastSettings();
        s.inputDb = 36.0f;
        auto poisoned = preparedCore (s);
        auto reference = poisoned;

        auto poisonedL = noise (4000, 0.8f, 4u), poisonedR = noise (4000, 0.8f, 5u);
        auto referenceL = poisonedL, referenceR = poisonedR;
        for (const auto& b : bad)
        {
            if (b.left != 0.0f)
            {
                poisonedL[b.index] = b.left;
                referenceL[b.index] = 0.0f;
            }
            if (b.right != 0.0f)
            {
                poisonedR[b.index] = b.right;
                referenceR[b.index] = 0.0f;
            }
        }

        long firstNonFinite = -1;
        for (size_t i = 0; i < poisonedL.size(); ++i)
        {
            poisoned.processSample (poisonedL[i], stereo ? &poisonedR[i] : nullptr);
            reference.processSample (referenceL[i], stereo ? &referenceR[i] : nullptr);
            const bool finite = stateIsFinite (poisoned) && std::isfinite (poisonedL[i]) && (! stereo || std::isfinite (poisonedR[i]));
            if (! finite && firstNonFinite < 0)
                firstNonFinite = static_cast<long> (i);
        }

        EXPECT_EQ (firstNonFinite, -1) << "a sample or the state went non-finite here";
        EXPECT_EQ (firstDifferentSample (poisonedL, referenceL), -1) << "left";
        if (stereo)
        {
            EXPECT_EQ (firstDifferentSample (poisonedR, referenceR), -1) << "right";
        }
        expectSameState (poisoned, reference);
    }
}

TEST (CompressorCoreNonFinite, LargestFiniteInputStaysFinite)
{
    auto s = fastSettings();
    s.inputDb = 60.0f;
    s.outputDb = 24.0f;
    s.ratioChoice = 4.0f;
    auto core = preparedCore (s);

    int firstNonFinite = -1;
    for (int i = 0; i < 4096; ++i)
    {
        const float x = (i & 1) != 0 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
        float left = x, right = x;
        core.processSample (left, &right);
        if (! (std::isfinite (left) && std::isfinite (right) && stateIsFinite (core)) && firstNonFinite < 0)
            firstNonFinite = i;
    }
    EXPECT_EQ (firstNonFinite, -1) << "a sample or the state went non-finite here";
    EXPECT_LT (P::gainReductionDb (core), -100.0);
}
