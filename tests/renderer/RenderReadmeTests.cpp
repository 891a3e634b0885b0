// The README's example of spreading a batch with GNU parallel, run as it
// stands there: over this machine, with zevo-render on the PATH, over a
// folder of takes with one damaged file among them.
#include "renderer/ReadmeExample.h"
#include "renderer/RenderTestSupport.h"

using namespace rendertest;

namespace
{
    float readmeTone (int channel, double t)
    {
        return (float) (0.4 * std::sin (2.0 * 3.14159265 * (200.0 + 30.0 * channel) * t));
    }
}

TEST (RenderReadme, TheGnuParallelExampleRendersEveryTakeAndCountsTheFailure)
{
    const auto script = readmeParallelExample();
    ASSERT_TRUE (script.contains ("parallel")) << script;

    Scratch scratch;
    scratch.file ("takes").createDirectory();
    scratch.file ("bin").createDirectory();
    ASSERT_TRUE (juce::File (testpaths::renderExe).createSymbolicLink (scratch.file ("bin/zevo-render"), true));
    writeAudio (scratch.file ("takes/verse.flac"), generate (2, 44100.0, 0.6, readmeTone), 44100.0);
    writeAudio (scratch.file ("takes/chorus.flac"), generate (2, 48000.0, 0.4, readmeTone), 48000.0);
    juce::MemoryBlock whole;
    scratch.file ("takes/verse.flac").loadFileAsData (whole);
    scratch.file ("takes/bridge.flac").replaceWithData (whole.getData(), whole.getSize() / 3);

    const auto run = runProcess ({ "/bin/sh", "-c", "cd \"$1\" && PATH=\"$1/bin:$PATH\" && export PATH && exec bash -c \"$2\"", "sh",
                                   scratch.folder.getFullPathName(), script });
    // parallel's exit status: how many jobs failed.
    EXPECT_EQ (run.exitCode, 1) << script << "\n"
                                << run.output;

    for (const auto* take : { "verse", "chorus" })
    {
        SCOPED_TRACE (take);
        const auto report = juce::JSON::parse (scratch.file ("takes/" + juce::String (take) + "-umbra.json"));
        EXPECT_EQ (report["rendered"], juce::var (1));
        EXPECT_EQ (readAudio (scratch.file ("takes/" + juce::String (take) + "-umbra.wav")).samples.getNumChannels(), 2);
    }
    const auto failed = juce::JSON::parse (scratch.file ("takes/bridge-umbra.json"));
    EXPECT_EQ (failed["failed"], juce::var (1));
    EXPECT_TRUE (failed["files"][0]["error"].toString().contains ("is damaged")) << juce::JSON::toString (failed);
    EXPECT_FALSE (scratch.file ("takes/bridge-umbra.wav").exists());

    // Every take is still there: nothing "cleaned up" on this machine.
    for (const auto* take : { "verse", "chorus", "bridge" })
        EXPECT_TRUE (scratch.file ("takes/" + juce::String (take) + ".flac").existsAsFile()) << take;
}
