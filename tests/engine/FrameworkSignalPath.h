#pragma once

// The signal path as it was built on the framework's DSP classes, kept as the
// oracle for the processor's own oversampler and dry path: the same
// prepare and the same chunk loop around the same compressor core, with
// juce::dsp::Oversampling and juce::dsp::DryWetMixer doing the rest.
#include "engine/CompressorCore.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace oracle
{
    // The raw parameter values one block is processed with.
    struct BlockSettings
    {
        float input, output, attack, release, ratio, mix;
        bool trim, active;
    };

    class FrameworkSignalPath
    {
    public:
        void prepare (double sampleRate, int samplesPerBlock, int numChannels)
        {
            const auto channels = juce::jmax (numChannels, 1);
            oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
                static_cast<size_t> (channels), 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);

            maxBlockSize = juce::jmax (samplesPerBlock, 1);
            oversampler->initProcessing (static_cast<size_t> (maxBlockSize));

            latency = oversampler->getLatencyInSamples();
            mixer.prepare ({ sampleRate, static_cast<juce::uint32> (maxBlockSize), static_cast<juce::uint32> (channels) });
            mixer.setWetLatency (latency);
            mixer.reset();

            core.prepare (sampleRate);
        }

        float getLatencyInSamples() const { return latency; }

        // The first numChannels channels of the buffer, in place, as one host
        // block.
        void process (juce::AudioBuffer<float>& buffer, int numChannels, const BlockSettings& s)
        {
            juce::ScopedNoDenormals noDenormals;

            const auto ns = buffer.getNumSamples();
            core.setBlockSettings (s.input, s.output, s.attack, s.release, s.ratio, s.trim);
            mixer.setWetMixProportion (s.active ? juce::jlimit (0.0f, 1.0f, s.mix) : 0.0f);

            juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), static_cast<size_t> (numChannels),
                                                static_cast<size_t> (ns));
            for (int start = 0; start < ns; start += maxBlockSize)
            {
                const auto len = juce::jmin (maxBlockSize, ns - start);
                auto sub = block.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (len));

                mixer.pushDrySamples (sub);

                auto up = oversampler->processSamplesUp (sub);
                const auto upLength = static_cast<int> (up.getNumSamples());
                if (up.getNumChannels() >= 2)
                    core.processStereo (up.getChannelPointer (0), up.getChannelPointer (1), upLength);
                else
                    core.processMono (up.getChannelPointer (0), upLength);
                core.endChunk();

                oversampler->processSamplesDown (sub);
                mixer.mixWetSamples (sub);
            }
            core.blockPeakGainReductionDb = 0.0f;
        }

    private:
        CompressorCore core;
        std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
        juce::dsp::DryWetMixer<float> mixer { 256 };
        int maxBlockSize = 512;
        float latency = 0.0f;
    };
}
