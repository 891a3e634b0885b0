#pragma once

#include "engine/processor/MeterMode.h"
#include "engine/processor/Parameters.h"
#include "engine/processor/SignalPath.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <limits>
#include <optional>

// The object a host instantiates, one per plug-in instance: parameters and
// saved state, the editor, and the two meter values the editor reads. The
// audio itself runs through the SignalPath it owns, which it hands the
// parameters' values once per block.
class VodeZeroAudioProcessor : public juce::AudioProcessor
{
public:
    // designFilters makes the 2x stage's filters at every prepare: the
    // framework's design, or in tests another, to show what the plug-in does
    // when a framework's design no longer fits the stage (SignalPath).
    explicit VodeZeroAudioProcessor (halfband::Designer designFilters = halfband::designFrameworkFilters);
    ~VodeZeroAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState valueTreeState;

    // Published by the audio thread after every processed block, each the
    // maximum since a reader last took it with an exchange against 0:
    // gain reduction in positive dB, and the output's largest per-channel
    // mean square.
    std::atomic<float> gainReductionMeter { 0.0f };
    std::atomic<float> outputLevelMeter { 0.0f };

    // The editor's meter mode, saved with the project as the state's root
    // property "meterMode". It lives here rather than in the parameter tree
    // because the editor sets it on the message thread while a host thread
    // may be copying that tree to save it. Empty until an editor has set it
    // or a restored state carried it.
    void setMeterMode (MeterMode mode) noexcept;
    std::optional<MeterMode> getMeterMode() const noexcept;

private:
    // One parameter's atomic plain value, looked up once at construction so
    // the audio thread never searches by ID (a lookup builds a string, which
    // allocates). A value that reads as NaN or infinite (a hostile automation
    // value) reads as the parameter's default instead, so one bad value can
    // never poison the compressor's running state.
    struct ParameterReading
    {
        float read() const noexcept;

        const std::atomic<float>* value = nullptr;
        float fallback = 0.0f;
    };

    // Every parameter's reading, in the table's order.
    struct ParameterValues
    {
        explicit ParameterValues (juce::AudioProcessorValueTreeState&);
        SignalPathSettings read() const noexcept;

        std::array<ParameterReading, ParameterTable::count> readings;
    };

    // One block, processed or bypassed: the signal path runs either way, and
    // the host hears the side it asked for.
    void runBlock (juce::AudioBuffer<float>&, bool bypassed);
    void publishMeters (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);

    // A restored tree made safe to hand to the parameters: see the .cpp.
    juce::ValueTree restorableTree (const juce::XmlElement&) const;

    // The stored integer, or this for none: no mode anyone can set.
    static constexpr int noMeterMode = std::numeric_limits<int>::min();
    std::atomic<int> meterMode { noMeterMode };

    ParameterValues parameterValues { valueTreeState };
    SignalPath signalPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VodeZeroAudioProcessor)
};
