// What the plug-in costs per stereo frame: the compressor core alone, the
// whole processBlock, the framework floor (the framework's oversampler and
// dry/wet mixer round trip with the core replaced by nothing) and our own
// floor (the same round trip through the plug-in's own oversampler and dry
// path). At the end it prints a table of all four for every rate and block
// size, with our floor as a share of the framework's.
#include "bench/Workloads.h"

#include <benchmark/benchmark.h>

#include <map>

namespace
{
    // Runs one workload per benchmark case; items are host frames, so
    // 1e9 / items_per_second is ns per stereo frame.
    void measure (benchmark::State& state, const char* what)
    {
        auto workload = bench::makeWorkload (what, (double) state.range (0), (int) state.range (1));
        for (auto _ : state)
            benchmark::DoNotOptimize (workload->processOneBlock());
        state.SetItemsProcessed (state.iterations() * state.range (1));
    }

    void coreAlone (benchmark::State& state) { measure (state, "core"); }
    void wholePlugin (benchmark::State& state) { measure (state, "plugin"); }
    void frameworkFloor (benchmark::State& state) { measure (state, "floor"); }
    void ownFloor (benchmark::State& state) { measure (state, "own-floor"); }

    void rateAndBlockSizes (benchmark::internal::Benchmark* b)
    {
        for (int rate : { 44100, 48000, 96000 })
            for (int block : { 32, 512, 4096 })
                b->Args ({ rate, block });
    }

    // Remembers ns per frame of every run so the ratios can be printed last.
    class RatioReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            benchmark::ConsoleReporter::ReportRuns (runs);
            for (const auto& run : runs)
            {
                const auto items = run.counters.count ("items_per_second") ? run.counters.at ("items_per_second").value : 0.0;
                if (items > 0.0)
                    nsPerFrame[run.benchmark_name()] = 1e9 / items;
            }
        }

        void printRatios() const
        {
            std::printf ("\n%-12s %8s %14s %14s %14s %14s %10s\n", "rate", "block", "core ns/frame", "plug-in ns/fr",
                         "floor ns/fr", "own floor ns/fr", "own/floor");
            for (int rate : { 44100, 48000, 96000 })
                for (int block : { 32, 512, 4096 })
                {
                    const auto key = "/" + std::to_string (rate) + "/" + std::to_string (block);
                    const auto core = find ("core" + key), plugin = find ("plugin" + key), floor = find ("floor" + key);
                    const auto ownFloor = find ("own-floor" + key);
                    std::printf ("%-12d %8d %14.1f %14.1f %14.1f %14.1f %10.2f\n", rate, block, core, plugin, floor, ownFloor,
                                 floor > 0.0 ? ownFloor / floor : 0.0);
                }
        }

    private:
        double find (const std::string& name) const
        {
            auto it = nsPerFrame.find (name);
            return it == nsPerFrame.end() ? 0.0 : it->second;
        }

        std::map<std::string, double> nsPerFrame;
    };
}

BENCHMARK (coreAlone)->Name ("core")->Apply (rateAndBlockSizes);
BENCHMARK (wholePlugin)->Name ("plugin")->Apply (rateAndBlockSizes);
BENCHMARK (frameworkFloor)->Name ("floor")->Apply (rateAndBlockSizes);
BENCHMARK (ownFloor)->Name ("own-floor")->Apply (rateAndBlockSizes);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
