#pragma once

// Several renders at once, each in a worker process of its own: a worker is
// zevo-render itself, started with the same command line, that renders the
// inputs it is handed one after another. Each has its own plug-in instance,
// set up on its own main thread exactly as a single render sets it up, so the
// output is the same bytes whatever the number of workers; a plug-in that
// crashes on one input takes only that input with it.
//
// The protocol is one JSON object a line: jobs on the worker's stdin,
// progress and outcomes back on a pipe of their own (file descriptor 3), so
// that nothing a plug-in might print can get in the way.
//
// POSIX only (Platform.h).
#include "Platform.h"
#include "RenderJob.h"

#include <functional>
#include <vector>

#if ZEVO_RENDER_POSIX
namespace render
{
    // The first argument that makes zevo-render a worker, followed by the
    // process ID of the zevo-render that started it.
    constexpr const char* workerArgument = "--batch-worker";

    using JobProgress = std::function<void (size_t job, double fraction)>;
    using JobLanded = std::function<void (size_t job, Outcome outcome)>;

    // Renders every job in up to workers processes at once, reporting
    // progress and outcomes as they come, and returns when all have landed.
    void renderInWorkers (const std::vector<Job>& jobs, size_t workers, const juce::StringArray& arguments,
                          const JobProgress& progress, const JobLanded& landed);

    // The worker's side: arguments after workerArgument. Returns the exit status.
    int runWorker (const juce::StringArray& arguments);
}
#endif
