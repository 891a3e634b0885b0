#include "PluginSetup.h"
#include "ParameterSettings.h"
#include "Presets.h"
#include "Render.h"

namespace render
{
    PluginSetup::PluginSetup (const Options& options)
        : bundleFile (options.bundle),
          block (options.blockSize),
          presetFile (options.preset),
          settings (options.settings)
    {
        if (presetFile != juce::File())
            preset = readPresetFile (presetFile);
    }

    std::unique_ptr<juce::AudioPluginInstance> PluginSetup::instantiate (double sampleRate) const
    {
        auto instance = loadPlugin (bundleFile, sampleRate, block);
        if (preset.has_value())
            applyPreset (*instance, *preset, presetFile);
        applySettings (resolveSettings (*instance, settings));
        return instance;
    }
}
