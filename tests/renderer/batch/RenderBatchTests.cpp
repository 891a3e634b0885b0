// zevo-render over many files in one call, its JSON summary for scripts, and
// the LV2 bundle hosted in place of the VST3.
#include "renderer/RenderScratchFolder.h"
#include "support/TestPaths.h"

using namespace rendertest;

namespace
{
    float batchTone (int channel, double t)
    {
        return (float) (0.5 * std::sin (2.0 * 3.14159265 * (150.0 + 50.0 * channel) * t) * (t > 0.3 ? 1.0 : 0.1));
    }

    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float largest = 0.0f;
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        return largest;
    }
}

TEST (RenderBatch, ABrokenFileIsNamedAndSkippedWhileTheOthersRender)
{
    Scratch scratch;
    writeAudio (scratch.file ("a.wav"), generate (2, 48000.0, 0.8, batchTone), 48000.0);
    scratch.file ("broken.wav").replaceWithText ("RIFF, but not really");
    writeAudio (scratch.file ("c.flac"), generate (1, 44100.0, 0.6, batchTone), 44100.0);

    const auto run = runRender ({ "a.wav", "broken.wav", "c.flac", "--out-dir", "rendered" }, scratch.folder);
    EXPECT_NE (run.exitCode, 0) << run.output;
    EXPECT_NE (run.exitCode, 2) << "two files were written: " << run.output;

    // One clear line for the broken file, naming it.
    EXPECT_TRUE (run.output.contains ("zevo-render: cannot read " + scratch.file ("broken.wav").getFullPathName())) << run.output;

    juce::StringArray expected { "a.wav", "broken.wav", "c.flac", "rendered", "rendered/a-umbra.png", "rendered/a-umbra.wav",
                                 "rendered/c-umbra.png", "rendered/c-umbra.wav" };
    expected.sort (false);
    EXPECT_EQ (scratch.listing(), expected) << run.output;
    EXPECT_EQ (readAudio (scratch.file ("rendered/c-umbra.wav")).samples.getNumChannels(), 1);
    EXPECT_EQ (readAudio (scratch.file ("rendered/a-umbra.wav")).sampleRate, 48000.0);
}

TEST (RenderBatch, RefusesClashingOutputsBeforeWritingAnything)
{
    Scratch scratch;
    scratch.file ("one").createDirectory();
    scratch.file ("two").createDirectory();
    writeAudio (scratch.file ("one/take.wav"), generate (1, 48000.0, 0.2, batchTone), 48000.0);
    writeAudio (scratch.file ("two/take.wav"), generate (1, 48000.0, 0.2, batchTone), 48000.0);
    const auto before = scratch.listing();

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        const char* expected;
    };
    const Case cases[] = {
        // clang-format off
        { "two inputs, one output folder", { "one/take.wav", "two/take.wav", "--out-dir", "out" }, "would both be rendered to" },
        { "--out with two inputs", { "one/take.wav", "two/take.wav", "--out", "x.wav" }, "--out-dir" },
        { "--out and --out-dir", { "one/take.wav", "--out", "x.wav", "--out-dir", "out" }, "not both" },
        { "output folder under a missing folder", { "one/take.wav", "--out-dir", "missing/out" }, "does not exist" },
        // clang-format on
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runRender (c.arguments, scratch.folder);
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.contains (c.expected)) << run.output;
        EXPECT_EQ (scratch.listing(), before);
    }
}

TEST (RenderBatch, JsonSummaryReadsInPythonWithEveryFileAndItsFigures)
{
    Scratch scratch;
    writeAudio (scratch.file ("a.wav"), generate (2, 48000.0, 0.8, batchTone), 48000.0);
    scratch.file ("broken.wav").replaceWithText ("not audio");

    const juce::String script = R"(
import json, os, subprocess, sys
run = subprocess.run(sys.argv[1:], capture_output=True, text=True)
report = json.loads(run.stdout)
assert run.returncode == 1, run.returncode
assert report["rendered"] == 1 and report["failed"] == 1, report
good, bad = report["files"]
assert good["ok"] is True and bad["ok"] is False, report
assert bad["input"].endswith("broken.wav") and "broken.wav" in bad["error"], bad
assert good["settings"]["ratio"] == "ALL" and good["settings"]["input"] == "36.0 dB", good["settings"]
assert set(good["settings"]) == {"input", "output", "attack", "release", "ratio", "mix", "trim", "active"}
assert good["latencySamples"] == 49, good
assert good["audio"] == {"channels": 2, "sampleRate": 48000, "samples": 38400, "seconds": 0.8}, good["audio"]
assert good["inputLevel"]["peakDb"] > good["outputLevel"]["peakDb"] - 30, good
assert good["largestLevelDifference"]["db"] < 0, good
assert good["realTimeFactor"] > 0 and good["renderSeconds"] > 0, good
assert os.path.isfile(good["wav"]) and os.path.isfile(good["png"]), good
assert report["plugin"].endswith(".vst3"), report
listing = json.loads(subprocess.run([sys.argv[1], "--list", "--json"], capture_output=True, text=True, check=True).stdout)
ids = [p["id"] for p in listing["parameters"]]
assert ids == ["input", "output", "attack", "release", "ratio", "mix", "trim", "active"], ids
ratio = listing["parameters"][4]
assert ratio["choices"] == ["4", "8", "12", "20", "ALL"] and ratio["value"] == "4", ratio
assert listing["parameters"][0]["minimum"] == "0.0 dB" and listing["parameters"][0]["maximum"] == "60.0 dB"
print("checked")
)";
    const auto run = runPython (script, { scratch.file ("a.wav").getFullPathName(), scratch.file ("broken.wav").getFullPathName(),
                                          "--set", "ratio=ALL", "--set", "input=36", "--json",
                                          "--out-dir", scratch.file ("out").getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("checked")) << run.output;
}

TEST (RenderBatch, TheLv2BundleRendersLikeTheVst3AndShowsTheSameValueTexts)
{
    ScratchFolder scratch;
    writeAudio (scratch.file ("a.wav"), generate (2, 44100.0, 1.0, batchTone), 44100.0);
    const juce::StringArray settings { "a.wav", "--float", "--no-picture", "--set", "input=38", "--set", "ratio=12", "--set", "mix=60" };

    auto viaVst3 = settings;
    viaVst3.addArray ({ "--out", "vst3.wav" });
    auto viaLv2 = settings;
    viaLv2.addArray ({ "--out", "lv2.wav", "--plugin", testpaths::lv2Bundle });

    const auto vst3 = runRender (viaVst3, scratch.folder);
    const auto lv2 = runRender (viaLv2, scratch.folder);
    ASSERT_EQ (vst3.exitCode, 0) << vst3.output;
    ASSERT_EQ (lv2.exitCode, 0) << lv2.output;
    // The plug-in's own texts, whichever format it is hosted in.
    const auto settingsLine = [] (const juce::String& output) { return output.fromFirstOccurrenceOf ("  settings", false, false).upToFirstOccurrenceOf ("\n", false, false); };
    EXPECT_TRUE (vst3.output.contains (juce::CharPointer_UTF8 ("input=38.0 dB  output=0.0 dB  attack=450 \xc2\xb5s  release=450 ms  ratio=12  mix=60 %  trim=On  active=On"))) << vst3.output;
    EXPECT_EQ (settingsLine (lv2.output), settingsLine (vst3.output)) << lv2.output;
    EXPECT_FALSE (lv2.output.contains ("error")) << lv2.output;
    EXPECT_TRUE (lv2.output.contains ("latency           49 samples")) << lv2.output;

    const auto a = readAudio (scratch.file ("vst3.wav")).samples;
    const auto b = readAudio (scratch.file ("lv2.wav")).samples;
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    EXPECT_LT (largestDifference (a, b), 1.0e-6f);
}

TEST (RenderBatch, ANameThatIsNotUtf8RendersInWorkersAndItsJsonStaysValid)
{
    ScratchFolder scratch;
    writeAudio (scratch.file ("a.wav"), generate (2, 44100.0, 0.4, batchTone), 44100.0);
    writeAudio (scratch.file ("b.wav"), generate (1, 48000.0, 0.3, batchTone), 48000.0);
    // A Latin-1 name, from an old archive, in a folder named the same way.
    ASSERT_EQ (scratch.shell ("mkdir \"$(printf 'd\\351mos')\" && mv b.wav \"$(printf 'd\\351mos/caf\\351.wav')\"").exitCode, 0);

    const juce::String script = R"(
import json, os, subprocess, sys
exe, folder = sys.argv[1:3]
latin = os.path.join(os.fsencode(folder), b"d\xe9mos", b"caf\xe9.wav")
run = subprocess.run([exe, "a.wav", latin, "--jobs", "2", "--json"], cwd=folder, capture_output=True)
assert run.returncode == 0, run.stderr
report = json.loads(run.stdout.decode("utf-8"))
a, latin_file = report["files"]
assert a["ok"] and latin_file["ok"], report
assert latin_file["input"] == os.path.join(folder, "d\\xe9mos", "caf\\xe9.wav"), latin_file["input"]
assert latin_file["wav"].endswith("/d\\xe9mos/caf\\xe9-umbra.wav"), latin_file["wav"]
assert os.path.isfile(os.path.join(os.fsencode(folder), b"d\xe9mos", b"caf\xe9-umbra.wav"))
assert os.path.isfile(os.path.join(os.fsencode(folder), b"d\xe9mos", b"caf\xe9-umbra.png"))
print("checked")
)";
    const auto run = runPython (script, { scratch.folder.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("checked")) << run.output;
}
