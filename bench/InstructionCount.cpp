// The benchmark's three measurements, once each, for counting instructions
// under callgrind (the machine the benchmark runs on is shared, so its times
// wander; instruction counts do not). bench/count.sh runs it for every rate
// and block size and prints instructions per stereo frame.
//
//   zevo_count core|plugin|floor RATE BLOCK
//
// Only what happens inside measure() is meant to be counted
// (--toggle-collect='*measure*'); it processes one second of audio after a
// warm-up of the same length.
#include "engine/VodeZeroAudioProcessor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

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

#if defined(_MSC_VER)
    __declspec (noinline)
#else
    __attribute__ ((noinline))
#endif
    void measure (const std::function<void()>& block, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            block();
    }
}

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s core|plugin|floor RATE BLOCK\n", argv[0]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceScope;
    const auto what = std::string (argv[1]);
    const auto rate = std::atof (argv[2]);
    const auto blockSize = std::atoi (argv[3]);
    const auto blocks = juce::jmax (1, (int) (rate / blockSize));

    // The same set-ups as bench/ProcessingBench.cpp.
    CompressorCore core;
    VodeZeroAudioProcessor processor;
    juce::dsp::Oversampling<float> oversampler (2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    juce::dsp::DryWetMixer<float> mixer (256);
    juce::MidiBuffer midi;
    std::function<void()> block;

    const auto signal = programme (what == "core" ? 2 * blockSize : blockSize);
    auto work = signal;

    if (what == "core")
    {
        core.setBlockSettings (34.0f, 0.0f, 450.0f, 450.0f, 0.0f, true);
        core.prepare (rate);
        block = [&]
        {
            work.makeCopyOf (signal, true);
            core.setBlockSettings (34.0f, 0.0f, 450.0f, 450.0f, 0.0f, true);
            core.processStereo (work.getWritePointer (0), work.getWritePointer (1), 2 * blockSize);
            core.endChunk();
        };
    }
    else if (what == "plugin")
    {
        auto* input = processor.valueTreeState.getParameter ("input");
        input->setValueNotifyingHost (input->convertTo0to1 (34.0f));
        processor.prepareToPlay (rate, blockSize);
        block = [&]
        {
            work.makeCopyOf (signal, true);
            processor.processBlock (work, midi);
        };
    }
    else if (what == "floor")
    {
        oversampler.initProcessing ((size_t) blockSize);
        mixer.prepare ({ rate, (juce::uint32) blockSize, 2 });
        mixer.setWetLatency (oversampler.getLatencyInSamples());
        mixer.reset();
        block = [&]
        {
            juce::ScopedNoDenormals noDenormals;
            work.makeCopyOf (signal, true);
            mixer.setWetMixProportion (1.0f);
            juce::dsp::AudioBlock<float> audio (work);
            mixer.pushDrySamples (audio);
            oversampler.processSamplesUp (audio);
            oversampler.processSamplesDown (audio);
            mixer.mixWetSamples (audio);
        };
    }
    else
    {
        std::fprintf (stderr, "unknown measurement '%s'\n", what.c_str());
        return 2;
    }

    measure ([] {}, 0);  // keeps the symbol for --toggle-collect even if unused
    for (int b = 0; b < blocks; ++b)
        block();  // warm-up, not counted
    measure (block, blocks);
    std::printf ("frames %lld\n", (long long) blocks * blockSize);
    return 0;
}
