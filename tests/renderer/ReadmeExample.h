#pragma once

// The README's examples, as the render tests run them: the indented block
// after a marker line, read from the README itself, so that what the README
// shows is what is tested.
#include "support/TestPaths.h"

#include <juce_core/juce_core.h>

namespace rendertest
{
    // The indented block after the marker line, as a shell script.
    inline juce::String readmeExampleAfter (const juce::String& marker)
    {
        const auto lines = juce::StringArray::fromLines (juce::File (testpaths::readme).loadFileAsString());
        const auto start = lines.indexOf (marker);
        juce::StringArray script;
        for (int i = start + 1; start >= 0 && i < lines.size(); ++i)
        {
            if (lines[i].isEmpty() && script.isEmpty())
                continue;
            if (! lines[i].startsWith ("    "))
                break;
            script.add (lines[i].substring (4));
        }
        return script.joinIntoString ("\n");
    }

    // The README's GNU parallel example, which spreads a batch over machines.
    inline juce::String readmeParallelExample()
    {
        return readmeExampleAfter ("<!-- The render tests run the example below as it stands. -->");
    }
}
