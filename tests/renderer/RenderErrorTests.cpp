// zevo-render's refusals: each one a clear message, exit code 2, and nothing
// left behind, not even a temporary file.
#include "renderer/RenderScratchFolder.h"
#include "support/TestPaths.h"

using namespace rendertest;

TEST (RenderErrors, SayWhatIsWrongExitWith2AndWriteNothing)
{
    Scratch scratch;
    const auto good = scratch.file ("good.wav");
    writeAudio (good, generate (2, 48000.0, 0.5, [] (int, double t) { return 0.3f * (float) std::sin (1000.0 * t); }), 48000.0);
    juce::Random random (7);
    juce::MemoryBlock garbage (4096);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) random.nextInt (256);
    scratch.file ("garbage.wav").replaceWithData (garbage.getData(), garbage.getSize());
    scratch.file ("a-file").replaceWithText ("not a folder");
    scratch.file ("garbage.vstpreset").replaceWithData (garbage.getData(), garbage.getSize());
    ASSERT_EQ (::mkfifo (scratch.file ("pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);

    const auto path = [&] (const char* name) { return scratch.file (name).getFullPathName(); };
    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        juce::StringArray expected;
    };
    const Case cases[] = {
        // clang-format off
        { "missing input", { path ("missing.wav") }, { "not found", path ("missing.wav") } },
        { "unreadable input", { path ("garbage.wav") }, { "cannot read", path ("garbage.wav") } },
        { "unknown parameter ID", { path ("good.wav"), "--set", "threshold=3" },
          { "unknown parameter 'threshold'", "input, output, attack, release, ratio, mix, trim, active" } },
        { "ratio text it cannot take", { path ("good.wav"), "--set", "ratio=7" }, { "'7'", "4, 8, 12, 20, ALL" } },
        { "switch text it cannot take", { path ("good.wav"), "--set", "active=maybe" }, { "'maybe'", "Off, On" } },
        { "number out of range", { path ("good.wav"), "--set", "attack=1000" },
          { "out of range", juce::String (juce::CharPointer_UTF8 ("20 \xc2\xb5s .. 800 \xc2\xb5s")) } },
        { "folder that does not exist", { path ("good.wav"), "--out", path ("no-such-folder/x.wav") }, { "does not exist" } },
        { "folder that is a file", { path ("good.wav"), "--out", path ("a-file/x.wav") }, { "does not exist" } },
        { "output over the input", { path ("good.wav"), "--out", path ("good.wav") }, { "refusing to overwrite", "--overwrite" } },
        { "output that is a FIFO", { path ("good.wav"), "--out", path ("pipe.wav") }, { "not a regular file" } },
        { "missing preset", { path ("good.wav"), "--preset", path ("none.vstpreset") }, { "preset not found", path ("none.vstpreset") } },
        { "preset that is not one", { path ("good.wav"), "--preset", path ("garbage.vstpreset") },
          { "is not a VST3 preset", path ("garbage.vstpreset") } },
        { "preset for the LV2 bundle", { path ("good.wav"), "--plugin", testpaths::lv2Bundle, "--preset", path ("garbage.vstpreset") },
          { "VST3's own files" } },
        { "preset saved from the LV2 bundle", { path ("good.wav"), "--plugin", testpaths::lv2Bundle, "--save-preset", path ("p.vstpreset") },
          { "VST3's own files" } },
        { "preset name without .vstpreset", { path ("good.wav"), "--save-preset", path ("settings.txt") }, { ".vstpreset" } },
        { "preset saved into a missing folder", { path ("good.wav"), "--save-preset", path ("no-such-folder/p.vstpreset") },
          { "does not exist" } },
        { "plug-in that is no bundle", { path ("good.wav"), "--plugin", path ("good.wav") }, { ".vst3", ".lv2" } },
        { "unknown short option", { path ("good.wav"), "-x" }, { "unknown option '-x'" } },
        { "unknown long option", { path ("good.wav"), "--fast" }, { "unknown option '--fast'" } },
        { "float FLAC", { path ("good.wav"), "--format", "flac", "--bits", "32" }, { "FLAC holds 16- or 24-bit" } },
        { "float FLAC by its name", { path ("good.wav"), "--out", path ("x.flac"), "--float" }, { "FLAC holds 16- or 24-bit" } },
        { "a WAV name for FLAC", { path ("good.wav"), "--out", path ("x.wav"), "--format", "flac" }, { "--out names a WAV file", "--format flac" } },
        { "a name for neither", { path ("good.wav"), "--out", path ("x.aiff") }, { "must end in .wav" } },
        { "bits it cannot write", { path ("good.wav"), "--bits", "20" }, { "--bits takes 16 or 24 or 32, not '20'" } },
        { "a format it cannot write", { path ("good.wav"), "--format", "mp3" }, { "--format takes wav or flac" } },
        { "float and 16 bits at once", { path ("good.wav"), "--float", "--bits", "16" }, { "--float means --bits 32" } },
        { "a dither it does not know", { path ("good.wav"), "--bits", "16", "--dither", "rpdf" }, { "--dither takes tpdf or none" } },
        // clang-format on
    };

    const auto before = scratch.listing();
    const auto goodBefore = readAudio (good).samples;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runRender (c.arguments, scratch.folder);
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.startsWith ("zevo-render: ") || run.output.contains ("\nzevo-render: ")) << run.output;
        for (const auto& expected : c.expected)
            EXPECT_TRUE (run.output.contains (expected)) << "missing '" << expected << "' in: " << run.output;
        EXPECT_EQ (scratch.listing(), before);
    }

    // The input is untouched by the refusal to overwrite it.
    const auto goodAfter = readAudio (good).samples;
    ASSERT_EQ (goodAfter.getNumSamples(), goodBefore.getNumSamples());
    for (int i = 0; i < goodAfter.getNumSamples(); ++i)
        ASSERT_EQ (goodAfter.getSample (0, i), goodBefore.getSample (0, i));
}

TEST (RenderErrors, OverwriteReplacesTheInputWhenAsked)
{
    Scratch scratch;
    const auto take = scratch.file ("take.wav");
    writeAudio (take, generate (1, 44100.0, 0.3, [] (int, double t) { return 0.5f * (float) std::sin (3000.0 * t); }), 44100.0);
    const auto original = readAudio (take).samples;

    const auto run = runRender ({ take.getFullPathName(), "--out", take.getFullPathName(), "--overwrite", "--no-picture" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto replaced = readAudio (take);
    EXPECT_EQ (replaced.bitsPerSample, 24);
    EXPECT_EQ (replaced.samples.getNumSamples(), original.getNumSamples());
    EXPECT_EQ (scratch.listing(), juce::StringArray ({ "take.wav" }));
}

TEST (RenderErrors, DoubleDashEndsTheOptions)
{
    ScratchFolder scratch;
    writeAudio (scratch.file ("--take.wav"), generate (1, 44100.0, 0.3, [] (int, double t) { return 0.5f * (float) std::sin (3000.0 * t); }), 44100.0);

    const auto run = runRender ({ "--no-picture", "--", "--take.wav" }, scratch.folder);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (scratch.names(), (std::vector<std::string> { "--take-umbra.wav", "--take.wav" }));

    // After it, what looks like an option is a file name.
    const auto json = runRender ({ "--", "--json" }, scratch.folder);
    EXPECT_EQ (json.exitCode, 2) << json.output;
    EXPECT_TRUE (json.output.contains ("--json")) << json.output;
    EXPECT_TRUE (json.output.contains ("not found")) << json.output;
}
