// zevo-render over real files: what comes out of the built bundle, where it
// lands, and how it lines up with what went in.
#include "renderer/RenderTestSupport.h"

using namespace rendertest;

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    // Some music-like material: two partials that differ per channel.
    float tones (int channel, double t)
    {
        return (float) (0.3 * std::sin (2.0 * pi * 220.0 * t) + 0.1 * std::sin (2.0 * pi * (1234.0 + 100.0 * channel) * t));
    }
}

TEST (Render, KeepsLengthChannelsAndRateOfWavFlacAndAiffAndWritesBesideTheInput)
{
    struct Case
    {
        const char* format;
        int channels;
        double rate;
        bool asFloat;
    };
    const Case cases[] = { { "wav", 1, 44100.0, false }, { "flac", 2, 96000.0, true }, { "aiff", 2, 22050.0, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.format) + ", " + juce::String (c.channels) + " channels at " + juce::String (c.rate));
        Scratch scratch;
        const auto input = scratch.file (juce::String ("take.") + c.format);
        // An odd length, so the last block is a partial one.
        writeAudio (input, generate (c.channels, c.rate, 1.2345, tones), c.rate);

        juce::StringArray arguments { input.getFullPathName() };
        if (c.asFloat)
            arguments.add ("--float");
        const auto run = runRender (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto wav = scratch.file ("take-umbra.wav");
        const auto png = scratch.file ("take-umbra.png");
        const auto out = readAudio (wav);
        EXPECT_EQ (out.samples.getNumChannels(), c.channels);
        EXPECT_EQ (out.samples.getNumSamples(), (int) std::lround (1.2345 * c.rate));
        EXPECT_EQ (out.sampleRate, c.rate);
        EXPECT_EQ (out.bitsPerSample, c.asFloat ? 32 : 24);
        EXPECT_EQ (out.floatingPoint, c.asFloat);

        const auto picture = juce::ImageFileFormat::loadFrom (png);
        EXPECT_TRUE (picture.isValid());
        EXPECT_GE (picture.getWidth(), 800);

        EXPECT_TRUE (run.output.contains ("latency           49 samples")) << run.output;
        EXPECT_TRUE (run.output.contains (wav.getFullPathName())) << run.output;
        EXPECT_TRUE (run.output.contains (png.getFullPathName())) << run.output;
        EXPECT_TRUE (run.output.contains ("real-time factor")) << run.output;
        juce::StringArray expected { "take-umbra.png", "take-umbra.wav" };
        expected.add (input.getFileName());
        expected.sort (false);
        EXPECT_EQ (scratch.listing(), expected);
    }
}

TEST (Render, LatencyIsCompensatedAndTheDryPathIsExact)
{
    // A tone from the very first sample (the plug-in glides to a new mix
    // over 50 ms unless the host settles it before playing), an impulse in a
    // gap of silence, then the tone again: where the impulse lands shows the
    // alignment, the tones show the dry path carries everything unchanged.
    constexpr double rate = 48000.0;
    constexpr int impulseAt = 4800;
    constexpr int gapStart = 3600, gapEnd = 9600;
    auto signal = generate (2, rate, 0.6, [] (int channel, double t) {
        return t < gapStart / rate || t >= gapEnd / rate ? tones (channel, t) : 0.0f;
    });
    signal.setSample (0, impulseAt, 0.5f);
    signal.setSample (1, impulseAt, -0.5f);

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        bool transparent;
    };
    const Case cases[] = {
        // clang-format off
        { "processed", {}, false },
        { "mix=0", { "--set", "mix=0" }, true },
        { "active=Off", { "--set", "active=Off" }, true },
        { "active=Off in blocks of 100", { "--set", "active=Off", "--block", "100" }, true },
        // clang-format on
    };

    Scratch scratch;
    const auto input = scratch.file ("impulse.wav");
    writeAudio (input, signal, rate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto arguments = c.arguments;
        arguments.addArray ({ input.getFullPathName(), "--float", "--out", scratch.file ("aligned.wav").getFullPathName() });
        const auto run = runRender (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto out = readAudio (scratch.file ("aligned.wav")).samples;
        ASSERT_EQ (out.getNumSamples(), signal.getNumSamples());

        // The largest sample in the gap is the impulse's.
        int arrival = gapStart;
        for (int i = gapStart; i < gapEnd; ++i)
            if (std::abs (out.getSample (0, i)) > std::abs (out.getSample (0, arrival)))
                arrival = i;
        if (c.transparent)
            EXPECT_EQ (arrival, impulseAt);
        else
            EXPECT_NEAR (arrival, impulseAt, 2);

        if (c.transparent)
        {
            float largestError = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    largestError = std::max (largestError, std::abs (out.getSample (ch, i) - signal.getSample (ch, i)));
            EXPECT_LT (largestError, 1.0e-6f);
        }
    }
}

TEST (Render, LoudPassageComesOutQuieterThanTheQuietOne)
{
    // One second at -30 dBFS, then one at -6 dBFS. Driven hard at ratio 20,
    // the loud second is pulled down far more than the quiet one (Auto Trim
    // keeps the drive itself from changing the loudness).
    constexpr double rate = 48000.0;
    Scratch scratch;
    const auto input = scratch.file ("dynamics.wav");
    const auto signal = generate (2, rate, 2.0, [] (int, double t) {
        return (float) ((t < 1.0 ? 0.0316 : 0.5) * std::sin (2.0 * pi * 200.0 * t));
    });
    writeAudio (input, signal, rate);

    const auto run = runRender ({ input.getFullPathName(), "--set", "ratio=20", "--set", "input=40", "--float" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("ratio=20")) << run.output;
    EXPECT_TRUE (run.output.contains ("input=40.0 dB")) << run.output;
    const auto out = readAudio (scratch.file ("dynamics-umbra.wav")).samples;

    // Measured once the attack and the release have settled.
    const auto quietChange = rmsDb (out, 0.5, 0.95, rate) - rmsDb (signal, 0.5, 0.95, rate);
    const auto loudChange = rmsDb (out, 1.5, 1.95, rate) - rmsDb (signal, 1.5, 1.95, rate);
    EXPECT_LT (loudChange, -12.0);
    EXPECT_LT (loudChange, quietChange - 12.0);
}

TEST (Render, WithoutInputRendersTheBuiltInProgrammeIntoOut)
{
    Scratch scratch;
    const auto run = runRender ({ "--set", "ratio=ALL" }, scratch.folder);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto out = readAudio (scratch.file ("out/zevo-render-default.wav"));
    EXPECT_EQ (out.samples.getNumChannels(), 2);
    EXPECT_EQ (out.sampleRate, 48000.0);
    EXPECT_NEAR (out.samples.getNumSamples() / out.sampleRate, 8.0, 1.0e-3);
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (scratch.file ("out/zevo-render-default.png")).isValid());

    // The summary says where things went, as the user would type the paths,
    // and that the programme has loud parts the compressor pulled down.
    EXPECT_TRUE (run.output.contains ("out/zevo-render-default.wav")) << run.output;
    EXPECT_TRUE (run.output.contains ("out/zevo-render-default.png")) << run.output;
    EXPECT_TRUE (run.output.contains ("ratio=ALL")) << run.output;
    EXPECT_TRUE (run.output.contains ("largest -")) << run.output;

    // The programme is the same on every run.
    const auto again = runRender ({ "--float", "--out", "again.wav" }, scratch.folder);
    const auto twice = runRender ({ "--float", "--out", "twice.wav" }, scratch.folder);
    ASSERT_EQ (again.exitCode, 0) << again.output;
    ASSERT_EQ (twice.exitCode, 0) << twice.output;
    EXPECT_TRUE (scratch.file ("again.wav").hasIdenticalContentTo (scratch.file ("twice.wav")));
}
