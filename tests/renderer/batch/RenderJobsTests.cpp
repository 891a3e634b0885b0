// zevo-render --jobs: several files at once, each in a worker process with a
// plug-in instance of its own. The same bytes whatever the number of jobs,
// summaries in input order, a failure (or a crash) confined to its file, an
// input that changes while it is read failing alone, and an interrupt or a
// kill that leaves no file and no worker behind.
#include "renderer/RenderScratchFolder.h"

#include <map>

using namespace rendertest;

namespace
{
    float jobsTone (int channel, double t)
    {
        return (float) ((0.1 + 0.5 * (t > 0.3)) * std::sin (2.0 * 3.14159265 * (150.0 + 70.0 * channel) * t));
    }

    // Each later one shorter, so with several jobs they finish in the
    // opposite order to the one they were given in.
    void writeMixedInputs (const Scratch& scratch)
    {
        writeAudio (scratch.file ("a.wav"), generate (2, 48000.0, 1.6, jobsTone), 48000.0);
        writeAudio (scratch.file ("b.flac"), generate (1, 44100.0, 0.9, jobsTone), 44100.0);
        writeAudio (scratch.file ("c.aiff"), generate (2, 96000.0, 0.5, jobsTone), 96000.0);
        writeAudio (scratch.file ("d.wav"), generate (1, 22050.0, 0.2, jobsTone), 22050.0, 16);
    }

    int positionOf (const juce::String& text, const juce::String& part)
    {
        return text.indexOf (part);
    }
}

TEST (RenderJobs, AnyNumberOfJobsWritesTheSameBytesAndReportsInInputOrder)
{
    Scratch scratch;
    writeMixedInputs (scratch);
    const juce::StringArray inputs { "a.wav", "b.flac", "c.aiff", "d.wav" };
    const juce::StringArray names { "a-umbra.wav", "a-umbra.png", "b-umbra.wav", "b-umbra.png",
                                    "c-umbra.wav", "c-umbra.png", "d-umbra.wav", "d-umbra.png" };

    std::map<int, rendertest::Run> runs;
    for (const auto jobs : { 1, 2, 4 })
    {
        auto arguments = inputs;
        arguments.addArray ({ "--set", "input=38", "--jobs", juce::String (jobs), "--out-dir", "out" + juce::String (jobs) });
        if (jobs == 2)
            arguments.add ("--json");
        runs[jobs] = runRender (arguments, scratch.folder);
        ASSERT_EQ (runs[jobs].exitCode, 0) << runs[jobs].output;
    }

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (scratch.file ("out1/" + name).hasIdenticalContentTo (scratch.file ("out2/" + name)));
        EXPECT_TRUE (scratch.file ("out1/" + name).hasIdenticalContentTo (scratch.file ("out4/" + name)));
    }

    // d finishes first and a last, yet a's summary comes first.
    const auto& text = runs[4].output;
    for (int i = 1; i < inputs.size(); ++i)
        EXPECT_LT (positionOf (text, "input             " + scratch.file (inputs[i - 1]).getFullPathName()),
                   positionOf (text, "input             " + scratch.file (inputs[i]).getFullPathName()))
            << text;
    const auto report = jsonOf (runs[2]);
    const auto* files = report["files"].getArray();
    ASSERT_NE (files, nullptr) << runs[2].output;
    ASSERT_EQ (files->size(), inputs.size());
    for (int i = 0; i < inputs.size(); ++i)
        EXPECT_EQ ((*files)[i]["input"].toString(), scratch.file (inputs[i]).getFullPathName());
}

TEST (RenderJobs, FailingFilesAreReportedInInputOrderAndTheOthersLand)
{
    Scratch scratch;
    writeMixedInputs (scratch);
    juce::MemoryBlock flac;
    scratch.file ("b.flac").loadFileAsData (flac);
    scratch.file ("b.flac").replaceWithData (flac.getData(), flac.getSize() / 2);
    scratch.file ("c.aiff").replaceWithText ("FORM, but not really");

    const auto run = runRender ({ "a.wav", "b.flac", "c.aiff", "d.wav", "--jobs", "2", "--no-picture", "--out-dir", "out" },
                                scratch.folder);
    EXPECT_EQ (run.exitCode, 1) << run.output;
    const auto b = positionOf (run.output, "zevo-render: " + scratch.file ("b.flac").getFullPathName() + " is damaged");
    const auto c = positionOf (run.output, "zevo-render: cannot read " + scratch.file ("c.aiff").getFullPathName());
    EXPECT_GE (b, 0) << run.output;
    EXPECT_GT (c, b) << run.output;

    juce::StringArray expected { "a.wav", "b.flac", "c.aiff", "d.wav", "out", "out/a-umbra.wav", "out/d-umbra.wav" };
    expected.sort (false);
    EXPECT_EQ (scratch.listing(), expected);
}

namespace
{
    // Starts long renders (a batch in two workers, or one file in one
    // process) and, once every process that renders is writing, does one
    // thing to it: signals the batch (SIGTERM to its own process, or SIGINT
    // to its process group as Ctrl-C does), crashes or kills a worker as a
    // faulting plug-in or the out-of-memory killer would, or kills the batch
    // itself. Then checks what is left. With "named", the renders write
    // through named hidden files, as where the file system offers no unnamed
    // ones; what a killed process leaves of those, a later render into the
    // same folders removes.
    const juce::String interruptScript = R"py(
import glob, os, resource, signal, subprocess, sys, time
exe, folder, action, temporaries = sys.argv[1:5]
def no_core_files():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
environment = dict(os.environ)
if temporaries == "named":
    environment["ZEVO_RENDER_NAMED_TEMPORARIES"] = "1"
present = sorted(os.path.basename(p) for p in glob.glob(os.path.join(folder, "*.wav")))
single = action == "kill-single"
inputs = present[:1] if single else present
batch = subprocess.Popen([exe] + inputs + ["--jobs", "1" if single else "2", "--out-dir", "out", "--save-preset", "kept.vstpreset"],
                         cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                         start_new_session=True, preexec_fn=no_core_files, env=environment)
def workers():
    found = []
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            fields = open(stat).read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == batch.pid:
            found.append(int(stat.split("/")[2]))
    return found
out_folder = os.path.join(folder, "out") + "/"
def writing(process):
    try:
        return any(os.readlink(link).startswith(out_folder) for link in glob.glob("/proc/%d/fd/*" % process))
    except OSError:
        return False
deadline = time.monotonic() + 60
while True:
    assert batch.poll() is None, batch.communicate()
    assert time.monotonic() < deadline, "the renders never started writing"
    renderers = [batch.pid] if single else workers()
    if len(renderers) == (1 if single else 2) and all(writing(p) for p in renderers):
        break
    time.sleep(0.002)
started = workers()
if action == "term":
    batch.send_signal(signal.SIGTERM)
elif action == "int":
    os.killpg(batch.pid, signal.SIGINT)
elif action == "crash":
    os.kill(started[0], signal.SIGSEGV)
elif action == "kill-worker":
    os.kill(started[0], signal.SIGKILL)
else:
    os.kill(batch.pid, signal.SIGKILL)
out, err = batch.communicate(timeout=120)
def everything():
    paths = glob.glob(os.path.join(folder, "**"), recursive=True) + glob.glob(os.path.join(folder, "**", ".*"), recursive=True)
    return sorted(set(os.path.relpath(p, folder) for p in paths) - {".", "out"} - set(present))
def landed():
    return sorted(os.path.relpath(p, folder) for p in glob.glob(os.path.join(folder, "out", "*-umbra.wav")))
def leftovers():
    done = {"kept.vstpreset"}
    for wav in landed():
        done |= {wav, wav[:-len(".wav")] + ".png"}
    return [p for p in everything() if p not in done]
deadline = time.monotonic() + 60
while [w for w in started if os.path.exists("/proc/%d" % w)] and time.monotonic() < deadline:
    time.sleep(0.01)
alive = [w for w in started if os.path.exists("/proc/%d" % w)]
assert alive == [], alive
if action in ("crash", "kill-worker"):
    assert batch.returncode == 1, (batch.returncode, err)
    number = signal.SIGSEGV if action == "crash" else signal.SIGKILL
    assert "was ended by signal %d" % number in err, err
    assert err.count("zevo-render: ") == 1, err
    assert len(landed()) == len(inputs) - 1, everything()
    assert leftovers() == [], leftovers()
elif action in ("term", "int"):
    expected = -signal.SIGTERM if action == "term" else -signal.SIGINT
    assert batch.returncode == expected, (batch.returncode, err)
    assert everything() == [], everything()
else:
    assert batch.returncode == -signal.SIGKILL, (batch.returncode, err)
    if temporaries == "named":
        # Hidden files only, each naming the process that died.
        left = everything()
        assert left and all(os.path.basename(p).startswith(".") and ("-%d-" % batch.pid) in p for p in left), left
        later = subprocess.run([exe, "--out-dir", "out", "--save-preset", "kept.vstpreset"], cwd=folder, env=environment,
                               capture_output=True, text=True)
        assert later.returncode == 0, later.stderr
        assert everything() == ["kept.vstpreset", "out/zevo-render-default.png", "out/zevo-render-default.wav"], everything()
    else:
        assert everything() == [], everything()
print("checked")
)py";

    struct Interruption
    {
        const char* name;
        const char* action;
        const char* temporaries;  // "unnamed" where the file system offers them, or "named"
    };

    class Interrupted : public ::testing::TestWithParam<Interruption>
    {
    };

    void PrintTo (const Interruption& c, std::ostream* out)
    {
        *out << c.name;
    }
}

TEST_P (Interrupted, LeavesNoFileOfAnyJobAndNoWorker)
{
    // Long enough that no job can end between the workers' starts (a worker
    // loads the plug-in first, which takes longer on a busy machine) and the
    // signal: a job that ended keeps its file.
    ScratchFolder scratch;
    for (const auto* name : { "one.wav", "two.wav", "three.wav", "four.wav" })
        writeAudio (scratch.file (name), generate (1, 44100.0, 300.0, jobsTone), 44100.0, 16);
    const auto run = runPython (interruptScript, { scratch.folder.getFullPathName(), GetParam().action, GetParam().temporaries });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("checked")) << run.output;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (RenderJobs, Interrupted, ::testing::Values (
    Interruption { "SigtermToTheBatch",                      "term",        "unnamed" },
    Interruption { "CtrlC",                                  "int",         "unnamed" },
    Interruption { "CtrlCWithNamedTemporaries",              "int",         "named" },
    Interruption { "AWorkerCrashes",                         "crash",       "unnamed" },
    Interruption { "AWorkerCrashesWithNamedTemporaries",     "crash",       "named" },
    Interruption { "AWorkerKilled",                          "kill-worker", "unnamed" },
    Interruption { "AWorkerKilledWithNamedTemporaries",      "kill-worker", "named" },
    Interruption { "TheBatchKilled",                         "kill-batch",  "unnamed" },
    Interruption { "TheBatchKilledWithNamedTemporaries",     "kill-batch",  "named" },
    Interruption { "ASingleRenderKilled",                    "kill-single", "unnamed" },
    Interruption { "ASingleRenderKilledWithNamedTemporaries", "kill-single", "named" }),
    rendertest::caseName<Interruption>);
// clang-format on

namespace
{
    // Renders a short file, a long one and another short one in two workers
    // and, once the long one is being read well into its audio, changes it as
    // a copy still in progress or a recording still being written does: cut
    // to half its length, or grown. That file fails alone, with nothing
    // written for it.
    const juce::String changingScript = R"py(
import glob, os, subprocess, sys, time
exe, folder, change = sys.argv[1:4]
long = os.path.join(folder, "long.wav")
batch = subprocess.Popen([exe, "a.wav", "long.wav", "c.wav", "--jobs", "2", "--no-picture", "--out-dir", "out"],
                         cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
def position_in_long():
    for link in glob.glob("/proc/[0-9]*/fd/*"):
        try:
            if os.readlink(link) == long:
                process, _, descriptor = link.split("/")[2:5]
                for line in open("/proc/%s/fdinfo/%s" % (process, descriptor)):
                    if line.startswith("pos:"):
                        return int(line.split()[1])
        except OSError:
            pass
    return 0
deadline = time.monotonic() + 60
while position_in_long() < 4 << 20:
    assert batch.poll() is None, batch.communicate()
    assert time.monotonic() < deadline, "the long file was never read"
    time.sleep(0.001)
if change == "shrink":
    os.truncate(long, os.path.getsize(long) // 2)
else:
    with open(long, "ab") as grown:
        grown.write(bytes(1 << 20))
out, err = batch.communicate(timeout=120)
assert batch.returncode == 1, (batch.returncode, err)
assert "zevo-render: %s changed while it was being read" % long in err, err
assert err.count("zevo-render: ") == 1, err
left = sorted(os.path.relpath(p, folder) for p in glob.glob(os.path.join(folder, "out", "*")) + glob.glob(os.path.join(folder, "out", ".*")))
assert left == ["out/a-umbra.wav", "out/c-umbra.wav"], left
print("checked")
)py";
}

TEST (RenderJobs, AFileThatChangesWhileItIsReadFailsAloneWithNothingWritten)
{
    for (const auto* change : { "shrink", "grow" })
    {
        SCOPED_TRACE (change);
        ScratchFolder scratch;
        writeAudio (scratch.file ("a.wav"), generate (1, 44100.0, 0.5, jobsTone), 44100.0, 16);
        writeAudio (scratch.file ("long.wav"), generate (1, 44100.0, 300.0, jobsTone), 44100.0, 16);
        writeAudio (scratch.file ("c.wav"), generate (1, 44100.0, 0.5, jobsTone), 44100.0, 16);
        const auto run = runPython (changingScript, { scratch.folder.getFullPathName(), change });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("checked")) << run.output;
    }
}
