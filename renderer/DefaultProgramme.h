#pragma once

// The programme zevo-render plays when it is given no input, so the command
// shows what the compressor does on a fresh machine with no audio files.
#include <juce_audio_basics/juce_audio_basics.h>

namespace render
{
    struct Programme
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 48000.0;
        juce::String description;
    };

    // Eight seconds of stereo at 48 kHz: drums, bass and a sustained chord
    // part, in four bars that alternate quiet and loud (about 20 dB apart).
    // The same seed always gives the same samples.
    Programme makeDefaultProgramme (juce::int64 seed = 20240611);
}
