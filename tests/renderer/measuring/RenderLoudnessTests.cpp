// The loudness figures in --json (integrated, range, true peak of input and
// output) against ffmpeg's own meter (its ebur128 filter with peak=true) on
// the same files: programme that moves, a steady tone, peaks between the
// samples at a high rate, a file shorter than one 400 ms block, and silence,
// whose figures are undefined (null; ffmpeg prints -70 LUFS for them).
#include "renderer/RenderScratchFolder.h"
#include "support/TestPaths.h"

#include <optional>

using namespace rendertest;

namespace
{
    constexpr double pi = 3.14159265358979;

    struct LoudnessCase
    {
        const char* name;
        int channels;
        double rate;
        double seconds;
        std::function<float (int, double)> signal;
        bool undefined;  // silence, or too short for one block
        // True peaks that ffmpeg's meter reads high (by 0.4 dB on the
        // compressed output of this one) are held to sox's peak of the
        // audio resampled to 384 kHz instead, within 0.1 dB.
        bool truePeakBySox = false;
    };

    struct Figures
    {
        std::optional<double> integrated, range, truePeak;
    };

    std::optional<double> lastValue (const juce::StringArray& lines, const juce::String& key)
    {
        std::optional<double> value;
        for (const auto& line : lines)
            if (line.startsWith (key))
                value = line.fromFirstOccurrenceOf ("=", false, false).getDoubleValue();
        return value;
    }

    // ffmpeg's figures: integrated and range from the metadata it attaches
    // to its last 100 ms frame (to a thousandth), the true peak from its
    // summary (to a tenth of a dB); -70 LUFS and -inf are its "undefined".
    Figures ffmpegFigures (const ScratchFolder& scratch, const juce::String& file)
    {
        const auto run = scratch.shell ("exec ffmpeg -nostats -hide_banner -i \"$1\" -af ebur128=peak=true:metadata=1,ametadata=print:file=- -f null -",
                                        { file });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        juce::StringArray lines;
        lines.addLines (run.output);
        for (auto& line : lines)
            line = line.trim();
        Figures figures;
        figures.integrated = lastValue (lines, "lavfi.r128.I=");
        figures.range = lastValue (lines, "lavfi.r128.LRA=");
        const auto peakLine = lines.indexOf ("True peak:");
        if (peakLine >= 0 && lines[peakLine + 1].startsWith ("Peak:") && ! lines[peakLine + 1].contains ("-inf"))
            figures.truePeak = lines[peakLine + 1].fromFirstOccurrenceOf ("Peak:", false, false).getDoubleValue();
        if (figures.integrated.has_value() && *figures.integrated <= -69.99)
            figures.integrated.reset(), figures.range.reset();
        return figures;
    }

    std::optional<double> figure (const juce::var& value)
    {
        return value.isVoid() ? std::nullopt : std::optional<double> ((double) value);
    }

    // The peak of the audio resampled to 384 kHz with sox's best resampler:
    // as near the true peak as it gets.
    std::optional<double> soxTruePeak (const ScratchFolder& scratch, const juce::String& file)
    {
        const auto run = scratch.shell ("exec sox \"$1\" -n rate -v 384k stats", { file });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        juce::StringArray lines;
        lines.addLines (run.output);
        for (const auto& line : lines)
            if (line.startsWith ("Pk lev dB"))
                return line.fromFirstOccurrenceOf ("dB", false, false).trim().getDoubleValue();
        return std::nullopt;
    }

    void expectAgreement (const juce::var& ours, const Figures& theirs, double truePeakBound = 0.3)
    {
        const auto integrated = figure (ours["integratedLufs"]), range = figure (ours["rangeLu"]), truePeak = figure (ours["truePeakDbtp"]);
        ASSERT_EQ (integrated.has_value(), theirs.integrated.has_value()) << juce::JSON::toString (ours);
        ASSERT_EQ (truePeak.has_value(), theirs.truePeak.has_value()) << juce::JSON::toString (ours);
        if (integrated.has_value())
        {
            EXPECT_NEAR (*integrated, *theirs.integrated, 0.1);
            ASSERT_TRUE (range.has_value());
            EXPECT_NEAR (*range, *theirs.range, 0.5);
        }
        else
        {
            EXPECT_FALSE (range.has_value());
        }
        if (truePeak.has_value())
            EXPECT_NEAR (*truePeak, *theirs.truePeak, truePeakBound);
    }

    class Loudness : public ::testing::TestWithParam<LoudnessCase>
    {
    };

    void PrintTo (const LoudnessCase& c, std::ostream* out)
    {
        *out << c.name;
    }
}

TEST_P (Loudness, AgreesWithFfmpegsMeterOnInputAndOutput)
{
    const auto& c = GetParam();
    ScratchFolder scratch;
    writeAudio (scratch.file ("in.wav"), generate (c.channels, c.rate, c.seconds, c.signal), c.rate);
    const auto run = runRender ({ "in.wav", "--float", "--json", "--out", "out.wav" }, scratch.folder);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto loudness = jsonOf (run)["files"][0]["loudness"];
    ASSERT_TRUE (loudness.isObject()) << run.output;

    for (const auto& [side, file] : { std::pair ("input", "in.wav"), std::pair ("output", "out.wav") })
    {
        SCOPED_TRACE (side);
        auto judged = ffmpegFigures (scratch, file);
        if (c.truePeakBySox)
            judged.truePeak = soxTruePeak (scratch, file);
        expectAgreement (loudness[side], judged, c.truePeakBySox ? 0.1 : 0.3);
    }
    EXPECT_EQ (loudness["input"]["integratedLufs"].isVoid(), c.undefined);

    // The summary shows them too.
    const auto text = runRender ({ "in.wav", "--out", "again.wav", "--no-picture" }, scratch.folder);
    ASSERT_EQ (text.exitCode, 0) << text.output;
    EXPECT_TRUE (text.output.contains ("input loudness")) << text.output;
    EXPECT_TRUE (text.output.contains ("output loudness")) << text.output;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Render, Loudness, ::testing::Values (
    // Partials under a level that steps between quiet and loud passages, so
    // the range is several LU.
    LoudnessCase { "ProgrammeThatMoves", 2, 48000.0, 14.0, [] (int c, double t) {
        const auto level = std::fmod (t, 4.0) < 2.0 ? 0.05 : 0.3;
        double sum = 0.0;
        for (int k = 1; k <= 12; ++k)
            sum += std::sin (2.0 * pi * (55.0 * k * (1.0 + 0.01 * c)) * t + k * 0.7) / k;
        return (float) (level * sum); }, false },
    LoudnessCase { "SteadyToneMono", 1, 44100.0, 5.0, [] (int, double t) { return (float) (0.1 * std::sin (2.0 * pi * 997.0 * t)); }, false },
    // Twelve samples a period, none at the crest, under a slow swell: the
    // true peak lies between the samples, 0.2 dB above the highest.
    LoudnessCase { "PeaksBetweenTheSamples", 2, 48000.0, 30.0, [] (int, double t) {
        return (float) (0.5 * std::sin (2.0 * pi * 4000.0 * t + 0.3) * (0.6 + 0.4 * std::cos (2.0 * pi * 0.25 * t))); }, false, true },
    LoudnessCase { "HighRate", 2, 96000.0, 10.0, [] (int c, double t) {
        return (float) (0.4 * std::sin (2.0 * pi * (3000.0 + 500.0 * c) * t) * std::sin (2.0 * pi * 0.6 * t)); }, false },
    LoudnessCase { "ShorterThanOneBlock", 2, 48000.0, 0.3, [] (int, double t) { return (float) (0.3 * std::sin (2.0 * pi * 440.0 * t)); }, true },
    LoudnessCase { "Silence", 2, 44100.0, 3.0, [] (int, double) { return 0.0f; }, true }),
    rendertest::caseName<LoudnessCase>);
// clang-format on
