#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// The host's bypass switch, heard without a click either way. The compressor
// keeps running on the input while bypassed, so both signals exist at every
// switch: entering bypass fades from the processed signal to the delayed
// input, leaving it fades back, each over 50 ms (the same time the MIX and
// IN ramps take). The first block after a prepare starts on whichever side
// the host asks for, without a fade.
class BypassCrossfade
{
public:
    enum class Side
    {
        none,
        processed,
        bypassed
    };

    // The fade's length at spec.sampleRate; then reset.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Ends any fade and forgets the side: the next block starts on the side
    // it asks for.
    void reset() noexcept;

    // Called at the start of every block with the side the host asks for;
    // starts a fade when that side differs from the previous block's.
    void beginBlock (Side);

    bool isFading() const noexcept { return remaining > 0; }

    // Moves `into` from the signal in `from` towards its own, along the fade,
    // and advances the fade by numSamples. Does nothing once the fade is over.
    void apply (const juce::dsp::AudioBlock<const float>& from, juce::dsp::AudioBlock<float>& into);

private:
    Side side = Side::none;
    int length = 1;
    int remaining = 0;
};
