#include "batch/Progress.h"

#include <cstdio>
#include <iostream>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace render
{
    namespace
    {
        // What a terminal that does not say is taken to have.
        constexpr int defaultColumns = 80;

        int terminalColumns()
        {
#if JUCE_WINDOWS
            CONSOLE_SCREEN_BUFFER_INFO info;
            if (GetConsoleScreenBufferInfo (GetStdHandle (STD_ERROR_HANDLE), &info))
                return info.srWindow.Right - info.srWindow.Left + 1;
#else
            winsize size {};
            if (::ioctl (fileno (stderr), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
                return size.ws_col;
#endif
            return defaultColumns;
        }

        // The line drawn for this percentage in a terminal this many
        // columns wide: always narrower than it.
        std::string lineFor (int percent, int columns)
        {
            // The widest that fits: "rendering [####....] 42%", then without
            // the word, then the figure alone.
            const auto figure = std::to_string (percent) + "%";
            const auto room = columns - 1;
            for (const std::string label : { "rendering ", "" })
            {
                const auto cells = juce::jmin (40, room - (int) (label.size() + 3 + figure.size()));
                if (cells >= 10)
                {
                    const auto filled = percent * cells / 100;
                    return label + "[" + std::string ((size_t) filled, '#') + std::string ((size_t) (cells - filled), '.') + "] " + figure;
                }
            }
            return (int) figure.size() <= room ? figure : std::string();
        }
    }

    bool stderrIsTerminal()
    {
#if JUCE_WINDOWS
        return _isatty (_fileno (stderr)) != 0;
#else
        return isatty (fileno (stderr)) != 0;
#endif
    }

    void ProgressBar::update (double fraction)
    {
        if (! shown)
            return;
        const auto percent = juce::jlimit (0, 100, (int) (fraction * 100.0));
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        const auto room = (size_t) juce::jmax (1, terminalColumns()) - 1;
        const auto line = lineFor (percent, (int) room + 1);
        // Spaces over what is left of a longer line drawn before.
        const auto covered = juce::jmin (drawnLength, room);
        std::cerr << "\r" << line << std::string (covered > line.size() ? covered - line.size() : 0, ' ') << std::flush;
        drawnLength = line.size();
        drawn = true;
    }

    void ProgressBar::clear()
    {
        if (drawn)
            std::cerr << "\r" << std::string (juce::jmin (drawnLength, (size_t) juce::jmax (1, terminalColumns()) - 1), ' ') << "\r" << std::flush;
        drawn = false;
        drawnLength = 0;
        lastPercent = -1;
    }

    void ProgressBar::finish()
    {
        clear();
        shown = false;
    }
}
