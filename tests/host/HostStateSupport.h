#pragma once

// The plug-in's VST3 component state as a host stores it, taken out of and
// put back into the state JUCE's VST3 hosting saves (an XML document with the
// component's and the controller's bytes in base64), so tests can look at and
// damage exactly the bytes a DAW keeps in its project.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <vector>

namespace hoststate
{
    inline juce::MemoryBlock componentState (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);

        juce::MemoryBlock component;
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* element = xml->getChildByName ("IComponent"))
                component.fromBase64Encoding (element->getAllSubText());
        return component;
    }

    inline void setComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& component)
    {
        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());

        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (xml, hostState);
        instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
    }

    // The plug-in's own block followed by the trailer the framework's VST3
    // layer appends to it (a zero int64, its private tree with the bypass
    // flag, the tree's size and an identifier), as the 1.0.0 module wrote it.
    inline juce::MemoryBlock withWrapperTrailer (const juce::MemoryBlock& pluginBlock, bool bypassed)
    {
        juce::MemoryOutputStream out;
        out.write (pluginBlock.getData(), pluginBlock.getSize());

        juce::MemoryOutputStream privateData;
        juce::ValueTree tree ("JUCEPrivateData");
        tree.setProperty ("Bypass", bypassed, nullptr);
        tree.writeToStream (privateData);

        out.writeInt64 (0);
        out.write (privateData.getData(), privateData.getDataSize());
        out.writeInt64 ((juce::int64) privateData.getDataSize());
        out << "JUCEPrivateData";
        return out.getMemoryBlock();
    }

    inline std::vector<float> parameterValues (juce::AudioPluginInstance& instance)
    {
        std::vector<float> values;
        for (auto* parameter : instance.getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    // The first parameter whose normalised value is not the one in values
    // (within a float step of its plain value), as "name: held -> now", or
    // empty when every one matches.
    inline juce::String differingParameter (juce::AudioPluginInstance& instance, const std::vector<float>& values)
    {
        const auto parameters = instance.getParameters();
        for (int i = 0; i < parameters.size() && i < (int) values.size(); ++i)
            if (const auto now = parameters[i]->getValue(); std::abs (now - values[(size_t) i]) > 1e-5f)
                return parameters[i]->getName (64) + ": " + juce::String (values[(size_t) i]) + " -> " + juce::String (now);
        return parameters.size() == (int) values.size() ? juce::String() : juce::String ("another number of parameters");
    }

    inline bool allParametersFiniteAndInRange (juce::AudioPluginInstance& instance, juce::String& whyNot)
    {
        for (auto* parameter : instance.getParameters())
        {
            const auto value = parameter->getValue();
            if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
            {
                whyNot = parameter->getName (64) + " = " + juce::String (value);
                return false;
            }
        }
        return true;
    }
}
