#include "PluginSetup.h"
#include "FactoryPresetList.h"
#include "ParameterSettings.h"
#include "Presets.h"
#include "Render.h"

namespace render
{
    PluginSetup::PluginSetup (const Options& options)
        : bundleFile (options.bundle),
          block (options.blockSize),
          presetFile (options.preset)
    {
        // A factory preset is its values, set before the ones given with
        // --set, which override it as they override a preset file.
        if (options.factoryPreset >= 0)
            settings = factoryPresetSettings (options.factoryPreset);
        settings.insert (settings.end(), options.settings.begin(), options.settings.end());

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
