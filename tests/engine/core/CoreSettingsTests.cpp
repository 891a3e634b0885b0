// What the compressor core makes of its block settings (CoreSettings.h,
// CompressorCore::setBlockSettings): the ratio choice read as the core reads
// it, the gain targets, and the coefficients recomputed only when they must.

#include "CoreTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>

using namespace coretest;
using P = CompressorCoreProbe;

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

TEST (CompressorCoreSettings, EveryBlockLeavesTheCoreAsAFreshOneWithItsSettings)
{
    // The core recomputes only what a block's values moved. Whatever came
    // between, it must then stand where a core prepared alike and given
    // just this block's settings stands: no value kept from an earlier
    // block, none skipped.
    const auto with = [] (auto change) {
        auto s = fastSettings();
        change (s);
        return s;
    };
    const CoreSettings blocks[] = {
        // clang-format off
        fastSettings(),
        fastSettings(),
        with ([] (CoreSettings& s) { s.inputDb = 40.0f; }),
        with ([] (CoreSettings& s) { s.inputDb = 40.0f; s.autoTrim = ! s.autoTrim; }),
        with ([] (CoreSettings& s) { s.outputDb = -6.0f; }),
        with ([] (CoreSettings& s) { s.ratioChoice = 4.0f; }),
        with ([] (CoreSettings& s) { s.ratioChoice = 4.5f; s.inputDb = 12.0f; }),
        with ([] (CoreSettings& s) { s.ratioChoice = 2.0f; }),
        with ([] (CoreSettings& s) { s.ratioChoice = 2.9f; s.attackMicros = 800.0f; }),
        with ([] (CoreSettings& s) { s.ratioChoice = nanF; s.inputDb = nanF; }),
        with ([] (CoreSettings& s) { s.ratioChoice = 7.0f; s.outputDb = nanF; }),
        with ([] (CoreSettings& s) { s.ratioChoice = -0.0f; s.outputDb = -0.0f; s.inputDb = -0.0f; }),
        fastSettings(),
        // clang-format on
    };

    auto core = preparedCore (blocks[0]);
    for (size_t b = 0; b < std::size (blocks); ++b)
    {
        SCOPED_TRACE ("block " + std::to_string (b));
        core.setBlockSettings (blocks[b]);
        auto fresh = preparedCore (blocks[0]);
        fresh.setBlockSettings (blocks[b]);
        expectSameState (core, fresh);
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
