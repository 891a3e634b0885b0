#pragma once

// A one-line progress bar on stderr over a whole job, shown only when stderr
// is a terminal: logs and pipes get no control characters. It fits the
// terminal's width, asked again at every redraw (the window may be resized),
// and redraws over itself: a line as wide as the terminal would wrap, and
// every redraw would then start a new line.
#include <juce_core/juce_core.h>

namespace render
{
    bool stderrIsTerminal();

    class ProgressBar
    {
    public:
        explicit ProgressBar (bool enabled) : shown (enabled) {}
        ~ProgressBar() { finish(); }

        void update (double fraction);

        // Takes the bar off the line so that a message can be printed; the
        // next update draws it again.
        void clear();

        void finish();

    private:
        bool shown;
        bool drawn = false;
        size_t drawnLength = 0;
        int lastPercent = -1;
    };
}
