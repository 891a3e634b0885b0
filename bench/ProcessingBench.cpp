// What the plug-in costs per stereo frame: the compressor core alone, the
// whole processBlock, and the framework floor (the same oversampler and
// dry/wet mixer round trip with the core replaced by nothing). At the end it
// prints plug-in / floor for every rate and block size.
#include "engine/VodeZeroAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <map>

namespace
{
    juce::AudioBuffer<float> programme (int blockSize)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::Random random (7);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.6f * std::sin (0.03f * (float) i + (float) c) + 0.05f * (random.nextFloat() - 0.5f));
        return buffer;
    }

    void coreAlone (benchmark::State& state)
    {
        const auto rate = (double) state.range (0);
        const auto blockSize = (int) state.range (1);
        CompressorCore core;
        core.setBlockSettings (34.0f, 0.0f, 450.0f, 450.0f, 0.0f, true);
        core.prepare (rate);
        const auto input = programme (2 * blockSize);
        auto work = input;

        for (auto _ : state)
        {
            work.makeCopyOf (input, true);
            core.setBlockSettings (34.0f, 0.0f, 450.0f, 450.0f, 0.0f, true);
            core.processStereo (work.getWritePointer (0), work.getWritePointer (1), 2 * blockSize);
            core.endChunk();
            benchmark::DoNotOptimize (work.getReadPointer (0));
        }
        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    void wholePlugin (benchmark::State& state)
    {
        const auto rate = (double) state.range (0);
        const auto blockSize = (int) state.range (1);
        VodeZeroAudioProcessor processor;
        auto* input = processor.valueTreeState.getParameter ("input");
        input->setValueNotifyingHost (input->convertTo0to1 (34.0f));
        processor.prepareToPlay (rate, blockSize);
        const auto signal = programme (blockSize);
        auto work = signal;
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            work.makeCopyOf (signal, true);
            processor.processBlock (work, midi);
            benchmark::DoNotOptimize (work.getReadPointer (0));
        }
        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    void frameworkFloor (benchmark::State& state)
    {
        const auto rate = (double) state.range (0);
        const auto blockSize = (int) state.range (1);
        juce::dsp::Oversampling<float> oversampler (2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        oversampler.initProcessing ((size_t) blockSize);
        juce::dsp::DryWetMixer<float> mixer (256);
        mixer.prepare ({ rate, (juce::uint32) blockSize, 2 });
        mixer.setWetLatency (oversampler.getLatencyInSamples());
        mixer.reset();
        const auto signal = programme (blockSize);
        auto work = signal;

        for (auto _ : state)
        {
            juce::ScopedNoDenormals noDenormals;
            work.makeCopyOf (signal, true);
            mixer.setWetMixProportion (1.0f);
            juce::dsp::AudioBlock<float> block (work);
            mixer.pushDrySamples (block);
            auto up = oversampler.processSamplesUp (block);
            benchmark::DoNotOptimize (up.getChannelPointer (0));
            oversampler.processSamplesDown (block);
            mixer.mixWetSamples (block);
            benchmark::DoNotOptimize (work.getReadPointer (0));
        }
        state.SetItemsProcessed (state.iterations() * blockSize);
    }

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
            std::printf ("\n%-12s %8s %14s %14s %14s %10s\n", "rate", "block", "core ns/frame", "plug-in ns/fr", "floor ns/fr", "plug/floor");
            for (int rate : { 44100, 48000, 96000 })
                for (int block : { 32, 512, 4096 })
                {
                    const auto key = "/" + std::to_string (rate) + "/" + std::to_string (block);
                    const auto core = find ("core" + key), plugin = find ("plugin" + key), floor = find ("floor" + key);
                    std::printf ("%-12d %8d %14.1f %14.1f %14.1f %10.2f\n", rate, block, core, plugin, floor,
                                 floor > 0.0 ? plugin / floor : 0.0);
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
