#pragma once

// Drives a real VodeZeroAudioProcessor the way a host does: a bus layout, a
// prepare, parameters set through their normalised values, blocks of audio.
#include "engine/processor/VodeZeroAudioProcessor.h"

#include <functional>
#include <vector>

namespace harness
{
    inline void setPlain (juce::AudioProcessor& processor, const char* id, float plain)
    {
        auto& p = *dynamic_cast<VodeZeroAudioProcessor&> (processor).valueTreeState.getParameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }

    inline void useChannels (juce::AudioProcessor& processor, int channels)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);
    }

    // A signal with loud and quiet passages, the same for every call.
    inline juce::AudioBuffer<float> testSignal (int channels, int length, double sampleRate = 48000.0)
    {
        juce::AudioBuffer<float> buffer (channels, length);
        juce::Random random (1234);
        for (int i = 0; i < length; ++i)
        {
            const auto t = (double) i / sampleRate;
            const auto envelope = (i / 4800) % 2 == 0 ? 0.9 : 0.05;
            const auto tone = std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t);
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, (float) (envelope * tone * (c == 0 ? 1.0 : 0.7)) + 0.01f * (random.nextFloat() - 0.5f));
        }
        return buffer;
    }

    // Processes the whole signal in host blocks of the given size and returns
    // the output.
    inline juce::AudioBuffer<float> render (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize)
    {
        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            const auto len = juce::jmin (blockSize, output.getNumSamples() - start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, len);
            processor.processBlock (block, midi);
        }
        return output;
    }
}
