#include "engine/processor/VodeZeroAudioProcessor.h"
#include "editor/VodeZeroAudioProcessorEditor.h"
#include "engine/processor/ProductName.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace
{
    // A decimal number and nothing else around it, as our own saves write.
    bool isPlainNumber (const juce::String& text)
    {
        const auto utf8 = text.toStdString();
        double value = 0.0;
        const auto [end, error] = std::from_chars (utf8.data(), utf8.data() + utf8.size(), value);
        return error == std::errc() && end == utf8.data() + utf8.size();
    }

    // A damaged document can name an attribute twice ('value="2 /><PARAM
    // id=0release" value="1100"', where a quote was lost). The tree read from
    // it keeps both: the parameter takes the first, but a save writes the
    // last, and the project reopens with another setting. Only the first of
    // each name is kept, the one the restore uses.
    void keepTheFirstOfEachProperty (juce::ValueTree node)
    {
        juce::NamedValueSet first;
        for (int i = 0; i < node.getNumProperties(); ++i)
            if (const auto name = node.getPropertyName (i); ! first.contains (name))
                first.set (name, node.getProperty (name));

        if (first.size() != node.getNumProperties())
        {
            node.removeAllProperties (nullptr);
            for (const auto& property : first)
                node.setProperty (property.name, property.value, nullptr);
        }

        for (auto child : node)
            keepTheFirstOfEachProperty (child);
    }

    const juce::Identifier stateType { "VODEZERO" };
    const juce::Identifier meterModeProperty { "meterMode" };
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };
}

VodeZeroAudioProcessor::VodeZeroAudioProcessor (halfband::Designer designFilters)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, stateType, createParameterLayout()),
      signalPath (designFilters)
{
}

VodeZeroAudioProcessor::~VodeZeroAudioProcessor() = default;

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

void VodeZeroAudioProcessor::setMeterMode (MeterMode mode) noexcept
{
    // The sentinel is not a mode anyone can set: a project that stored its
    // integer gets the next one.
    const auto stored = static_cast<int> (mode);
    meterMode.store (stored == noMeterMode ? noMeterMode + 1 : stored);
}

std::optional<MeterMode> VodeZeroAudioProcessor::getMeterMode() const noexcept
{
    const auto stored = meterMode.load();
    return stored == noMeterMode ? std::nullopt : std::optional<MeterMode> (static_cast<MeterMode> (stored));
}

void VodeZeroAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState takes the state's lock and refreshes every parameter's node
    // before copying, so the saved values are the current ones. The meter
    // mode joins the copy, as the root's only property.
    auto state = valueTreeState.copyState();

    if (const auto mode = getMeterMode())
        state.setProperty (meterModeProperty, static_cast<int> (*mode), nullptr);

    if (auto xml = state.createXml())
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

    auto tree = restorableTree (*xml);

    if (tree.hasProperty (meterModeProperty))
        setMeterMode (static_cast<MeterMode> ((int) tree.getProperty (meterModeProperty)));
    else
        meterMode.store (noMeterMode);

    tree.removeProperty (meterModeProperty, nullptr);
    valueTreeState.replaceState (tree);
}

juce::ValueTree VodeZeroAudioProcessor::restorableTree (const juce::XmlElement& xml) const
{
    auto tree = juce::ValueTree::fromXml (xml);

    // The root is accepted in any letter case but always saved in ours, so a
    // state in another spelling does not carry it on into every later save.
    auto root = juce::ValueTree (valueTreeState.state.getType());
    root.copyPropertiesAndChildrenFrom (tree, nullptr);
    keepTheFirstOfEachProperty (root);

    // A text that is not just a number ("12 dB", "", a digit, a stray byte
    // and a digit) is read as the number it starts with, but the tree keeps
    // the text, and the next save writes it back. Once the writer has dropped
    // the byte it cannot encode, "0<stray>0" (loaded as 0, a switch off) is
    // saved as "010", which reopens the project with the switch on. Such a
    // text is replaced by the number the parameter took, so a save says what
    // the plug-in holds. Plain numbers keep their text: a well-formed state
    // saves again byte for byte.
    //
    // A stored value that is not a finite number ("nan", "inf", "1e400")
    // would reach the host as a NaN or infinite parameter, be shown and be
    // saved again. Such a value restores as the parameter's default: the
    // project asked for something we cannot know, and the default is the one
    // answer that does not depend on what was loaded before. Finite numbers
    // out of range clamp, as always; those beyond what a float holds are
    // first brought to the float range, so they cannot turn infinite on the
    // way into the parameter.
    for (auto child : root)
    {
        // The framework takes a restored child as a parameter's node by its
        // id alone, whatever its type, so every such child is looked at.
        if (! child.hasProperty (valueProperty))
            continue;

        auto* parameter = valueTreeState.getParameter (child.getProperty (idProperty).toString());
        if (parameter == nullptr)
            continue;

        const auto text = child.getProperty (valueProperty).toString();
        const auto stored = text.getDoubleValue();
        constexpr auto floatMax = (double) std::numeric_limits<float>::max();

        if (! std::isfinite (stored))
            child.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
        else if (std::abs (stored) > floatMax)
            child.setProperty (valueProperty, std::copysign (floatMax, stored), nullptr);
        else if (! isPlainNumber (text))
            child.setProperty (valueProperty, stored, nullptr);
    }

    return root;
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
