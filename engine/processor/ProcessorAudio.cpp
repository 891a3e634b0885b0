// The processor's side of the audio: the parameters' values handed to the
// signal path once per block, the host's buffer handed over as a block, and
// the two meter values published after it.
#include "engine/processor/VodeZeroAudioProcessor.h"

#include <cmath>
#include <utility>

float VodeZeroAudioProcessor::ParameterReading::read() const noexcept
{
    const auto v = value->load();
    return std::isfinite (v) ? v : fallback;
}

VodeZeroAudioProcessor::ParameterValues::ParameterValues (juce::AudioProcessorValueTreeState& state)
{
    for (const auto& parameter : ParameterTable::all)
    {
        auto& reading = readings[static_cast<size_t> (parameter.index)];
        reading.value = state.getRawParameterValue (parameter.id);
        // Read while the processor is being built, when every parameter still
        // holds its default exactly.
        reading.fallback = reading.value->load();
    }
}

namespace
{
    // Every parameter's reading written out one after the other rather than
    // looped over: this runs at the start of every block, and the compiler
    // keeps a loop over the table as a loop.
    template <typename Readings, size_t... i>
    SignalPathSettings readEvery (const Readings& readings, std::index_sequence<i...>) noexcept
    {
        return { { readings[i].read()... } };
    }
}

SignalPathSettings VodeZeroAudioProcessor::ParameterValues::read() const noexcept
{
    return readEvery (readings, std::make_index_sequence<ParameterTable::count>());
}

void VodeZeroAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto channels = juce::jmax (getTotalNumOutputChannels(), 1);
    signalPath.prepare ({ sampleRate, static_cast<juce::uint32> (juce::jmax (samplesPerBlock, 1)), static_cast<juce::uint32> (channels) });
    setLatencySamples (signalPath.getLatencySamples());
}

void VodeZeroAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    runBlock (buffer, false);
}

void VodeZeroAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The host's bypass hears the input exactly as late as the processed
    // signal, so switching bypass never shifts the track against others. The
    // compressor keeps running on the input meanwhile: leaving bypass then
    // finds its filters, delay and gain where they would be had it never
    // stopped, and nothing from before the bypass is heard.
    juce::ScopedNoDenormals noDenormals;
    runBlock (buffer, true);
}

void VodeZeroAudioProcessor::runBlock (juce::AudioBuffer<float>& buffer, bool bypassed)
{
    // Outputs with no input are silent.
    const auto numSamples = buffer.getNumSamples();
    const auto numOutputs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    for (auto c = getTotalNumInputChannels(); c < numOutputs; ++c)
        buffer.clear (c, 0, numSamples);

    // Nothing prepared yet, no channels or no samples: audio and meters are
    // left alone.
    if (numOutputs == 0 || numSamples == 0 || ! signalPath.isPrepared())
        return;

    signalPath.setSettings (parameterValues.read());
    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), static_cast<size_t> (numOutputs),
                                        static_cast<size_t> (numSamples));
    juce::dsp::ProcessContextReplacing<float> context (block);
    context.isBypassed = bypassed;
    signalPath.process (context);

    publishMeters (buffer, juce::jmin (numOutputs, signalPath.getNumChannels()), numSamples);
}

void VodeZeroAudioProcessor::publishMeters (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    // A reader's exchange that lands between a load and its store may be
    // undone, so it sees the older maximum once more; the meter tolerates
    // that, and the audio thread never waits.
    const auto peakReduction = signalPath.takePeakGainReductionDb();
    gainReductionMeter.store (juce::jmax (peakReduction, gainReductionMeter.load()));

    float meanSquare = 0.0f;
    for (int c = 0; c < numChannels; ++c)
    {
        const auto rms = buffer.getRMSLevel (c, 0, numSamples);
        meanSquare = juce::jmax (meanSquare, rms * rms);
    }
    outputLevelMeter.store (juce::jmax (meanSquare, outputLevelMeter.load()));
}
