#pragma once

// Every input of a call rendered, one at a time in this process or several at
// once in worker processes (--jobs, where there is POSIX), under one progress
// bar. Each outcome is
// printed as soon as those of all earlier inputs have been, so the summaries
// and the messages on stderr come in input order whatever finishes first.
#include "RenderJob.h"

#include <vector>

namespace render
{
    // The outcomes in input order. arguments is the command line, handed to
    // the workers so that they set up the plug-in as this process did.
    std::vector<Outcome> renderBatch (const std::vector<Job>& jobs, const PluginSetup& setup, const Options& options,
                                      const juce::StringArray& arguments);

    // How many renders run at once when --jobs is not given: one per core
    // this process may use.
    int availableCores();
}
