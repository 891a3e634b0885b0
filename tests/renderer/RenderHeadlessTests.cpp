// zevo-render opens no window, so it must not depend on a display either:
// whatever DISPLAY says, neither it, nor its workers, nor the plug-in it
// hosts talks to an X server. One that did would hang on a display that
// never answers, and die with the display (a desktop logged out under a
// terminal multiplexer, a dropped ssh -X), taking a batch with it.
#include "renderer/RenderTestSupport.h"

using namespace rendertest;

namespace
{
    // A TCP display on 127.0.0.1 (display N listens on port 6000 + N) that
    // takes connections and never answers, as a stalled remote X server
    // would. The port is bound here, so it is this test's own.
    struct SilentDisplay
    {
        SilentDisplay()
        {
            for (int n = 90; n < 160 && number < 0; ++n)
                if (listener.createListener (6000 + n, "127.0.0.1"))
                    number = n;
        }

        juce::String name() const { return "127.0.0.1:" + juce::String (number); }

        // Whether anything connected (a connection waits in the backlog until
        // taken).
        bool wasContacted() { return listener.waitUntilReady (true, 0) == 1; }

        juce::StreamingSocket listener;
        int number = -1;
    };
}

TEST (RenderHeadless, NeverTalksToTheDisplayItIsGiven)
{
    SilentDisplay display;
    ASSERT_GE (display.number, 0) << "no free port for a display";

    Scratch scratch;
    const auto tone = generate (2, 48000.0, 0.5, [] (int c, double t) { return 0.3f * (float) std::sin ((c + 1) * 900.0 * t); });
    writeAudio (scratch.file ("one.wav"), tone, 48000.0);
    writeAudio (scratch.file ("two.wav"), tone, 48000.0);

    // A batch of two, so that workers are started too, through both formats.
    for (const auto* plugin : { testpaths::vst3Bundle, testpaths::lv2Bundle })
    {
        juce::ChildProcess render;
        ASSERT_TRUE (render.start (juce::StringArray { "/usr/bin/env", "DISPLAY=" + display.name(), testpaths::renderExe,
                                                       scratch.file ("one.wav").getFullPathName(), scratch.file ("two.wav").getFullPathName(),
                                                       "--jobs", "2", "--plugin", plugin, "--out-dir",
                                                       scratch.file (juce::File (plugin).getFileExtension().substring (1)).getFullPathName() },
                                   juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        const bool finished = render.waitForProcessToFinish (60000);
        if (! finished)
            render.kill();
        const auto output = render.readAllProcessOutput();

        EXPECT_TRUE (finished) << plugin << ": still running after a minute\n"
                               << output;
        EXPECT_EQ (render.getExitCode(), 0u) << plugin << "\n"
                                             << output;
        EXPECT_FALSE (display.wasContacted()) << plugin;
    }
}
