#pragma once

// The reference a streaming render must equal byte for byte: the whole-file
// render zevo-render first did. The whole input is read into memory with the
// framework's reader, pushed through the VST3 in host blocks with the
// plug-in's latency dropped from the front and silence fed after the end, and
// written with the framework's WAV writer in one go. It shares nothing with
// zevo-render but the bundle it hosts, so a fault in the streaming (a block
// boundary, a stretch boundary, the latency at either end, the reading or the
// writing) shows as a difference, while the plug-in's own numbers may change.
#include "renderer/RenderTestSupport.h"
#include "support/TestPaths.h"

#include "PluginBundles.h"

#include <utility>
#include <vector>

namespace rendertest
{
    // Parameters by the names the plug-in shows, values as their texts.
    using Settings = std::vector<std::pair<juce::String, juce::String>>;

    inline void processSilence (juce::AudioPluginInstance& instance, int channels, int blockSize, int samples)
    {
        juce::AudioBuffer<float> block (channels, blockSize);
        juce::MidiBuffer midi;
        for (int done = 0; done < samples; done += blockSize)
        {
            block.clear();
            instance.processBlock (block, midi);
        }
    }

    inline juce::AudioBuffer<float> renderWholeFile (const juce::AudioBuffer<float>& input, double sampleRate, int blockSize,
                                                     const Settings& settings)
    {
        juce::String error;
        auto instance = hosting::loadBundle (juce::File (testpaths::vst3Bundle), sampleRate, blockSize, error);
        if (instance == nullptr)
        {
            ADD_FAILURE() << error;
            return {};
        }
        for (const auto& [name, text] : settings)
            for (auto* parameter : instance->getParameters())
                if (parameter->getName (64) == name)
                    parameter->setValueNotifyingHost (parameter->getValueForText (text));

        const auto channels = input.getNumChannels();
        const auto length = input.getNumSamples();
        instance->setNonRealtime (true);
        const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        EXPECT_TRUE (instance->setBusesLayout (layout));

        // As a host that loaded a project before pressing play: one block
        // hands the settings over, preparing again starts from them, and half
        // a second of silence lets anything still gliding settle.
        instance->prepareToPlay (sampleRate, blockSize);
        processSilence (*instance, channels, blockSize, 1);
        instance->releaseResources();
        instance->prepareToPlay (sampleRate, blockSize);
        processSilence (*instance, channels, blockSize, (int) std::ceil (0.5 * sampleRate));

        const auto latency = juce::jmax (0, instance->getLatencySamples());
        juce::AudioBuffer<float> output (channels, length);
        output.clear();
        const auto total = (juce::int64) length + latency;
        juce::AudioBuffer<float> block (channels, blockSize);
        juce::MidiBuffer midi;
        for (juce::int64 position = 0; position < total; position += blockSize)
        {
            const auto count = (int) juce::jmin ((juce::int64) blockSize, total - position);
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, count);
            view.clear();
            const auto fromInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, (juce::int64) length - position);
            for (int c = 0; c < channels && fromInput > 0; ++c)
                view.copyFrom (c, 0, input, c, (int) position, fromInput);

            instance->processBlock (view, midi);
            midi.clear();

            // Output sample i of this block belongs at position + i - latency.
            const auto firstKept = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, (juce::int64) latency - position);
            const auto destination = position + firstKept - latency;
            const auto kept = (int) juce::jmin ((juce::int64) (count - firstKept), (juce::int64) length - destination);
            for (int c = 0; c < channels && kept > 0; ++c)
                output.copyFrom (c, (int) destination, view, c, firstKept, kept);
        }
        instance->releaseResources();
        return output;
    }

    // The WAV zevo-render writes: 24-bit integer or 32-bit float.
    inline void writeResultWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, bool asFloat)
    {
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), asFloat ? 32 : 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }
}
