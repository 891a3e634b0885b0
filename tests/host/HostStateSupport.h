#pragma once

// The plug-in's VST3 component state as a host stores it, taken out of and
// put back into the state JUCE's VST3 hosting saves (an XML document with the
// component's and the controller's bytes in base64), so tests can look at and
// damage exactly the bytes a DAW keeps in its project.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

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
