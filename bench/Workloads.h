#pragma once

// The four things the benchmarks measure, each set up once and then run one
// host block at a time: the compressor core alone, the whole processBlock,
// the framework floor (the framework's oversampler and dry/wet mixer round
// trip with the core replaced by nothing) and our own floor (the same round
// trip through the oversampler and dry path the plug-in now uses). Both the
// timing benchmark and the instruction counter use these, so they always
// measure the same work.
#include "engine/processor/VodeZeroAudioProcessor.h"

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
            core.setBlockSettings (settings);
            core.prepare (rate);
        }

        const float* processOneBlock() override
        {
            work.makeCopyOf (signal, true);
            core.setBlockSettings (settings);
            core.processStereo (work.getWritePointer (0), work.getWritePointer (1), oversampledLength);
            core.endChunk();
            return work.getReadPointer (0);
        }

    private:
        // INPUT 34 dB (compressing hard), attack 450 us, release 450 ms,
        // ratio 4, Auto Trim on.
        static CoreSettings workloadSettings()
        {
            CoreSettings s;
            s.inputDb = 34.0f;
            s.attackMicros = 450.0f;
            s.releaseMillis = 450.0f;
            s.autoTrim = true;
            return s;
        }

        const CoreSettings settings = workloadSettings();
        int oversampledLength;
        CompressorCore core;
        juce::AudioBuffer<float> signal, work;
    };

    class PluginWorkload final : public Workload
    {
    public:
        PluginWorkload (double rate, int blockSize) : signal (programme (blockSize)), work (signal)
        {
            auto* input = processor.valueTreeState.getParameter (ParameterTable::input.id);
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

    // The framework's oversampler and dry/wet mixer, as the signal path used
    // to build them.
    struct FrameworkFloor
    {
        FrameworkFloor (double rate, int blockSize)
        {
            oversampler.initProcessing ((size_t) blockSize);
            mixer.prepare ({ rate, (juce::uint32) blockSize, 2 });
            mixer.setWetLatency (oversampler.getLatencyInSamples());
            mixer.reset();
        }

        juce::dsp::Oversampling<float> oversampler { 2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true };
        juce::dsp::DryWetMixer<float> mixer { 256 };
    };

    // The plug-in's own oversampler and dry path, which replace them.
    struct OwnFloor
    {
        OwnFloor (double rate, int blockSize)
        {
            oversampler.prepare ({ rate, (juce::uint32) blockSize, 2 });
            mixer.prepare ({ rate, (juce::uint32) blockSize, 2 });
            mixer.setWetLatency (juce::roundToInt (oversampler.getLatencyInSamples()));
            mixer.reset();
        }

        HalfBandOversampler oversampler;
        DryPathMixer mixer;
    };

    // One floor's round trip: dry copy, up, down and mix, with nothing
    // between up and down.
    template <typename Floor>
    class FloorWorkload final : public Workload
    {
    public:
        FloorWorkload (double rate, int blockSize) : floor (rate, blockSize), signal (programme (blockSize)), work (signal) {}

        const float* processOneBlock() override
        {
            juce::ScopedNoDenormals noDenormals;
            work.makeCopyOf (signal, true);
            floor.mixer.setWetMixProportion (1.0f);
            juce::dsp::AudioBlock<float> audio (work);
            floor.mixer.pushDrySamples (audio);
            floor.oversampler.processSamplesUp (audio);
            floor.oversampler.processSamplesDown (audio);
            floor.mixer.mixWetSamples (audio);
            return work.getReadPointer (0);
        }

    private:
        Floor floor;
        juce::AudioBuffer<float> signal, work;
    };

    // "core", "plugin", "floor" or "own-floor"; null for anything else.
    inline std::unique_ptr<Workload> makeWorkload (const std::string& what, double rate, int blockSize)
    {
        if (what == "core")
            return std::make_unique<CoreWorkload> (rate, blockSize);
        if (what == "plugin")
            return std::make_unique<PluginWorkload> (rate, blockSize);
        if (what == "floor")
            return std::make_unique<FloorWorkload<FrameworkFloor>> (rate, blockSize);
        if (what == "own-floor")
            return std::make_unique<FloorWorkload<OwnFloor>> (rate, blockSize);
        return {};
    }
}
