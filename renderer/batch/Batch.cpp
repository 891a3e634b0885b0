#include "batch/Batch.h"
#include "NativeFiles.h"
#include "batch/Progress.h"
#include "batch/Workers.h"

#include <iostream>
#include <optional>
#include <thread>

#if JUCE_LINUX
#include <sched.h>
#endif

namespace render
{
    namespace
    {
        // Jobs shorter than this render in a blink; a bar would only flicker.
        constexpr double progressBarAfterSeconds = 10.0;

        double totalSeconds (const std::vector<Job>& jobs)
        {
            double total = 0.0;
            for (const auto& job : jobs)
                total += job.seconds;
            return total;
        }

        class BatchPrinter
        {
        public:
            BatchPrinter (const std::vector<Job>& batch, bool jsonSummary)
                : jobs (batch),
                  json (jsonSummary),
                  total (totalSeconds (batch)),
                  bar (stderrIsTerminal() && total > progressBarAfterSeconds),
                  fractions (batch.size(), 0.0),
                  outcomes (batch.size())
            {
            }

            void progress (size_t index, double fraction)
            {
                done += (fraction - fractions[index]) * jobs[index].seconds;
                fractions[index] = fraction;
                bar.update (done / total);
            }

            void landed (size_t index, Outcome outcome)
            {
                progress (index, 1.0);
                outcomes[index] = std::move (outcome);
                for (; printed < outcomes.size() && outcomes[printed].has_value(); ++printed)
                    print (*outcomes[printed]);
            }

            std::vector<Outcome> finish()
            {
                bar.finish();
                std::vector<Outcome> all;
                for (auto& outcome : outcomes)
                    all.push_back (outcome.has_value() ? std::move (*outcome) : Outcome());
                return all;
            }

        private:
            void print (const Outcome& outcome)
            {
                bar.clear();
                for (const auto& warning : outcome.warnings)
                    std::cerr << "zevo-render: warning: " << shownText (warning) << "\n"
                              << std::flush;
                if (! outcome.ok)
                    std::cerr << "zevo-render: " << shownText (outcome.reason) << "\n"
                              << std::flush;
                else if (! json)
                    std::cout << shownText (outcome.summary).toStdString() << std::flush;
            }

            const std::vector<Job>& jobs;
            const bool json;
            const double total;
            ProgressBar bar;
            std::vector<double> fractions;
            double done = 0.0;
            std::vector<std::optional<Outcome>> outcomes;
            size_t printed = 0;
        };
    }

    std::vector<Outcome> renderBatch (const std::vector<Job>& jobs, const PluginSetup& setup, const Options& options,
                                      const juce::StringArray& arguments)
    {
        BatchPrinter printer (jobs, options.json);
#if ZEVO_RENDER_POSIX
        const auto workers = (size_t) juce::jmax (1, options.jobs);
        if (workers > 1 && jobs.size() > 1)
        {
            renderInWorkers (
                jobs, juce::jmin (workers, jobs.size()), arguments,
                [&] (size_t index, double fraction) { printer.progress (index, fraction); },
                [&] (size_t index, Outcome outcome) { printer.landed (index, std::move (outcome)); });
            return printer.finish();
        }
#else
        juce::ignoreUnused (arguments);  // no workers to hand it to
#endif
        for (size_t i = 0; i < jobs.size(); ++i)
            printer.landed (i, renderJob (jobs[i], setup, options, [&] (double fraction) { printer.progress (i, fraction); }));
        return printer.finish();
    }

    int availableCores()
    {
#if JUCE_LINUX
        cpu_set_t set;
        if (sched_getaffinity (0, sizeof (set), &set) == 0)
            return juce::jmax (1, CPU_COUNT (&set));
#endif
        return (int) juce::jmax (1u, std::thread::hardware_concurrency());
    }
}
