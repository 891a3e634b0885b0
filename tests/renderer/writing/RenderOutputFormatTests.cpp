// The formats a render writes: FLAC with the very samples of the WAV of the
// same bits (judged by the flac tool), 16-bit with TPDF dither whose noise
// depends on the file alone, and RF64 for a WAV past what a RIFF size can
// say (seen without writing 4 GiB: the limit is lowered for the test).
#include "renderer/RenderRiff.h"
#include "renderer/RenderScratchFolder.h"
#include "support/TestPaths.h"

using namespace rendertest;

namespace
{
    float music (int channel, double t)
    {
        return (float) ((0.25 + 0.2 * std::sin (2.0 * 3.14159265 * 0.7 * t)) * std::sin (2.0 * 3.14159265 * (220.0 + 55.0 * channel) * t));
    }
}

TEST (RenderOutputFormats, FlacHoldsTheSamplesOfTheWavOfTheSameBitsAndPassesFlacTest)
{
    for (const auto bits : { 16, 24 })
    {
        SCOPED_TRACE (bits);
        ScratchFolder scratch;
        writeAudio (scratch.file ("take.wav"), generate (2, 44100.0, 1.3, music), 44100.0);
        const auto wav = runRender ({ "take.wav", "--no-picture", "--bits", juce::String (bits), "--out", "take-umbra.wav" }, scratch.folder);
        ASSERT_EQ (wav.exitCode, 0) << wav.output;
        // --format flac names it .flac beside the input.
        const auto flac = runRender ({ "take.wav", "--no-picture", "--json", "--format", "flac", "--bits", juce::String (bits) }, scratch.folder);
        ASSERT_EQ (flac.exitCode, 0) << flac.output;
        const auto output = jsonOf (flac)["files"][0]["output"];
        EXPECT_EQ (output["file"].toString(), scratch.file ("take-umbra.flac").getFullPathName());
        EXPECT_EQ (output["format"].toString(), "flac");
        EXPECT_EQ ((int) output["bits"], bits);

        // The flac tool checks every frame and the MD5 sum of the audio.
        const auto tested = scratch.shell ("exec flac -s -t take-umbra.flac");
        EXPECT_EQ (tested.exitCode, 0) << tested.output;
        const auto decoded = scratch.shell ("exec flac -s -d -o decoded.wav take-umbra.flac");
        ASSERT_EQ (decoded.exitCode, 0) << decoded.output;
        EXPECT_EQ (bodyOf (chunksOf (scratch.file ("decoded.wav")), "data"), bodyOf (chunksOf (scratch.file ("take-umbra.wav")), "data"));
    }
}

TEST (RenderOutputFormats, SixteenBitDitherIsTheSameBytesForAnyJobsOnEveryRunAndDependsOnTheFileAlone)
{
    ScratchFolder scratch;
    ASSERT_TRUE (scratch.file ("takes").createDirectory());
    writeAudio (scratch.file ("takes/a.wav"), generate (2, 48000.0, 0.8, music), 48000.0);
    writeAudio (scratch.file ("takes/b.wav"), generate (2, 48000.0, 0.8, [] (int c, double t) { return music (1 - c, t); }), 48000.0);
    writeAudio (scratch.file ("takes/c.flac"), generate (1, 44100.0, 0.6, music), 44100.0);
    ASSERT_TRUE (scratch.file ("takes/a.wav").copyFileTo (scratch.file ("takes/copy-of-a.wav")));

    for (const auto& [folder, jobs] : { std::pair ("one", "1"), std::pair ("again", "1"), std::pair ("three", "3") })
    {
        const auto run = scratch.shell (juce::String ("exec \"$1\" takes/*.wav takes/*.flac --bits 16 --no-picture --jobs ") + jobs + " --out-dir " + folder,
                                        { testpaths::renderExe });
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }
    for (const auto* name : { "a-umbra.wav", "b-umbra.wav", "c-umbra.wav", "copy-of-a-umbra.wav" })
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (sameBytes (scratch.file (juce::String ("one/") + name), scratch.file (juce::String ("again/") + name)));
        EXPECT_TRUE (sameBytes (scratch.file (juce::String ("one/") + name), scratch.file (juce::String ("three/") + name)));
    }
    // A copy of a file gets the same noise: it is seeded by what the file
    // holds, not by its name, its place in the batch or the time.
    EXPECT_TRUE (sameBytes (scratch.file ("one/a-umbra.wav"), scratch.file ("one/copy-of-a-umbra.wav")));
}

TEST (RenderOutputFormats, TpdfDitherAddsUnbiasedNoiseOfAboutHalfAStepWherePlainRoundingFollowsTheSignal)
{
    // A quiet fade, a few steps of 16 bits high, rendered with the plug-in
    // switched off, so that the float output is the input, exactly.
    ScratchFolder scratch;
    const auto step = 1.0 / 32768.0;
    writeAudio (scratch.file ("quiet.wav"), generate (1, 48000.0, 1.0, [&] (int, double t) {
                    return (float) (3.0 * step * (1.0 - t) * std::sin (2.0 * 3.14159265 * 1000.0 * t));
                }),
                48000.0);
    for (const auto& [name, options] : { std::pair ("exact.wav", "--float"), std::pair ("tpdf.wav", "--bits 16"), std::pair ("plain.wav", "--bits 16 --dither none") })
    {
        const auto run = scratch.shell (juce::String ("exec \"$1\" quiet.wav --set active=Off --no-picture ") + options + " --out " + name,
                                        { testpaths::renderExe });
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }
    const auto exact = readAudio (scratch.file ("exact.wav")).samples;
    const auto errorsOf = [&] (const char* name) {
        const auto quantised = readAudio (scratch.file (name)).samples;
        std::vector<double> errors;
        for (int i = 0; i < exact.getNumSamples(); ++i)
            errors.push_back ((quantised.getSample (0, i) - exact.getSample (0, i)) / step);
        return errors;
    };
    const auto plain = errorsOf ("plain.wav"), tpdf = errorsOf ("tpdf.wav");
    ASSERT_EQ (tpdf.size(), (size_t) 48000);

    // Rounding: never more than half a step off.
    for (const auto error : plain)
        ASSERT_LE (std::abs (error), 0.5 + 1.0e-6);
    // TPDF: at most a step and a half off, no bias, and the error's power
    // that of the dither and the rounding together (1/6 + 1/12 of a step
    // squared), whatever the signal does.
    double sum = 0.0, squares = 0.0, withSignal = 0.0, signalSquares = 0.0;
    for (size_t i = 0; i < tpdf.size(); ++i)
    {
        ASSERT_LE (std::abs (tpdf[i]), 1.5 + 1.0e-6);
        const auto signal = exact.getSample (0, (int) i) / step;
        sum += tpdf[i];
        squares += tpdf[i] * tpdf[i];
        withSignal += tpdf[i] * signal;
        signalSquares += signal * signal;
    }
    const auto n = (double) tpdf.size();
    EXPECT_NEAR (sum / n, 0.0, 0.01);
    EXPECT_NEAR (std::sqrt (squares / n), 0.5, 0.02);
    // The error does not follow the signal.
    EXPECT_NEAR (withSignal / std::sqrt (squares * signalSquares), 0.0, 0.02);
}

TEST (RenderOutputFormats, AWavPastTheRiffSizeLimitIsRf64AtEveryWidthWithItsChunksAndTheSameAudio)
{
    ScratchFolder scratch;
    writeAudio (scratch.file ("take.wav"), generate (2, 44100.0, 0.5, music), 44100.0);
    // Metadata too, so that its chunks are seen to sit in an RF64 as well.
    auto chunks = chunksOf (scratch.file ("take.wav"));
    chunks.push_back ({ "LIST", listOf ("INFO", { { "INAM", textOf ("Long take") } }) });
    const auto tagged = wavOf (chunks);
    ASSERT_TRUE (scratch.file ("take.wav").replaceWithData (tagged.getData(), tagged.getSize()));

    for (const auto bits : { 16, 24, 32 })
    {
        SCOPED_TRACE (bits);
        const auto options = " --no-picture --json --bits " + juce::String (bits);
        const auto riff = scratch.shell ("exec \"$1\" take.wav --out riff.wav" + options, { testpaths::renderExe });
        ASSERT_EQ (riff.exitCode, 0) << riff.output;
        EXPECT_EQ (jsonOf (riff)["files"][0]["output"]["rf64"], juce::var (false));
        const auto rf64 = scratch.shell ("ZEVO_RENDER_RIFF_SIZE_LIMIT=4096 exec \"$1\" take.wav --out rf64.wav" + options, { testpaths::renderExe });
        ASSERT_EQ (rf64.exitCode, 0) << rf64.output;
        EXPECT_EQ (jsonOf (rf64)["files"][0]["output"]["rf64"], juce::var (true));

        juce::MemoryBlock bytes;
        ASSERT_TRUE (scratch.file ("rf64.wav").loadFileAsData (bytes));
        ASSERT_EQ (std::memcmp (bytes.getData(), "RF64\xff\xff\xff\xffWAVE", 12), 0);
        const auto found = chunksOf (bytes);
        EXPECT_EQ (layoutOf (found), "ds64 fmt  LIST(INFO) data");
        // ds64: the RIFF size, the data size and the frames, all 64-bit.
        const auto ds64 = bodyOf (found, "ds64");
        const auto audioBytes = bodyOf (found, "data").getSize();
        EXPECT_EQ (littleEndian32 (ds64, 0), bytes.getSize() - 8);
        EXPECT_EQ (littleEndian32 (ds64, 8), audioBytes);
        EXPECT_EQ (littleEndian32 (ds64, 16), 22050u);
        EXPECT_EQ (bodyOf (found, "data"), bodyOf (chunksOf (scratch.file ("riff.wav")), "data"));
        EXPECT_EQ (bodyOf (found, "LIST", "INFO"), bodyOf (chunksOf (scratch.file ("riff.wav")), "LIST", "INFO"));

        // ffmpeg, which reads RF64 by its ds64, decodes the same samples.
        const auto same = scratch.shell ("ffmpeg -v error -y -i riff.wav -f f32le riff.raw && ffmpeg -v error -y -i rf64.wav -f f32le rf64.raw"
                                         " && exec cmp riff.raw rf64.raw");
        EXPECT_EQ (same.exitCode, 0) << same.output;
    }
}
