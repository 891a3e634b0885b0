#include "Presets.h"
#include "Failure.h"

#include <functional>

namespace render
{
    namespace
    {
        // Runs fn with the instance's VST3 side, or throws when it has none.
        void withVst3Client (juce::AudioPluginInstance& instance,
                             const std::function<void (const juce::ExtensionsVisitor::VST3Client&)>& fn)
        {
            struct Visitor : juce::ExtensionsVisitor
            {
                explicit Visitor (const std::function<void (const VST3Client&)>& f) : fn (f) {}
                void visitVST3Client (const VST3Client& client) override
                {
                    found = true;
                    fn (client);
                }
                const std::function<void (const VST3Client&)>& fn;
                bool found = false;
            } visitor (fn);

            instance.getExtensions (visitor);
            if (! visitor.found)
                throw UserError ("presets (.vstpreset) are VST3's own files, and the hosted plug-in is "
                                 + instance.getPluginDescription().pluginFormatName
                                 + "; host the VST3 (leave out --plugin, or give a .vst3 bundle) to use presets");
        }

        // The hosted parameters keep their own copy of each value; a preset
        // reaches the plug-in's component and controller underneath them. A
        // state round trip through the host makes them read the controller
        // again, so what is shown and what is sent on matches the preset.
        void resyncHostedParameters (juce::AudioPluginInstance& instance)
        {
            juce::MemoryBlock state;
            instance.getStateInformation (state);
            instance.setStateInformation (state.getData(), (int) state.getSize());
        }
    }

    juce::MemoryBlock readPresetFile (const juce::File& file)
    {
        juce::MemoryBlock data;
        if (! file.existsAsFile())
            throw UserError ("preset not found: " + file.getFullPathName());
        if (! file.loadFileAsData (data) || data.isEmpty())
            throw UserError ("cannot read the preset " + file.getFullPathName());
        return data;
    }

    void applyPreset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& preset, const juce::File& source)
    {
        bool applied = false;
        withVst3Client (instance, [&] (const juce::ExtensionsVisitor::VST3Client& client) {
            applied = client.setPreset (preset);
        });
        if (! applied)
            throw UserError (source.getFullPathName() + " is not a VST3 preset of " + instance.getName()
                             + " (a .vstpreset saved from this plug-in is needed)");
        resyncHostedParameters (instance);
    }

    juce::MemoryBlock makePreset (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock preset;
        withVst3Client (instance, [&] (const juce::ExtensionsVisitor::VST3Client& client) {
            preset = client.getPreset();
        });
        if (preset.isEmpty())
            throw std::runtime_error ("the plug-in gave no state for the preset");
        return preset;
    }
}
