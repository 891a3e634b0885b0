#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// A plain whole-sample delay per channel, used to keep host bypass aligned
// with the processed signal: while bypassed the host must still hear the
// input exactly as late as the plug-in reports, or its latency compensation
// shifts the track. The memory is sized in prepare(); process() never
// allocates.
class LatencyDelay
{
public:
    void prepare (int numChannels, int delaySamples);
    void reset();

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
    int delay = 0;
    int writePosition = 0;
};
