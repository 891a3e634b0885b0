// Unit tests of the per-sample compressor core.
//
// The core is driven the way the signal path drives it: settings once per
// block, samples one at a time at twice the host rate, endChunk after every
// chunk of oversampled samples.

#include "CoreTestSupport.h"
#include "engine/core/FastMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <random>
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
}  // namespace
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

//==============================================================================
// Ratio and mode selection

TEST (CompressorCoreSettings, RatioIndexSelectsSlopeAndMode)
{
    struct Case
    {
        float ratio;
        double slope;
        bool all;
    };
    const Case cases[] = {
        // clang-format off
        { 0.0f, 3.0, false },  { 1.0f, 7.0, false },   { 2.0f, 11.0, false },  { 3.0f, 19.0, false },
        { 4.0f, 30.0, true },  { 0.9f, 3.0, false },   { 3.99f, 19.0, false }, { 4.5f, 30.0, true },
        { 7.0f, 19.0, false }, { 1e30f, 19.0, false }, { -0.5f, 3.0, false },  { -1.5f, 3.0, false },
        { nanF, 3.0, false },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("ratio " + std::to_string (c.ratio));
        CoreSettings settings;
        settings.ratioChoice = c.ratio;
        CompressorCore core;
        core.setBlockSettings (settings);

        EXPECT_EQ (P::slope (core), c.slope);
        EXPECT_EQ (P::allButtons (core), c.all);
        EXPECT_EQ (P::kneeWidth (core), c.all ? 1.0 : 10.0);
        EXPECT_EQ (P::threshold (core), c.all ? -20.0 : -18.0);
        EXPECT_NEAR (P::curve (core), c.all ? 0.3 : 0.15, 1e-7);
        EXPECT_NEAR (P::shaperDrive (core), c.all ? 1.157743 : 0.328438, 1e-6);
        EXPECT_NEAR (P::shaperNorm (core), c.all ? 0.874630 : 3.059654, 1e-6);
        EXPECT_NEAR (P::shaperBias (core), c.all ? 0.112 : 0.07, 1e-7);

        // Whatever the drive and bias, the shaper passes small signals with unity gain.
        const double smallSignalGain = (1.0 - P::shaperCentre (core) * P::shaperCentre (core)) * P::shaperDrive (core) * P::shaperNorm (core);
        EXPECT_NEAR (smallSignalGain, 1.0, 1e-15);
    }
}

TEST (CompressorCoreSettings, AllModeCapsAttackAtFiftyMicroseconds)
{
    struct Case
    {
        float ratio;
        float attack;
        double effectiveMicros;
    };
    const Case cases[] = {
        // clang-format off
        { 4.0f, 800.0f, 50.0 }, { 4.0f, 50.0f, 50.0 }, { 4.0f, 20.0f, 20.0 },
        { 0.0f, 800.0f, 800.0 }, { 3.0f, 20.0f, 20.0 },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("ratio " + std::to_string (c.ratio) + ", attack " + std::to_string (c.attack));
        auto s = fastSettings();
        s.ratioChoice = c.ratio;
        s.attackMicros = c.attack;
        const auto core = preparedCore (s);

        EXPECT_EQ (P::attackMicros (core), c.attack);  // the parameter value is kept; only its use is capped
        EXPECT_NEAR (timeConstantSamples (P::attackCoeff (core)) / (c.effectiveMicros * 1e-6 * coreRate), 1.0, 1e-9);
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

TEST (CompressorCoreSettings, CoefficientsRecomputedOnlyWhenAttackReleaseOrModeChange)
{
    auto base = fastSettings();
    base.attackMicros = 100.0f;
    base.releaseMillis = 200.0f;
    base.ratioChoice = 1.0f;

    const auto with = [base] (auto change) {
        CoreSettings s = base;
        change (s);
        return s;
    };

    struct Case
    {
        const char* what;
        CoreSettings first, second;
        bool recomputed;
    };
    const Case cases[] = {
        // clang-format off
        { "nothing", base, base, false },
        { "input", base, with ([] (CoreSettings& s) { s.inputDb = 40.0f; }), false },
        { "output", base, with ([] (CoreSettings& s) { s.outputDb = -6.0f; }), false },
        { "auto trim", base, with ([] (CoreSettings& s) { s.autoTrim = true; }), false },
        { "ratio within normal mode", base, with ([] (CoreSettings& s) { s.ratioChoice = 3.0f; }), false },
        { "ratio into ALL", base, with ([] (CoreSettings& s) { s.ratioChoice = 4.0f; }), true },
        { "attack", base, with ([] (CoreSettings& s) { s.attackMicros = 101.0f; }), true },
        { "release", base, with ([] (CoreSettings& s) { s.releaseMillis = 201.0f; }), true },
        { "attack NaN", base, with ([] (CoreSettings& s) { s.attackMicros = nanF; }), true },
        { "release NaN", base, with ([] (CoreSettings& s) { s.releaseMillis = nanF; }), true },
        { "NaN attack again", with ([] (CoreSettings& s) { s.attackMicros = nanF; }), with ([] (CoreSettings& s) { s.attackMicros = nanF; }), true },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto core = preparedCore (c.first);

        // Values no computation can produce, so any recomputation shows.
        P::attackCoeff (core) = -1.0;
        P::releaseCoeff (core) = -1.0;
        core.setBlockSettings (c.second);

        EXPECT_EQ (P::attackCoeff (core) != -1.0, c.recomputed);
        EXPECT_EQ (P::releaseCoeff (core) != -1.0, c.recomputed);
    }
}

//==============================================================================
// Gains

TEST (CompressorCoreGains, TargetsFromInputOutputAndAutoTrim)
{
    const auto dbToGain = [] (double db) { return std::pow (10.0, db / 20.0); };

    struct Case
    {
        float inputDb, outputDb;
        bool autoTrim;
        double input, output;
    };
    const Case cases[] = {
        // clang-format off
        { 24.0f, 0.0f, false, 1.0, 1.0 },
        { 30.0f, 0.0f, false, dbToGain (6.0), 1.0 },
        { 30.0f, 0.0f, true, dbToGain (6.0), dbToGain (-6.0) },
        { 18.0f, -6.0f, true, dbToGain (-6.0), 1.0 },
        { 0.0f, 24.0f, false, dbToGain (-24.0), dbToGain (24.0) },
        { 60.0f, -24.0f, true, dbToGain (36.0), dbToGain (-60.0) },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("input " + std::to_string (c.inputDb) + ", output " + std::to_string (c.outputDb)
                      + (c.autoTrim ? ", trim" : ""));
        CoreSettings settings;
        settings.inputDb = c.inputDb;
        settings.outputDb = c.outputDb;
        settings.autoTrim = c.autoTrim;
        CompressorCore core;
        core.setBlockSettings (settings);
        EXPECT_NEAR (P::inputGainTarget (core) / c.input, 1.0, 1e-12);
        EXPECT_NEAR (P::outputGainTarget (core) / c.output, 1.0, 1e-12);
    }
}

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

    bool invariantsHeld = true;
    bool releasedByCoefficient = true;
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
        if (i < 1000)
            releasedByCoefficient = releasedByCoefficient && std::abs (P::gainReductionDb (core) - alpha * before) <= 1e-12 * std::abs (before);

        invariantsHeld = invariantsHeld && P::gainReductionDb (core) <= 0.0 && P::programMemory (core) >= 0.0
                         && P::programMemory (core) <= 1.0 && P::releaseUpdateCounter (core) >= 0
                         && P::releaseUpdateCounter (core) <= 31 && P::peakGainReductionDb (core) >= 0.0f;
        largestReduction = std::max (largestReduction, static_cast<float> (-P::gainReductionDb (core)));

        if (i + 1 == static_cast<int> (2.0 * coreRate))
            memoryAtTwoSeconds = P::programMemory (core);
        if (i + 1 == static_cast<int> (4.0 * coreRate))
            memoryAtFourSeconds = P::programMemory (core);
        if (i >= total - static_cast<int> (coreRate))
            loudestLateOutput = std::max ({ loudestLateOutput, std::abs (left), std::abs (right) });
    }

    EXPECT_TRUE (invariantsHeld);
    EXPECT_TRUE (releasedByCoefficient);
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
// Chunk loops and non-finite input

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
namespace
{
    double relativeError (double x, double reference, double floor = 1e-6)
    {
        return std::abs (x - reference) / std::max (std::abs (reference), floor);
    }

    bool sameOrNeighbouringFloat (float x, float reference)
    {
        return x == reference || std::nextafter (reference, x) == x;
    }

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

    // The gain computer's own state: where a wrong shortcut in the Newton steps
    // would show first, long before it reached the signal.
    double worstGainComputerError (const CompressorCore& fast, const CompressorCore& literal)
    {
        return std::max ({ relativeError (P::gainReductionDb (fast), P::gainReductionDb (literal)),
                           relativeError (P::programMemory (fast), P::programMemory (literal)),
                           relativeError (P::releaseCoeff (fast), P::releaseCoeff (literal)) });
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

        bool floatOrNeighbour = true;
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

        for (int i = 0; i < total; ++i)
        {
            for (const auto& [x, r] : { std::make_pair (fastL[i], literalL[i]),
                                        c.stereo ? std::make_pair (fastR[i], literalR[i]) : std::make_pair (0.0f, 0.0f) })
            {
                floatOrNeighbour = floatOrNeighbour
                                   && (sameOrNeighbouringFloat (x, r) || std::abs (static_cast<double> (x) - r) <= 1e-12);
                differing += x != r ? 1 : 0;
                written += 1;
            }
        }

        EXPECT_TRUE (floatOrNeighbour);
        EXPECT_LE (worstGainComputer, 1e-12);
        EXPECT_TRUE (sameOrNeighbouringFloat (P::peakGainReductionDb (fast), P::peakGainReductionDb (literal)));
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

        EXPECT_EQ (std::memcmp (wholeL.data(), piecesL.data(), wholeL.size() * sizeof (float)), 0);
        EXPECT_EQ (std::memcmp (wholeR.data(), piecesR.data(), wholeR.size() * sizeof (float)), 0);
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

        EXPECT_EQ (std::memcmp (loopedL.data(), singleL.data(), loopedL.size() * sizeof (float)), 0);
        EXPECT_EQ (std::memcmp (loopedR.data(), singleR.data(), loopedR.size() * sizeof (float)), 0);
    }
}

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

        bool alwaysFinite = true;
        for (size_t i = 0; i < poisonedL.size(); ++i)
        {
            poisoned.processSample (poisonedL[i], stereo ? &poisonedR[i] : nullptr);
            reference.processSample (referenceL[i], stereo ? &referenceR[i] : nullptr);
            alwaysFinite = alwaysFinite && stateIsFinite (poisoned) && std::isfinite (poisonedL[i])
                           && (! stereo || std::isfinite (poisonedR[i]));
        }

        EXPECT_TRUE (alwaysFinite);
        EXPECT_EQ (std::memcmp (poisonedL.data(), referenceL.data(), poisonedL.size() * sizeof (float)), 0);
        if (stereo)
        {
            EXPECT_EQ (std::memcmp (poisonedR.data(), referenceR.data(), poisonedR.size() * sizeof (float)), 0);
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

    bool finite = true;
    for (int i = 0; i < 4096; ++i)
    {
        const float x = (i & 1) != 0 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
        float left = x, right = x;
        core.processSample (left, &right);
        finite = finite && std::isfinite (left) && std::isfinite (right) && stateIsFinite (core);
    }
    EXPECT_TRUE (finite);
    EXPECT_LT (P::gainReductionDb (core), -100.0);
}

TEST (CompressorCoreFastMath, PairedFunctionsGiveTheScalarFunctionsBits)
{
    // The chunk loops take two exps or two logs in one call; each lane must
    // give exactly what the scalar function gives for that value alone, so
    // that the SSE2 build and the scalar build produce the same samples.
    std::mt19937 random (7u);
    std::uniform_real_distribution<double> nepers (-699.0, 20.0), level (-140.0, 60.0);
    const auto sameBits = [] (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; };

    std::vector<double> gains { 0.0, -0.0, -1e-300, -1e-17, 1e-17, -699.9, -0.5, 0.5 };
    for (int i = 0; i < 20000; ++i)
        gains.push_back (nepers (random));
    bool expSame = true;
    for (size_t i = 0; i + 1 < gains.size(); ++i)
    {
        const auto pair = fastmath::expPair (gains[i], gains[i + 1]);
        expSame = expSame && sameBits (pair.first, fastmath::exp (gains[i])) && sameBits (pair.second, fastmath::exp (gains[i + 1]));
    }
    EXPECT_TRUE (expSame);
    EXPECT_EQ (fastmath::exp (0.0), 1.0);
    EXPECT_EQ (fastmath::exp (-0.0), 1.0);

#if ZEVO_SSE2
    bool logSame = true;
    for (int i = 0; i < 20000; ++i)
    {
        const double a = std::pow (10.0, level (random) / 20.0) + 0.000001;
        const double b = std::pow (10.0, level (random) / 20.0) + 0.000001;
        double both[2];
        _mm_storeu_pd (both, fastmath::decibelsPair (_mm_set_pd (b, a)));
        logSame = logSame && sameBits (both[0], fastmath::decibels (a)) && sameBits (both[1], fastmath::decibels (b));
    }
    EXPECT_TRUE (logSame);
#endif
}
