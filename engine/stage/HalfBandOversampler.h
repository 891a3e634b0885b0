#pragma once

#include "engine/stage/HalfBandDesign.h"
#include "engine/stage/HalfBandFilterRunner.h"
#include "engine/stage/SampleHistory.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

// The signal path's 2x oversampler: one up/down stage of equiripple half-band
// FIRs with the same filters, the same latency and the same output, bit for
// bit, as juce::dsp::Oversampling<float> built with one stage,
// filterHalfBandFIREquiripple, maximum quality and integer latency. At that
// setting the framework's filters have 119 and 79 taps, its latency is a
// whole 49 samples at every rate, and its fractional-delay stage is not used,
// so nothing here stands for it.
//
// The framework's stage shifts its filter memories along for every sample and
// runs each channel in its own scalar loop; this one keeps the memories in
// SampleHistory buffers and runs the filters of halfband:: over them, several
// outputs to a register. It has the lifecycle the framework's DSP classes
// share (prepare with a ProcessSpec, reset) and the framework oversampler's
// two halves, processSamplesUp and processSamplesDown, between which the
// oversampled signal is worked on.
class HalfBandOversampler
{
public:
    // Takes both filters from the design: by default the framework's, made
    // with its own design function and its arguments for maximum quality.
    // Allocates.
    explicit HalfBandOversampler (const HalfBandDesign& design = halfband::designFrameworkFilters());

    // Whether the design fitted the filter loops (HalfBandDesign::fitsTheStage).
    // A stage that did not took none of its coefficients: it must not be run,
    // and its user passes the signal on instead, as late as the latency below.
    bool isUsable() const noexcept { return usable; }

    // Sizes the buffers for spec.numChannels channels and blocks of up to
    // spec.maximumBlockSize host-rate samples, and clears every memory (the
    // stage is the same at every rate). Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the filter memories and the oversampled buffer.
    void reset();

    // In host-rate samples: half of both filters' orders together, at the
    // oversampled rate, as the framework forms it; 49 for the lengths the
    // loops are written for, whatever the design.
    float getLatencyInSamples() const noexcept;
    static constexpr int latencyInSamples = (halfband::UpTaps::span + halfband::DownTaps::span) / 2;

    // Upsamples the first input.getNumChannels() channels (at most the
    // channel count prepared) into the oversampled buffer and
    // returns that buffer's first 2 n samples with all its channels, as the
    // framework does (a channel the input does not have keeps its contents).
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;

    // Downsamples the oversampled buffer into output's channels and samples.
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

private:
    // One channel's filter memories: the upsampler's doubled inputs and the
    // downsampler's even and odd phases.
    struct ChannelMemory
    {
        SampleHistory up, even, odd;
    };

    // Filter runs go through the histories in pieces of at most this many
    // samples, so the memories stay small and in cache whatever the block.
    static constexpr int runLength = 512;

    // With a whole-sample latency the framework adds no fractional delay, so
    // nothing here stands for one.
    static_assert ((halfband::UpTaps::span + halfband::DownTaps::span) % 2 == 0, "the latency is a whole number of samples");

    bool usable;
    halfband::UpTaps upTaps {};
    halfband::DownTaps downTaps {};
    halfband::FilterRunner filters;

    juce::AudioBuffer<float> oversampled;
    std::vector<ChannelMemory> memories;

    JUCE_DECLARE_NON_COPYABLE (HalfBandOversampler)
};
