#include "engine/VodeZeroAudioProcessor.h"
#include "editor/VodeZeroAudioProcessorEditor.h"

namespace
{
    const juce::String productName { "ZEVO DORO UMBRA" };
    const juce::Identifier stateType { "VODEZERO" };
}

VodeZeroAudioProcessor::VodeZeroAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, stateType, createParameterLayout())
{
}

VodeZeroAudioProcessor::~VodeZeroAudioProcessor() = default;

VodeZeroAudioProcessor::ParameterReading::ParameterReading (juce::AudioProcessorValueTreeState& state, const char* id)
    : value (state.getRawParameterValue (id)),
      // Read while the processor is being built, when every parameter still
      // holds its default exactly.
      fallback (value->load())
{
}

VodeZeroAudioProcessor::ParameterValues::ParameterValues (juce::AudioProcessorValueTreeState& state)
    : input (state, ParameterIds::input),
      output (state, ParameterIds::output),
      attack (state, ParameterIds::attack),
      release (state, ParameterIds::release),
      ratio (state, ParameterIds::ratio),
      mix (state, ParameterIds::mix),
      trim (state, ParameterIds::trim),
      active (state, ParameterIds::active)
{
}

const juce::String VodeZeroAudioProcessor::getName() const { return productName; }

void VodeZeroAudioProcessor::releaseResources() {}

double VodeZeroAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VodeZeroAudioProcessor::acceptsMidi() const { return false; }
bool VodeZeroAudioProcessor::producesMidi() const { return false; }
bool VodeZeroAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* VodeZeroAudioProcessor::createEditor() { return new VodeZeroAudioProcessorEditor (*this); }
bool VodeZeroAudioProcessor::hasEditor() const { return true; }

// A single program that always carries the product's name: some hosts and
// validators reject a program without a name.
int VodeZeroAudioProcessor::getNumPrograms() { return 1; }
int VodeZeroAudioProcessor::getCurrentProgram() { return 0; }
void VodeZeroAudioProcessor::setCurrentProgram (int) {}
const juce::String VodeZeroAudioProcessor::getProgramName (int) { return productName; }
void VodeZeroAudioProcessor::changeProgramName (int, const juce::String&) {}

void VodeZeroAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState takes the state's lock and refreshes every parameter's node
    // before copying, so the saved values are the current ones.
    if (auto xml = valueTreeState.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void VodeZeroAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // getXmlFromBinary rejects short blocks, a wrong magic number and a length
    // of 0 or less, and cuts an overlong length to the bytes present. Anything
    // it cannot use, or a tree of another type, leaves the current state alone.
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (valueTreeState.state.getType()))
        return;

    valueTreeState.replaceState (juce::ValueTree::fromXml (*xml));
}

bool VodeZeroAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    if (input != output)
        return false;

    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VodeZeroAudioProcessor();
}
