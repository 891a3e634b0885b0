#pragma once

// Hosting the plug-in bundle and pushing audio through it in host-sized blocks,
// with the plug-in's reported latency compensated the way a DAW's bounce does.
// The audio streams through: read, processed and handed on a stretch at a
// time, so a render of any length takes the same memory.
#include "reading/AudioInput.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace render
{
    // Loads a VST3 module or an LV2 bundle through JUCE's hosting. Throws
    // UserError when the bundle is missing or holds no loadable plug-in.
    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize);

    // Receives count samples of every channel, from start in audio; called
    // with the input and the output in order, each sample once.
    using AudioStreamCallback = std::function<void (const juce::AudioBuffer<float>& audio, int start, int count)>;
    using ProgressCallback = std::function<void (double fraction)>;

    struct RenderStreams
    {
        AudioStreamCallback input;   // what was read, in order
        AudioStreamCallback output;  // sample n lines up with input sample n
        ProgressCallback progress;
    };

    struct RenderResult
    {
        int latencySamples = 0;
        double seconds = 0.0;  // wall-clock time of reading, processing and handing on
    };

    // Prepares the instance for the input's channel count, rate and block size
    // and processes the whole input; the output has the input's length.
    // Parameters set on the instance beforehand are in force from the first
    // sample, as they are in a DAW that loaded a project before pressing play.
    // Throws what the input or the callbacks throw.
    RenderResult renderThrough (juce::AudioPluginInstance& instance, AudioInput& input, int blockSize, const RenderStreams& streams);
}
