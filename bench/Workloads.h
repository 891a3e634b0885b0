#pragma once

// The three things the benchmarks measure, each set up once and then run one
// host block at a time: the compressor core alone, the whole processBlock,
// and the framework floor (the same oversampler and dry/wet mixer round trip
// with the core replaced by nothing). Both the timing benchmark and the
// instruction counter use these, so they always measure the same work.
#include "engine/VodeZeroAudioProcessor.h"

#include <memory>
#include <string>

namespace bench
{
    // A steady, compressing programme: a loud low sine with a little noise,
    // the same on every run.
    inline juce::AudioBuffer<float> programme (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        juce::Random random (7);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, 0.6f * std::sin (0.03f * (float) i + (float) c) + 0.05f * (random.nextFloat() - 0.5f));
        return buffer;
    }

    struct Workload
    {
        virtual ~Workload() = default;
        // Processes one host block of stereo audio; returns a pointer into the
        // result so the caller can keep the work from being optimised away.
        virtual const float* processOneBlock() = 0;
    };

    class CoreWorkload final : public Workload
    {
    public:
        CoreWorkload (double rate, int blockSize)
            : oversampledLength (2 * blockSize), signal (programme (oversampledLength)), work (signal)
        {
            core.setBlockSettings (34.0f, 0.0f, 450.0f, 450.0f, 0.0f, true);
            core.prepare (rate);
        }

        const float* processOneBlock() override
        {
            work.makeCopyOf (signal, true);
            core.setBlockSettings (34.0f, 0.0f, 450.0f, 450.0f, 0.0f, true);
            core.processStereo (work.getWritePointer (0), work.getWritePointer (1), oversampledLength);
            core.endChunk();
            return work.getReadPointer (0);
        }

    private:
        int oversampledLength;
        CompressorCore core;
        juce::AudioBuffer<float> signal, work;
    };

    class PluginWorkload final : public Workload
    {
    public:
        PluginWorkload (double rate, int blockSize) : signal (programme (blockSize)), work (signal)
        {
            auto* input = processor.valueTreeState.getParameter ("input");
            input->setValueNotifyingHost (input->convertTo0to1 (34.0f));
            processor.prepareToPlay (rate, blockSize);
        }

        const float* processOneBlock() override
        {
            work.makeCopyOf (signal, true);
            processor.processBlock (work, midi);
            return work.getReadPointer (0);
        }

    private:
        VodeZeroAudioProcessor processor;
        juce::AudioBuffer<float> signal, work;
        juce::MidiBuffer midi;
    };

    class FloorWorkload final : public Workload
    {
    public:
        FloorWorkload (double rate, int blockSize) : signal (programme (blockSize)), work (signal)
        {
            oversampler.initProcessing ((size_t) blockSize);
            mixer.prepare ({ rate, (juce::uint32) blockSize, 2 });
            mixer.setWetLatency (oversampler.getLatencyInSamples());
            mixer.reset();
        }

        const float* processOneBlock() override
        {
            juce::ScopedNoDenormals noDenormals;
            work.makeCopyOf (signal, true);
            mixer.setWetMixProportion (1.0f);
            juce::dsp::AudioBlock<float> audio (work);
            mixer.pushDrySamples (audio);
            oversampler.processSamplesUp (audio);
            oversampler.processSamplesDown (audio);
            mixer.mixWetSamples (audio);
            return work.getReadPointer (0);
        }

    private:
        juce::dsp::Oversampling<float> oversampler { 2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true };
        juce::dsp::DryWetMixer<float> mixer { 256 };
        juce::AudioBuffer<float> signal, work;
    };

    // "core", "plugin" or "floor"; null for anything else.
    inline std::unique_ptr<Workload> makeWorkload (const std::string& what, double rate, int blockSize)
    {
        if (what == "core")
            return std::make_unique<CoreWorkload> (rate, blockSize);
        if (what == "plugin")
            return std::make_unique<PluginWorkload> (rate, blockSize);
        if (what == "floor")
            return std::make_unique<FloorWorkload> (rate, blockSize);
        return {};
    }
}
