// How the needle moves: the VU angle law, one ballistics step per tick, and
// the editor's timer driving the meter from the processor's meter feed.
#include "EditorTestSupport.h"
#include "editor/MeterBallistics.h"

#include <cmath>

using editortest::EditorFixture;
using Access = EditorTestAccess;

namespace
{
    // A loud stereo 220 Hz sine, well above the fixed threshold, fed to the
    // processor one host block at a time; each test has its own, starting
    // at phase 0.
    struct LoudSine
    {
        void processBlock (VodeZeroAudioProcessor& processor, int blockSize)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = (float) (0.9 * std::sin (phase));
                phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / 48000.0;
                buffer.setSample (0, i, sample);
                buffer.setSample (1, i, sample);
            }
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
        }

        double phase = 0.0;
    };

    // Counts the meter's repaints: the framework tells a component's cached
    // image about every repaint request.
    struct RepaintCounter : public juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            ++count;
            return true;
        }
        bool invalidate (const juce::Rectangle<int>&) override
        {
            ++count;
            return true;
        }
        void releaseResources() override {}

        int count = 0;
    };

    // Installs a counter on the editor's meter for the life of the object.
    struct CountedMeter
    {
        explicit CountedMeter (VuMeter& m) : meter (m)
        {
            meter.setCachedComponentImage (counter = new RepaintCounter());
            counter->count = 0;  // installing it repaints once
        }
        ~CountedMeter() { meter.setCachedComponentImage (nullptr); }
        int repaints() const { return counter->count; }

        VuMeter& meter;
        RepaintCounter* counter;
    };
}

TEST (VuMeter, AngleLawIsLinearInAmplitude)
{
    const std::pair<float, float> table[] = {
        // clang-format off
        { -24.0f, -0.7285f }, { -20.0f, -0.6867f }, { -10.0f, -0.4418f }, { -3.0f, 0.0019f },
        { 0.0f, 0.3327f }, { 3.0f, 0.8f }, { 4.0f, 0.9952f },
        // clang-format on
    };

    for (const auto& [db, radians] : table)
        EXPECT_NEAR (VuMeter::needleAngle (db), radians, 1e-4f) << db << " dB";
}

TEST (MeterBallistics, OneStepPerTick)
{
    constexpr auto reduction = MeterMode::gainReduction, output = MeterMode::output;
    const auto unknown = static_cast<MeterMode> (7);

    const struct
    {
        const char* what;
        MeterMode mode;
        float from, gr, meanSquare, to;
    } table[] = {
        // clang-format off
        { "reduction from rest falls by 55 %",     reduction, 0.0f,    10.0f, 0.0f,    -5.5f },
        { "and again on the next tick",            reduction, -5.5f,   10.0f, 0.0f,    -7.975f },
        { "release rises by 18 %",                 reduction, -7.975f, 0.0f,  0.0f,    -6.5395f },
        { "release stops short of the snap",       reduction, -0.02f,  0.0f,  0.0f,    -0.0164f },
        { "snaps to 0 once above -0.01",           reduction, -0.012f, 0.0f,  0.0f,    0.0f },
        { "no reduction stays at exactly 0",       reduction, 0.0f,    0.0f,  0.0f,    0.0f },
        { "reduction ignores the output level",    reduction, 0.0f,    0.0f,  0.5f,    0.0f },
        { "silence is held at the scale's bottom", output,    -24.0f,  0.0f,  0.0f,    -24.0f },
        { "output rises by 12 % toward 14.99",     output,    0.0f,    0.0f,  0.5f,    1.79876f },
        { "output falls by 12 % toward -12",       output,    10.0f,   0.0f,  1.0e-3f, 7.36f },
        { "output ignores the gain reduction",     output,    -24.0f,  20.0f, 0.0f,    -24.0f },
        { "any other mode is the output branch",   unknown,   0.0f,    0.0f,  0.5f,    1.79876f },
        // clang-format on
    };

    for (const auto& row : table)
        EXPECT_NEAR (MeterBallistics::step (row.mode, row.from, row.gr, row.meanSquare), row.to, 1e-4f) << row.what;
}

TEST (MeterBallistics, FullScaleSineSettlesAt15AndShowsThePeg)
{
    float level = -24.0f;
    for (int tick = 0; tick < 300; ++tick)
        level = MeterBallistics::step (MeterMode::output, level, 0.0f, 0.5f);

    EXPECT_NEAR (level, 14.99f, 0.01f);
    EXPECT_EQ (MeterBallistics::toScale (level), 4.0f);
}

TEST (MeterBallistics, ScaleLimitsAndRepaintThreshold)
{
    for (const auto& [in, out] : { std::pair { -82.0f, -24.0f }, std::pair { 14.99f, 4.0f }, std::pair { -3.5f, -3.5f } })
        EXPECT_EQ (MeterBallistics::toScale (in), out) << in;

    const struct
    {
        float next, shown;
        bool moves;
    } table[] = {
        { 0.011f, 0.0f, true },
        { 0.01f, 0.0f, false },
        { -0.005f, 0.0f, false },
        { -5.5f, 0.0f, true },
        { -24.0f, -24.0f, false },
    };
    for (const auto& row : table)
        EXPECT_EQ (MeterBallistics::movesNeedle (row.next, row.shown), row.moves) << row.next << " vs " << row.shown;
}

TEST_F (EditorFixture, TimerTakesBothMeterValuesOnEveryTick)
{
    auto editor = openEditor();

    for (const auto mode : { MeterMode::gainReduction, MeterMode::output })
    {
        Access::setMeterMode (*editor, mode);
        processor.gainReductionMeter.store (6.0f);
        processor.outputLevelMeter.store (0.25f);

        Access::tick (*editor);

        EXPECT_EQ (processor.gainReductionMeter.load(), 0.0f) << static_cast<int> (mode);
        EXPECT_EQ (processor.outputLevelMeter.load(), 0.0f) << static_cast<int> (mode);
    }
}

TEST_F (EditorFixture, GainReductionNeedleFallsFastReturnsSlowlyAndRepaintsOnlyWhenMoving)
{
    auto editor = openEditor();
    auto& meter = Access::vuMeter (*editor);
    CountedMeter counted (meter);

    // No compression: the needle rests on 0 and nothing is repainted.
    for (int i = 0; i < 5; ++i)
        Access::tick (*editor);
    EXPECT_EQ (meter.valueDb, 0.0f);
    EXPECT_EQ (counted.repaints(), 0);

    processor.gainReductionMeter.store (10.0f);
    Access::tick (*editor);
    EXPECT_NEAR (meter.valueDb, -5.5f, 1e-5f);
    processor.gainReductionMeter.store (10.0f);
    Access::tick (*editor);
    EXPECT_NEAR (meter.valueDb, -7.975f, 1e-5f);
    EXPECT_EQ (counted.repaints(), 2);

    // On the way back every tick that moves the needle repaints once, and
    // no other tick does.
    for (int tick = 0; tick < 100 && Access::meterLevelDb (*editor) < 0.0f; ++tick)
    {
        const float before = meter.valueDb;
        const int repaintsBefore = counted.repaints();
        Access::tick (*editor);
        EXPECT_GE (meter.valueDb, before);
        EXPECT_EQ (counted.repaints() - repaintsBefore, meter.valueDb != before ? 1 : 0) << "tick " << tick;
    }
    EXPECT_EQ (Access::meterLevelDb (*editor), 0.0f);
    EXPECT_EQ (meter.valueDb, 0.0f);

    const int settled = counted.repaints();
    Access::tick (*editor);
    EXPECT_EQ (counted.repaints(), settled);
}

TEST_F (EditorFixture, OutputNeedleStartsAtTheBottomAndHoldsStillInSilence)
{
    auto editor = openEditor();
    auto& meter = Access::vuMeter (*editor);
    CountedMeter counted (meter);

    Access::setMeterMode (*editor, MeterMode::output);
    EXPECT_EQ (counted.repaints(), 1);  // the caption changed

    // The meter still shows the other mode's 0; the first tick moves it down.
    Access::tick (*editor);
    EXPECT_EQ (meter.valueDb, -24.0f);
    EXPECT_EQ (counted.repaints(), 2);

    for (int i = 0; i < 10; ++i)
        Access::tick (*editor);
    EXPECT_EQ (meter.valueDb, -24.0f);
    EXPECT_EQ (counted.repaints(), 2);

    // A small move (under 0.01 dB on the scale) is not worth a repaint.
    Access::meterLevelDb (*editor) = -23.995f;
    Access::tick (*editor);
    EXPECT_EQ (meter.valueDb, -24.0f);
    EXPECT_EQ (counted.repaints(), 2);
}

TEST_F (EditorFixture, LoudAudioThroughTheProcessorDeflectsTheNeedle)
{
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    parameter ("input").setValueNotifyingHost (parameter ("input").convertTo0to1 (48.0f));

    auto editor = openEditor();
    auto& meter = Access::vuMeter (*editor);
    LoudSine sine;

    for (int tick = 0; tick < 10; ++tick)
    {
        sine.processBlock (processor, 512);
        Access::tick (*editor);
    }
    const float reduction = meter.valueDb;
    EXPECT_LT (reduction, -1.0f);
    EXPECT_GE (reduction, -24.0f);

    // The same audio in output mode swings the needle up the scale.
    Access::setMeterMode (*editor, MeterMode::output);
    for (int tick = 0; tick < 30; ++tick)
    {
        sine.processBlock (processor, 512);
        Access::tick (*editor);
    }
    EXPECT_GT (meter.valueDb, -24.0f);
}
