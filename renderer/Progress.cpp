#include "Progress.h"

#include <cstdio>
#include <iostream>

#if JUCE_WINDOWS
#include <io.h>
#else
#include <unistd.h>
#endif

namespace render
{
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
        constexpr int cells = 40;
        const auto filled = percent * cells / 100;
        std::cerr << "\rrendering [" << std::string ((size_t) filled, '#') << std::string ((size_t) (cells - filled), '.')
                  << "] " << percent << "%" << std::flush;
        drawn = true;
    }

    void ProgressBar::clear()
    {
        if (drawn)
            std::cerr << "\r" << std::string (60, ' ') << "\r" << std::flush;
        drawn = false;
        lastPercent = -1;
    }

    void ProgressBar::finish()
    {
        clear();
        shown = false;
    }
}
