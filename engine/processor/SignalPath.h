#pragma once

#include "engine/core/CompressorCore.h"
#include "engine/processor/BypassCrossfade.h"
#include "engine/processor/LatencyDelay.h"
#include "engine/processor/SignalPathSettings.h"
#include "engine/stage/DryPathMixer.h"
#include "engine/stage/HalfBandDesign.h"
#include "engine/stage/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

// The compressor's signal path: a 2x oversampled compressor core, with a
// latency-matched dry path for MIX and the on/off switch, and the host's
// bypass heard without a click. It owns the stage, the core, the dry path
// and the bypass, and has the lifecycle of the framework's DSP classes:
// prepare with a ProcessSpec (allocates), reset and process (neither
// allocates, locks nor blocks). It knows no processor and no parameter: the
// processor hands it the parameters' values once per block
// (SignalPathSettings) and publishes the meters it keeps.
class SignalPath
{
public:
    // designFilters makes the 2x stage's filters at every prepare: the
    // framework's design, or in tests another, to show what the path does
    // when a framework's design no longer fits the stage.
    explicit SignalPath (halfband::Designer designFilters = halfband::designFrameworkFilters);

    // Builds everything for spec.numChannels channels (at least one) and
    // blocks of up to spec.maximumBlockSize samples (at least one) at
    // spec.sampleRate, then resets. Allocates; not for the audio thread.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears every running state (filter memories, delays, the core's gain
    // change, memory and gain glides, any mix ramp or bypass fade): the path
    // then stands exactly as prepare left it. The settings of the last block
    // stay, as they do across a prepare.
    void reset() noexcept;

    bool isPrepared() const noexcept { return oversampler != nullptr; }

    // The host-rate samples the output lags the input by, whatever the
    // settings: 49 once prepared.
    int getLatencySamples() const noexcept { return latency; }

    // The channels the last prepare sized everything for.
    int getNumChannels() const noexcept { return preparedChannels; }

    // The settings the next processed block runs with. Only stored here:
    // a block that is not processed (nothing prepared, no channels, no
    // samples) applies nothing.
    void setSettings (const SignalPathSettings& newSettings) noexcept { settings = newSettings; }

    // One block, in place. context.isBypassed is the host's bypass: the host
    // then hears the input, as late as the latency, while the compressor
    // keeps running beneath it, so leaving bypass finds it where it would be
    // had it never stopped; a switch either way fades over 50 ms. Non-finite
    // input samples are heard as silence and huge ones are limited. Channels
    // beyond the ones prepared are silenced. Does nothing before the first
    // prepare or on an empty block. Blocks longer than the prepared size are
    // processed in chunks of that size.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // The largest gain reduction (positive dB) since the last call, for the
    // meter; starts the next period at 0.
    float takePeakGainReductionDb() noexcept { return core.takePeakGainReductionDb(); }

private:
    // The block's settings, as the core and the mixer take them.
    void applySettings() noexcept;

    void processHeardChunk (juce::dsp::AudioBlock<float> chunk) noexcept;
    void bypassHeardChunk (juce::dsp::AudioBlock<float> chunk) noexcept;
    // A copy of the chunk in the scratch buffer.
    juce::dsp::AudioBlock<float> scratchFor (const juce::dsp::AudioBlock<float>& chunk) noexcept;

    // One chunk of at most maxBlockSize samples through the whole path: dry
    // copy, upsampling, the core, downsampling and the mix.
    void processChunk (juce::dsp::AudioBlock<float> chunk) noexcept;

    SignalPathSettings settings;

    CompressorCore core;
    halfband::Designer designHalfBandFilters;
    std::unique_ptr<HalfBandOversampler> oversampler;
    DryPathMixer dryWetMixer;
    int maxBlockSize = 512;
    int latency = 0;
    // The channels every buffer of the path was sized for at the last
    // prepare; a block never has more processed.
    int preparedChannels = 0;

    LatencyDelay bypassDelay { HalfBandOversampler::latencyInSamples };
    juce::AudioBuffer<float> bypassScratch;
    BypassCrossfade bypassFade;

    JUCE_DECLARE_NON_COPYABLE (SignalPath)
};
