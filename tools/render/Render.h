#pragma once

// Hosting the plug-in bundle and pushing audio through it in host-sized blocks,
// with the plug-in's reported latency compensated the way a DAW's bounce does.
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace render
{
    // Loads a VST3 module or an LV2 bundle through JUCE's hosting. Throws
    // UserError when the bundle is missing or holds no loadable plug-in.
    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize);

    struct RenderResult
    {
        juce::AudioBuffer<float> output;  // same length and channels as the input
        int latencySamples = 0;
        double seconds = 0.0;  // wall-clock time of the processing alone
    };

    using ProgressCallback = std::function<void (double fraction)>;

    // Prepares the instance for the input's channel count, rate and block size
    // and processes the whole input. Parameters set on the instance beforehand
    // are in force from the first sample, as they are in a DAW that loaded a
    // project before pressing play.
    RenderResult renderThrough (juce::AudioPluginInstance& instance,
                                const juce::AudioBuffer<float>& input,
                                double sampleRate,
                                int blockSize,
                                const ProgressCallback& progress);
}
