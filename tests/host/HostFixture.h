#pragma once

// Loads the built plug-in through JUCE's hosting, the way a DAW does: the
// VST3 module by default, or the LV2 bundle. Nothing here links the plug-in's
// own code (the parameter table is plain data).
#include <juce_audio_processors/juce_audio_processors.h>
#include "engine/processor/ParameterTable.h"
#include "support/TestPaths.h"

#include "PluginBundles.h"

#include <memory>

namespace host
{
    using Format = hosting::BundleKind;

    inline juce::File bundle (Format format = Format::vst3)
    {
        if (format == Format::lv2)
        {
            // Any value that is set wins, without a check here that the path exists.
            if (auto* override = std::getenv ("ZEVO_LV2_BUNDLE"))
                return juce::File (override);
            return juce::File (testpaths::lv2Bundle);
        }
        if (auto* override = std::getenv ("ZEVO_VST3_BUNDLE"))
            return juce::File (override);
        return juce::File (testpaths::vst3Bundle);
    }

    inline juce::OwnedArray<juce::PluginDescription> scan (Format format = Format::vst3)
    {
        return hosting::scanBundle (bundle (format));
    }

    inline std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512,
                                                            Format format = Format::vst3)
    {
        // The message stays local, so callers must test the returned pointer for null.
        juce::String error;
        return hosting::loadBundle (bundle (format), sampleRate, blockSize, error);
    }

    // A parameter of the hosted plug-in, in either format, by the name it
    // shows the host; the host's bypass is never it.
    inline juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : instance.getParameters())
            if (p != instance.getBypassParameter() && p->getName (100) == name)
                return p;
        return nullptr;
    }

    // A parameter of the hosted VST3, found as a VST3 host knows it: by the
    // identifier the framework makes of its ID.
    inline juce::AudioProcessorParameter* vst3Parameter (juce::AudioPluginInstance& instance,
                                                         const ParameterTable::Parameter& parameter)
    {
        const auto vst3Id = juce::String (ParameterTable::vst3IdOf (parameter));
        for (auto* p : instance.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID() == vst3Id)
                    return p;
        return nullptr;
    }
}
