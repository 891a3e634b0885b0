// zevo-render's progress bar, drawn on a real terminal: a pseudo-terminal of
// a given width. Every redraw fits on one line of it and overwrites the last,
// however narrow the terminal is.
#include "renderer/RenderScratchFolder.h"

using namespace rendertest;

TEST (RenderProgress, FitsTheTerminalsWidthAndRedrawsInPlace)
{
    ScratchFolder scratch;
    // Longer than the ten seconds below which no bar is shown.
    writeAudio (scratch.file ("long.wav"), generate (1, 22050.0, 12.0, [] (int, double t) { return 0.3f * (float) std::sin (900.0 * t); }),
                22050.0, 16);

    const juce::String script = R"py(
import fcntl, os, pty, re, struct, subprocess, sys, termios
exe, folder = sys.argv[1:3]
for columns in (80, 30, 12):
    controller, terminal = pty.openpty()
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    render = subprocess.Popen([exe, "long.wav", "--no-picture", "--out", "out-%d.wav" % columns], cwd=folder,
                              stdout=subprocess.PIPE, stderr=terminal)
    os.close(terminal)
    shown = b""
    while True:
        try:
            chunk = os.read(controller, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    os.close(controller)
    render.communicate()
    assert render.returncode == 0, render.returncode
    # Without the framework's greeting, which a debug build prints.
    text = re.sub(r"JUCE v[0-9.]+\r\n", "", shown.decode())
    assert "%" in text, (columns, text)
    assert "\n" not in text, (columns, text)
    # Each redraw starts at the line's start; none reaches the last column,
    # where a terminal would wrap onto the next line.
    for line in text.split("\r"):
        assert len(line) < columns, (columns, line)
    assert text.endswith("\r"), (columns, text)
print("checked")
)py";
    const auto run = runPython (script, { scratch.folder.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("checked")) << run.output;
}
