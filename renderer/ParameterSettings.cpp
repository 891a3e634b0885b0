#include "ParameterSettings.h"
#include "Failure.h"

#include "engine/processor/ParameterTable.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace render
{
    const juce::StringArray& parameterIds()
    {
        static const juce::StringArray ids = [] {
            juce::StringArray table;
            for (const auto& parameter : ParameterTable::all)
                table.add (parameter.id);
            return table;
        }();
        return ids;
    }

    namespace
    {
        juce::String hostedIdOf (const juce::AudioProcessorParameter& parameter)
        {
            if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
                return hosted->getParameterID();
            return {};
        }

        // How each format names a parameter to its host: a VST3 by the hash
        // of the string ID, an LV2 by the plug-in's URI, a colon and the ID.
        bool namesParameter (const juce::String& hostedId, const juce::String& id)
        {
            return hostedId == juce::String (ParameterTable::vst3IdOf (id.toRawUTF8())) || hostedId.endsWith (":" + id);
        }

        // The known string ID behind a hosted parameter, or empty.
        juce::String knownIdOf (const juce::AudioProcessorParameter& parameter)
        {
            const auto hostedId = hostedIdOf (parameter);
            for (auto& id : parameterIds())
                if (namesParameter (hostedId, id))
                    return id;
            return {};
        }

        // The plug-in's parameters in its own order, whatever order the
        // format's host lists them in.
        std::vector<std::pair<juce::String, juce::AudioProcessorParameter*>> orderedParameters (juce::AudioPluginInstance& instance)
        {
            std::vector<std::pair<juce::String, juce::AudioProcessorParameter*>> ordered;
            for (const auto& id : parameterIds())
                for (auto* parameter : instance.getParameters())
                    if (knownIdOf (*parameter) == id)
                        ordered.emplace_back (id, parameter);
            return ordered;
        }

        juce::StringArray availableIds (juce::AudioPluginInstance& instance)
        {
            juce::StringArray ids;
            for (const auto& entry : orderedParameters (instance))
                ids.add (entry.first);
            return ids;
        }

        juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id)
        {
            for (auto* parameter : instance.getParameters())
                if (knownIdOf (*parameter) == id)
                    return parameter;

            // The display name ("Auto Trim") is accepted too, as hosts show it.
            for (auto* parameter : instance.getParameters())
                if (knownIdOf (*parameter).isNotEmpty() && parameter->getName (128).equalsIgnoreCase (id))
                    return parameter;
            return nullptr;
        }

        bool isDiscrete (const juce::AudioProcessorParameter& parameter)
        {
            const auto steps = parameter.getNumSteps();
            return parameter.isDiscrete() && steps >= 2 && steps <= 256;
        }

        // Every text a discrete parameter can show, in step order.
        juce::StringArray discreteTexts (const juce::AudioProcessorParameter& parameter)
        {
            juce::StringArray texts;
            const auto steps = parameter.getNumSteps();
            for (int i = 0; i < steps; ++i)
                texts.addIfNotAlreadyThere (parameter.getText ((float) i / (float) (steps - 1), 128));
            return texts;
        }

        // The number a value text starts with, and what follows it.
        struct NumberAndUnit
        {
            double number;
            juce::String unit;
        };

        std::optional<NumberAndUnit> splitNumber (const juce::String& text)
        {
            const auto utf8 = text.trim().toStdString();
            char* end = nullptr;
            const auto number = std::strtod (utf8.c_str(), &end);
            if (end == utf8.c_str() || ! std::isfinite (number))
                return std::nullopt;
            return NumberAndUnit { number, juce::String::fromUTF8 (end).trim() };
        }

        juce::String rangeText (const juce::AudioProcessorParameter& parameter)
        {
            return parameter.getText (0.0f, 128) + " .. " + parameter.getText (1.0f, 128);
        }

        juce::String allowedText (const juce::AudioProcessorParameter& parameter)
        {
            if (isDiscrete (parameter))
                return "one of " + discreteTexts (parameter).joinIntoString (", ");
            return "a number from " + rangeText (parameter);
        }

        float parseDiscrete (const juce::AudioProcessorParameter& parameter, const juce::String& id, const juce::String& text)
        {
            const auto texts = discreteTexts (parameter);
            const auto index = texts.indexOf (text, true);
            if (index >= 0)
            {
                // The plug-in's parser has the last word; the round trip
                // through its own display text proves it understood.
                const auto value = parameter.getValueForText (texts[index]);
                if (parameter.getText (value, 128) == texts[index])
                    return value;
            }
            throw UserError ("'" + text + "' is not a value of " + id + "; it takes " + allowedText (parameter));
        }

        float parseContinuous (const juce::AudioProcessorParameter& parameter, const juce::String& id, const juce::String& text)
        {
            // The plug-in reads the number a text starts with in the units it
            // shows, so its two extreme texts give the accepted range, and their
            // unit is the only unit worth accepting.
            const auto low = splitNumber (parameter.getText (0.0f, 128));
            const auto high = splitNumber (parameter.getText (1.0f, 128));
            const auto given = splitNumber (text);

            if (! given.has_value())
                throw UserError ("'" + text + "' is not a value of " + id + "; it takes " + allowedText (parameter));

            if (low.has_value() && high.has_value())
            {
                const auto lowest = std::min (low->number, high->number);
                const auto highest = std::max (low->number, high->number);
                const auto slack = 1.0e-6 * std::max (1.0, highest - lowest);
                if (given->number < lowest - slack || given->number > highest + slack)
                    throw UserError (id + "=" + text + " is out of range; " + id + " takes " + allowedText (parameter));

                const auto unit = low->unit;
                if (given->unit.isNotEmpty() && ! given->unit.equalsIgnoreCase (unit))
                    throw UserError (id + "=" + text + ": " + id + " is set in "
                                     + (unit.isNotEmpty() ? "'" + unit + "'" : "plain numbers")
                                     + ", e.g. " + parameter.getText (parameter.getDefaultValue(), 128));
            }
            return parameter.getValueForText (text);
        }
    }

    std::vector<ParameterChange> resolveSettings (juce::AudioPluginInstance& instance,
                                                  const std::vector<std::pair<juce::String, juce::String>>& settings)
    {
        std::vector<ParameterChange> changes;
        for (const auto& [id, text] : settings)
        {
            auto* parameter = findParameter (instance, id);
            if (parameter == nullptr)
                throw UserError ("unknown parameter '" + id + "'; the parameters are "
                                 + availableIds (instance).joinIntoString (", "));

            const auto name = knownIdOf (*parameter);
            const auto value = isDiscrete (*parameter) ? parseDiscrete (*parameter, name, text)
                                                       : parseContinuous (*parameter, name, text);
            changes.push_back ({ name, parameter, value });
        }
        return changes;
    }

    void applySettings (const std::vector<ParameterChange>& changes)
    {
        for (const auto& change : changes)
            change.parameter->setValueNotifyingHost (change.normalisedValue);
    }

    std::vector<std::pair<juce::String, juce::String>> currentValues (juce::AudioPluginInstance& instance)
    {
        std::vector<std::pair<juce::String, juce::String>> values;
        for (const auto& [id, parameter] : orderedParameters (instance))
            values.emplace_back (id, parameter->getCurrentValueAsText());
        return values;
    }

    juce::String describeCurrentValues (juce::AudioPluginInstance& instance, const juce::String& separator)
    {
        juce::StringArray parts;
        for (const auto& [id, text] : currentValues (instance))
            parts.add (id + "=" + text);
        return parts.joinIntoString (separator);
    }

    juce::String listParameters (juce::AudioPluginInstance& instance)
    {
        juce::String table;
        table << juce::String ("ID").paddedRight (' ', 9) << juce::String ("name").paddedRight (' ', 11)
              << juce::String ("value").paddedRight (' ', 10) << "accepts\n";
        for (const auto& [id, parameter] : orderedParameters (instance))
        {
            table << id.paddedRight (' ', 9) << parameter->getName (128).paddedRight (' ', 11)
                  << parameter->getCurrentValueAsText().paddedRight (' ', 10) << allowedText (*parameter) << "\n";
        }
        return table;
    }

    juce::var listParametersAsJson (juce::AudioPluginInstance& instance)
    {
        juce::Array<juce::var> list;
        for (const auto& [id, parameter] : orderedParameters (instance))
        {
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("id", id);
            entry->setProperty ("name", parameter->getName (128));
            entry->setProperty ("value", parameter->getCurrentValueAsText());
            entry->setProperty ("default", parameter->getText (parameter->getDefaultValue(), 128));
            if (isDiscrete (*parameter))
            {
                juce::Array<juce::var> choices;
                for (const auto& text : discreteTexts (*parameter))
                    choices.add (text);
                entry->setProperty ("choices", choices);
            }
            else
            {
                entry->setProperty ("minimum", parameter->getText (0.0f, 128));
                entry->setProperty ("maximum", parameter->getText (1.0f, 128));
            }
            entry->setProperty ("accepts", allowedText (*parameter));
            list.add (juce::var (entry));
        }
        return list;
    }
}
