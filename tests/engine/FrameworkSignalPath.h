#pragma once

// The signal path as it was built on the framework's DSP classes, kept as the
// oracle for the processor's own oversampler and dry path: the same
// prepare and the same chunk loop around the same compressor core, with
// juce::dsp::Oversampling and juce::dsp::DryWetMixer doing the rest.
//
// With CoreSteps::literal it is also the reference for what the plug-in
// writes: the core runs as written, processSample on every oversampled
// sample in double precision, instead of the chunk loops. The long
// comparisons of the output contract run that core between the plug-in's
// own oversampler and dry path instead (OwnFloor), which give the
// framework's bits (SignalPathOracleTests.cpp holds them to it) at a small
// part of its cost (bench/count.sh compares the two; bench/README.md has the
// figures).
#include "engine/core/CompressorCore.h"
#include "engine/stage/DryPathMixer.h"
#include "engine/stage/HalfBandOversampler.h"
#include "engine/processor/Parameters.h"
#include "engine/processor/VodeZeroAudioProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace oracle
{
    // The raw parameter values one block is processed with: the core's, and
    // the dry/wet mix's.
    struct BlockSettings
    {
        CoreSettings core;
        float mix = 1.0f;
        bool active = true;
    };

    // The settings a processor's parameters hold now, as the reference takes them.
    inline BlockSettings settingsOf (VodeZeroAudioProcessor& processor)
    {
        auto raw = [&] (const ParameterTable::Parameter& p) { return processor.valueTreeState.getRawParameterValue (p.id)->load(); };
        BlockSettings s;
        s.core.inputDb = raw (ParameterTable::input);
        s.core.outputDb = raw (ParameterTable::output);
        s.core.attackMicros = raw (ParameterTable::attack);
        s.core.releaseMillis = raw (ParameterTable::release);
        s.core.ratioChoice = raw (ParameterTable::ratio);
        s.core.autoTrim = raw (ParameterTable::trim) > 0.5f;
        s.mix = raw (ParameterTable::mix);
        s.active = raw (ParameterTable::active) > 0.5f;
        return s;
    }

    // How the core is driven: the chunk loops the processor uses, or the
    // per-sample steps as written.
    enum class CoreSteps
    {
        chunkLoops,
        literal
    };

    // What surrounds the core: an oversampler and a dry/wet mixer, prepared
    // as the processor prepares its own.
    struct FrameworkFloor
    {
        void prepare (double sampleRate, int maxBlockSize, int channels)
        {
            oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
                static_cast<size_t> (channels), 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
            oversampler->initProcessing (static_cast<size_t> (maxBlockSize));
            mixer.prepare ({ sampleRate, static_cast<juce::uint32> (maxBlockSize), static_cast<juce::uint32> (channels) });
            mixer.setWetLatency (oversampler->getLatencyInSamples());
            mixer.reset();
        }

        std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
        juce::dsp::DryWetMixer<float> mixer { 256 };
    };

    struct OwnFloor
    {
        void prepare (double sampleRate, int maxBlockSize, int channels)
        {
            const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (maxBlockSize), static_cast<juce::uint32> (channels) };
            oversampler = std::make_unique<HalfBandOversampler>();
            oversampler->prepare (spec);
            mixer.prepare (spec);
            mixer.setWetLatency (juce::roundToInt (oversampler->getLatencyInSamples()));
            mixer.reset();
        }

        std::unique_ptr<HalfBandOversampler> oversampler;
        DryPathMixer mixer;
    };

    template <typename Floor>
    class SignalPathModel
    {
    public:
        explicit SignalPathModel (CoreSteps s = CoreSteps::chunkLoops) : steps (s) {}

        void prepare (double sampleRate, int samplesPerBlock, int numChannels)
        {
            maxBlockSize = juce::jmax (samplesPerBlock, 1);
            floor.prepare (sampleRate, maxBlockSize, juce::jmax (numChannels, 1));
            core.prepare (sampleRate);
            coreLevels.setSize (juce::jmax (numChannels, 1), maxBlockSize);
        }

        // After process(), for each host-rate sample of the block's last
        // chunk: the larger magnitude of the two oversampled samples the core
        // wrote for it, per channel.
        float coreLevel (int channel, int sample) const { return coreLevels.getSample (channel, sample); }

        float getLatencyInSamples() const { return floor.oversampler->getLatencyInSamples(); }

        // The first numChannels channels of the buffer, in place, as one host
        // block.
        void process (juce::AudioBuffer<float>& buffer, int numChannels, const BlockSettings& s)
        {
            juce::ScopedNoDenormals noDenormals;

            const auto ns = buffer.getNumSamples();
            core.setBlockSettings (s.core);
            floor.mixer.setWetMixProportion (s.active ? juce::jlimit (0.0f, 1.0f, s.mix) : 0.0f);

            juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), static_cast<size_t> (numChannels),
                                                static_cast<size_t> (ns));
            for (int start = 0; start < ns; start += maxBlockSize)
            {
                const auto len = juce::jmin (maxBlockSize, ns - start);
                auto sub = block.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (len));

                floor.mixer.pushDrySamples (sub);

                auto up = floor.oversampler->processSamplesUp (sub);
                runCore (up);
                core.endChunk();
                keepCoreLevels (up, numChannels);

                floor.oversampler->processSamplesDown (sub);
                floor.mixer.mixWetSamples (sub);
            }
            core.takePeakGainReductionDb();
        }

    private:
        void runCore (juce::dsp::AudioBlock<float>& up)
        {
            const auto upLength = static_cast<int> (up.getNumSamples());
            float* const left = up.getChannelPointer (0);
            float* const right = up.getNumChannels() >= 2 ? up.getChannelPointer (1) : nullptr;

            if (steps == CoreSteps::literal)
            {
                for (int i = 0; i < upLength; ++i)
                    core.processSample (left[i], right != nullptr ? right + i : nullptr);
            }
            else if (right != nullptr)
            {
                core.processStereo (left, right, upLength);
            }
            else
            {
                core.processMono (left, upLength);
            }
        }

        void keepCoreLevels (const juce::dsp::AudioBlock<float>& up, int numChannels)
        {
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < static_cast<int> (up.getNumSamples()) / 2; ++i)
                    coreLevels.setSample (c, i, juce::jmax (std::abs (up.getSample (c, 2 * i)), std::abs (up.getSample (c, 2 * i + 1))));
        }

        CoreSteps steps;
        CompressorCore core;
        Floor floor;
        int maxBlockSize = 512;
        juce::AudioBuffer<float> coreLevels;
    };

    using FrameworkSignalPath = SignalPathModel<FrameworkFloor>;

    // The core as written between the processor's own oversampler and dry
    // path: the reference of the output contract.
    using LiteralCoreSignalPath = SignalPathModel<OwnFloor>;
}
