// The README's example of spreading a batch over many machines, run as it
// stands there over three render hosts made on this machine
// (render_hosts.sh: network namespaces, each with Debian's sshd, a login and
// a home of its own, and zevo-render and the plug-in installed there), with
// GNU parallel going through ssh to each. One host is stopped while it
// renders and another while it sends results back; every take must still
// come back once, whole, and the same bytes as the same example renders on
// this machine alone.
#include "renderer/ReadmeExample.h"
#include "renderer/RenderTestSupport.h"

#include <algorithm>
#include <thread>

#include <signal.h>
#include <unistd.h>

using namespace rendertest;

namespace
{
    struct Take
    {
        const char* name;
        int channels;
        double sampleRate;
        double seconds;
    };

    // Rates, lengths and channels of a real session, and names as people
    // give them: spaces and letters beyond ASCII go through ssh, the
    // remote shell and rsync both ways.
    const Take takes[] = {
        { "verse", 2, 48000.0, 12.0 },
        { "chorus", 2, 48000.0, 10.0 },
        { "bridge", 2, 44100.0, 9.0 },
        { "lead vocal", 1, 48000.0, 12.0 },
        { "room tone", 2, 96000.0, 8.0 },
        { "intro", 2, 44100.0, 6.0 },
        { "outro", 2, 96000.0, 10.0 },
        { "gtr double", 2, 48000.0, 11.0 },
        { "bass DI", 1, 44100.0, 12.0 },
        { "perc", 2, 88200.0, 7.0 },
        { "pad", 2, 48000.0, 12.0 },
        { "caffè", 2, 48000.0, 9.0 },
    };
    const juce::String damagedTake = "damaged";

    juce::AudioBuffer<float> takeAudio (const Take& take, int index)
    {
        return generate (take.channels, take.sampleRate, take.seconds, [index] (int channel, double t) {
            // Loud and quiet stretches, so the compressor has work to do.
            const auto level = std::fmod (t, 2.0) < 1.0 ? 0.7 : 0.08;
            return (float) (level * std::sin (2.0 * 3.14159265 * (110.0 + 37.0 * index + 11.0 * channel) * t));
        });
    }

    void writeTakes (const juce::File& folder)
    {
        folder.createDirectory();
        int index = 0;
        for (const auto& take : takes)
            writeAudio (folder.getChildFile (juce::String (take.name) + ".flac"), takeAudio (take, index++), take.sampleRate);
        juce::MemoryBlock whole;
        folder.getChildFile ("verse.flac").loadFileAsData (whole);
        folder.getChildFile (damagedTake + ".flac").replaceWithData (whole.getData(), whole.getSize() / 3);
    }

    // The example's first line names this machine; the hosts' script gives
    // their logins in $MACHINES instead, as the README tells a studio to.
    juce::String overTheHosts (const juce::String& example)
    {
        auto lines = juce::StringArray::fromLines (example);
        if (lines[0] != "MACHINES=:")
            return {};
        lines.remove (0);
        return lines.joinIntoString ("\n");
    }

    struct Try
    {
        juce::String host;
        double end = 0.0;
        int exitStatus = -1;
        juce::String command;
    };

    // parallel's job log: a line for each take's last try in each pass.
    std::vector<Try> readJobLog (const juce::File& log)
    {
        std::vector<Try> tries;
        for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
        {
            const auto fields = juce::StringArray::fromTokens (line, "\t", "");
            if (fields.size() < 9 || fields[0] == "Seq")
                continue;
            tries.push_back ({ fields[1], fields[2].getDoubleValue() + fields[3].trim().getDoubleValue(), fields[6].getIntValue(),
                               fields[8] });
        }
        return tries;
    }

    struct Stop
    {
        juce::String host, when, running;
        double at = 0.0;
    };

    std::vector<Stop> readStops (const juce::File& report)
    {
        std::vector<Stop> stops;
        for (const auto& line : juce::StringArray::fromLines (report.loadFileAsString()))
        {
            const auto fields = juce::StringArray::fromTokens (line, "\t", "");
            if (fields.size() == 5)
                stops.push_back ({ fields[0], fields[1], fields[4], fields[2].getDoubleValue() });
        }
        return stops;
    }

    // Whether a process still runs that belongs to the hosts' folder: one
    // started with it on its command line (every sshd and the script) or
    // working in it (whatever ran in a host's home or the studio; in a
    // chroot, /proc names the folder of a process in another mount
    // namespace from outside the chroot).
    bool anyProcessIn (const juce::String& folder)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto process = entry.getFile();
            if (! process.getFileName().containsOnly ("0123456789"))
                continue;
            juce::MemoryBlock words;
            process.getChildFile ("cmdline").loadFileAsData (words);
            std::string commandLine (static_cast<const char*> (words.getData()), words.getSize());
            std::replace (commandLine.begin(), commandLine.end(), '\0', ' ');
            if (juce::String::fromUTF8 (commandLine.data(), (int) commandLine.size()).contains (folder)
                || process.getChildFile ("cwd").getLinkedTarget().getFullPathName().contains (folder))
                return true;
        }
        return false;
    }

    bool noProcessInWithin (const juce::String& folder, int milliseconds)
    {
        for (int waited = 0; anyProcessIn (folder); waited += 50)
        {
            if (waited >= milliseconds)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        return true;
    }

    // The hosts' work folder: made atomically in /tmp, whose sticky,
    // world-traversable mode lets the hosts' logins reach their homes in it.
    struct HostsFolder
    {
        testsupport::ScratchFolder made { "zevo-render-hosts-" };
        juce::File folder { made.path().string() };
    };

    bool runAsRoot() { return ::geteuid() == 0; }
}

TEST (RenderMachines, TheReadmeExampleOverThreeHostsRendersEveryTakeOnceThoughTwoStopInTheMiddle)
{
    if (! runAsRoot())
        GTEST_SKIP() << "making render hosts (network namespaces, each with its own sshd and login) needs root; "
                        "the test command runs this as root in CI and on a clean root";

    const auto example = readmeParallelExample();
    const auto script = overTheHosts (example);
    ASSERT_TRUE (script.contains ("--sshlogin \"$MACHINES\"")) << "the README's example starts with MACHINES=: and uses it:\n"
                                                               << example;

    // The same example on this machine alone: the bytes every host must give.
    Scratch local;
    writeTakes (local.file ("takes"));
    local.file ("bin").createDirectory();
    ASSERT_TRUE (juce::File (testpaths::renderExe).createSymbolicLink (local.file ("bin/zevo-render"), true));
    const auto here = runProcess ({ "/bin/sh", "-c", "cd \"$1\" && PATH=\"$1/bin:$PATH\" && export PATH && exec bash -c \"$2\"", "sh",
                                    local.folder.getFullPathName(), example });
    ASSERT_EQ (here.exitCode, 1) << here.output;

    // Over the hosts: two jobs each, the second stopped once three results
    // are back and it is rendering, the third once six are back and it is
    // sending results back. No zevo-render on this side at all.
    HostsFolder hosts;
    const auto studio = hosts.folder.getChildFile ("studio");
    writeTakes (studio.getChildFile ("takes"));
    const auto run = runProcess ({ testpaths::renderHosts, hosts.folder.getFullPathName(), "3", "2", testpaths::renderExe, testpaths::vst3Bundle,
                                   "--stop", "2:rendering:3", "--stop", "3:returning:6", "--", "bash", "-c", script });
    const auto log = studio.getChildFile ("renders.log").loadFileAsString();
    const auto stopReport = hosts.folder.getChildFile ("report/stopped").loadFileAsString();
    SCOPED_TRACE ("job log:\n" + log + "\nstops:\n" + stopReport + "\noutput:\n" + run.output.getLastCharacters (6000));

    // The damaged take is the one take that failed, and the last line
    // names it.
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.contains ("takes/" + damagedTake + ".flac"));

    const auto stops = readStops (hosts.folder.getChildFile ("report/stopped"));
    ASSERT_EQ (stops.size(), 2u) << "both hosts were to stop in the middle of the batch";
    const auto tries = readJobLog (studio.getChildFile ("renders.log"));

    // A try that ended after its host stopped was cut short there: its
    // results may never have come back, whatever its exit status says.
    const auto cutShort = [&stops] (const Try& t) {
        for (const auto& stop : stops)
            if (t.host == stop.host && t.end > stop.at)
                return true;
        return false;
    };
    const auto triesOf = [&tries] (const juce::String& take) {
        std::vector<Try> found;
        for (const auto& t : tries)
            if (t.command.contains ("/" + take + ".flac"))
                found.push_back (t);
        return found;
    };

    for (const auto& take : takes)
    {
        const juce::String name (take.name);
        SCOPED_TRACE (name.toStdString());
        const auto wav = studio.getChildFile ("takes/" + name + "-umbra.wav");
        EXPECT_TRUE (wav.existsAsFile());
        EXPECT_TRUE (wav.hasIdenticalContentTo (local.file ("takes/" + name + "-umbra.wav"))) << "not the bytes rendered here";

        // Rendered on a host, through the plug-in installed there.
        const auto summary = juce::JSON::parse (studio.getChildFile ("takes/" + name + "-umbra.json"));
        EXPECT_EQ (summary["rendered"], juce::var (1));
        EXPECT_TRUE (summary["plugin"].toString().startsWith (hosts.folder.getChildFile ("hosts").getFullPathName()))
            << summary["plugin"].toString();

        // Once: a single try that did not end with its host, unless the one
        // cut short still brought everything back.
        int whole = 0, succeeded = 0;
        for (const auto& t : triesOf (name))
            if (t.exitStatus == 0)
            {
                ++succeeded;
                whole += cutShort (t) ? 0 : 1;
            }
        EXPECT_LE (whole, 1) << "rendered again although its results had come back";
        EXPECT_GE (succeeded, 1);
    }

    // What each stop hit: the take under way on the second host went to
    // another one (--retries), and the third host's sending back was cut
    // short (the second pass saw to what it lost).
    for (const auto& take : takes)
    {
        if (! stops[0].running.contains ("/" + juce::String (take.name) + ".flac"))
            continue;
        for (const auto& t : triesOf (take.name))
        {
            if (t.exitStatus == 0 && ! cutShort (t))
            {
                EXPECT_NE (t.host, stops[0].host) << take.name;
            }
        }
    }
    EXPECT_EQ (stops[0].when, "rendering");
    EXPECT_EQ (stops[1].when, "returning");
    EXPECT_TRUE (std::any_of (tries.begin(), tries.end(), [&] (const Try& t) { return t.host == stops[1].host && t.end > stops[1].at; }))
        << "no try was cut short by the stop while results were on their way back";

    // The damaged take: its summary came back and says why; no WAV.
    const auto damaged = juce::JSON::parse (studio.getChildFile ("takes/" + damagedTake + "-umbra.json"));
    EXPECT_EQ (damaged["failed"], juce::var (1));
    EXPECT_TRUE (damaged["files"][0]["error"].toString().contains ("is damaged")) << juce::JSON::toString (damaged);

    // Nothing else in the studio's takes: no partial copy, no second name.
    juce::StringArray expected, found;
    for (const auto& take : takes)
        expected.addArray ({ juce::String (take.name) + ".flac", juce::String (take.name) + "-umbra.wav", juce::String (take.name) + "-umbra.json" });
    expected.addArray ({ damagedTake + ".flac", damagedTake + "-umbra.json" });
    for (const auto& entry : juce::RangedDirectoryIterator (studio.getChildFile ("takes"), false, "*", juce::File::findFilesAndDirectories))
        found.add (entry.getFile().getFileName());
    expected.sort (false);
    found.sort (false);
    EXPECT_EQ (found, expected);

    // The host that kept running was left as it was found: parallel's
    // --cleanup removed every take and result from its home.
    EXPECT_FALSE (hosts.folder.getChildFile ("hosts/render1/home/takes").exists());

    // And no sshd, nor anything else of the hosts, outlives the run.
    EXPECT_TRUE (noProcessInWithin (hosts.folder.getFullPathName(), 5000));
}

TEST (RenderMachines, HostsEndWithTheRunThatMadeThemEvenWhenItIsKilled)
{
    if (! runAsRoot())
        GTEST_SKIP() << "making render hosts needs root";

    // A caller that is killed without a chance to clean up (as ctest's
    // timeout or a kill -9 does it), while the hosts wait for a batch.
    HostsFolder hosts;
    juce::ChildProcess caller;
    ASSERT_TRUE (caller.start (juce::StringArray { "/bin/sh", "-c", "echo $$ > \"$1/caller\"; \"$0\" \"$1\" 2 1 \"$2\" \"$3\" -- sleep 600 & wait",
                                                   testpaths::renderHosts, hosts.folder.getFullPathName(), testpaths::renderExe,
                                                   testpaths::vst3Bundle }));
    const auto ready = hosts.folder.getChildFile ("report/ready");
    for (int waited = 0; ! ready.existsAsFile() && waited < 60000 && caller.isRunning(); waited += 50)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    ASSERT_TRUE (ready.existsAsFile()) << caller.readAllProcessOutput();
    ASSERT_TRUE (anyProcessIn (hosts.folder.getFullPathName()));

    const auto pid = hosts.folder.getChildFile ("caller").loadFileAsString().trim().getIntValue();
    ASSERT_GT (pid, 1);
    ASSERT_EQ (::kill (pid, SIGKILL), 0);
    EXPECT_TRUE (noProcessInWithin (hosts.folder.getFullPathName(), 10000)) << "a host outlived the run that made it";
    caller.waitForProcessToFinish (10000);
}
