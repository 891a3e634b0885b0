#include "FactoryPresetList.h"

#include "resources/presets/FactoryPresets.h"

#include <iterator>

namespace render
{
    namespace
    {
        const FactoryPresets::Preset& presetRow (int row)
        {
            jassert (row >= 0 && row < (int) std::size (FactoryPresets::all));
            return FactoryPresets::all[row];
        }

        juce::String utf8Text (const char* utf8)
        {
            return juce::String::fromUTF8 (utf8);
        }
    }

    int factoryPresetIndex (const juce::String& name)
    {
        for (int row = 0; row < (int) std::size (FactoryPresets::all); ++row)
            if (name.trim().equalsIgnoreCase (utf8Text (FactoryPresets::all[row].name)))
                return row;
        return -1;
    }

    juce::String factoryPresetName (int row)
    {
        return utf8Text (presetRow (row).name);
    }

    std::vector<std::pair<juce::String, juce::String>> factoryPresetSettings (int row)
    {
        std::vector<std::pair<juce::String, juce::String>> settings;
        for (const auto& parameter : ParameterTable::all)
            settings.emplace_back (parameter.id, utf8Text (presetRow (row).valueOf (parameter)));
        return settings;
    }

    juce::String listFactoryPresets()
    {
        juce::String list;
        for (int row = 0; row < (int) std::size (FactoryPresets::all); ++row)
        {
            juce::StringArray values;
            for (const auto& [id, value] : factoryPresetSettings (row))
                values.add (id + "=" + value);
            list << factoryPresetName (row) << "\n    " << utf8Text (presetRow (row).description) << "\n    "
                 << values.joinIntoString ("  ") << "\n";
        }
        return list;
    }

    juce::var listFactoryPresetsAsJson()
    {
        juce::Array<juce::var> list;
        for (int row = 0; row < (int) std::size (FactoryPresets::all); ++row)
        {
            auto* settings = new juce::DynamicObject();
            for (const auto& [id, value] : factoryPresetSettings (row))
                settings->setProperty (id, value);
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("name", factoryPresetName (row));
            entry->setProperty ("description", utf8Text (presetRow (row).description));
            entry->setProperty ("settings", juce::var (settings));
            list.add (juce::var (entry));
        }
        return list;
    }
}
