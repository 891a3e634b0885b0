#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// A plain whole-sample delay per channel, used to keep host bypass aligned
// with the processed signal: while bypassed the host must still hear the
// input exactly as late as the plug-in reports, or its latency compensation
// shifts the track. The memory is sized in prepare() for the longest delay
// it is made for, so neither setDelay() nor process() allocates.
class LatencyDelay
{
public:
    explicit LatencyDelay (int maximumDelaySamples) : maximumDelay (juce::jmax (0, maximumDelaySamples)) {}

    // Allocates for spec.numChannels channels, and resets.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // 0 to the maximum given at construction; clears the memory.
    void setDelay (int delaySamples) noexcept;

    void reset() noexcept;

    // Writes the block into the delay memory and replaces it with the signal
    // from delaySamples earlier.
    void process (juce::AudioBuffer<float>& buffer, int numChannels);
    void process (const juce::dsp::AudioBlock<float>& block);

    // Writes the block into the delay memory and leaves the block as it is,
    // so a later switch to process() continues without a gap.
    void remember (const juce::AudioBuffer<float>& buffer, int numChannels);
    void remember (const juce::dsp::AudioBlock<float>& block);

    int getDelay() const noexcept { return delay; }

private:
    template <bool replaceWithDelayed>
    void run (const juce::dsp::AudioBlock<float>& block);

    juce::AudioBuffer<float> memory;
    const int maximumDelay;
    int delay = 0;
    int writePosition = 0;
};
