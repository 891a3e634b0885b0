#pragma once

// Loads the built VST3 bundle through JUCE's VST3 hosting, the way a DAW
// does: nothing here links the plug-in's own code.
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace host
{
    inline juce::File bundle()
    {
        if (auto* override = std::getenv ("ZEVO_VST3_BUNDLE"))
            return juce::File (override);
        return juce::File (ZEVO_VST3_BUNDLE);
    }

    inline juce::OwnedArray<juce::PluginDescription> scan()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle().getFullPathName());
        return found;
    }

    inline std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
    {
        auto found = scan();
        if (found.isEmpty())
            return {};
        juce::VST3PluginFormat format;
        juce::String error;
        return format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    }

    inline juce::AudioProcessorParameter* parameterWithId (juce::AudioPluginInstance& instance, const juce::String& id)
    {
        for (auto* p : instance.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID() == id)
                    return p;
        return nullptr;
    }
}
