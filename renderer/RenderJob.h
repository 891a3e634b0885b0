#pragma once

// One input rendered start to finish: its WAV or FLAC (and PNG) written beside their
// destinations and moved into place only when all of it has succeeded, and
// what happened, ready to print. The same whether it runs in this process or
// in a worker of a batch (Workers.h), so a file renders the same either way.
#include "batch/Jobs.h"
#include "PluginSetup.h"
#include "Render.h"

namespace render
{
    struct Outcome
    {
        bool ok = false;
        bool userError = false;      // the user can fix it, and nothing was written
        juce::String reason;         // why it failed, naming the input
        juce::StringArray warnings;  // rendered, but with something to know, naming the input
        juce::String summary;        // the text summary of a render
        juce::var report;            // the same, or the failure, as a JSON object for --json
    };

    // Never throws: a failure is an outcome too.
    Outcome renderJob (const Job& job, const PluginSetup& setup, const Options& options, const ProgressCallback& progress);

    // An outcome as one JSON object and back, to pass it between processes.
    juce::var outcomeAsJson (const Outcome& outcome);
    Outcome outcomeFromJson (const juce::var& json);
}
