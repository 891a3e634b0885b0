#pragma once

// The renders one call asks for: each input with the files it will produce.
// Planned and checked before anything is rendered, so clashing or forbidden
// destinations are refused while nothing has been written.
#include "Arguments.h"

#include <vector>

namespace render
{
    struct Job
    {
        juce::File input;      // none: the built-in programme
        juce::File output;     // the WAV or FLAC
        juce::File png;        // none when the picture is skipped
        double seconds = 0.0;  // the input's length, for the progress bar (0 when unreadable)

        juce::String inputName() const;  // the path, or "built-in programme"
    };

    // Throws UserError when a destination is not named for its format
    // (.wav or .flac), would replace an
    // input without --overwrite, is shared by two inputs, or lies in an
    // output folder that cannot be made.
    std::vector<Job> planJobs (const Options& options, const juce::File& workingDirectory);

    // Makes the folder the outputs go into where it is ours to make (--out-dir,
    // or out/ for the built-in programme). Returns the folder it created, or
    // none. Throws UserError when it cannot.
    juce::File makeOutputFolder (const Options& options, const std::vector<Job>& jobs);
}
