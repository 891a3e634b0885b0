#pragma once

// Where two pictures first differ, in words, so a failing comparison says
// which pixel it was rather than only that one was.
#include <juce_graphics/juce_graphics.h>

#include <string>

namespace editortest
{
    // "" when the pictures are the same; otherwise the first differing pixel
    // (row by row) and both colours, or the two sizes.
    inline std::string firstPixelDifference (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return "sizes " + a.getBounds().toString().toStdString() + " and " + b.getBounds().toString().toStdString();

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y); p != q)
                    return "pixel " + std::to_string (x) + ", " + std::to_string (y) + ": " + p.toDisplayString (true).toStdString()
                           + " against " + q.toDisplayString (true).toStdString();

        return {};
    }
}
