/*
 * Turns id and text pairs into parameter values of a hosted plug-in, and prints its current state
 * and accepted values. Resolving and applying are separate steps: resolveSettings checks a whole
 * list and throws UserError at the first bad entry, and only its finished result goes to
 * applySettings, so a bad entry leaves the plug-in untouched. String ids are matched to hosted
 * parameters through a hash written as decimal text. Ranges, choices and units come from the texts
 * the plug-in itself displays, so no table of limits is kept here.
 */
#include "ParameterSettings.h"
#include "Failure.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace render
{
    // Hashes code point by code point as 31 * hash + character, then clears the top bit so the
    // result fits in 31 bits. "mix" (109, 105, 120) gives 109, then 3484, then 108124. Long ids
    // wrap around, which is well defined for unsigned arithmetic.
    juce::uint32 vst3ParameterIdFor (const juce::String& parameterId)
    {
        juce::uint32 hash = 0;
        for (auto p = parameterId.getCharPointer(); ! p.isEmpty();)
            hash = 31u * hash + (juce::uint32) p.getAndAdvance();
        return hash & 0x7fffffffu;
    }

    // Built once on first use, so the returned reference stays valid. A parameter whose hash
    // matches none of these ids is left out of the listings.
    const juce::StringArray& parameterIds()
    {
        static const juce::StringArray ids { "input", "output", "attack", "release", "ratio", "mix", "trim", "active" };
        return ids;
    }

    namespace
    {
        juce::String vst3IdOf (const juce::AudioProcessorParameter& parameter)
        {
            // The hosted ID is available only through this subclass; other parameters give an
            // empty string, which never equals a hash written in digits.
            if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
                return hosted->getParameterID();
            return {};
        }

        // The known string ID behind a hosted parameter, or empty.
        juce::String knownIdOf (const juce::AudioProcessorParameter& parameter)
        {
            const auto vst3Id = vst3IdOf (parameter);
            // The hash cannot be reversed, so each known id is hashed and compared until one fits.
            for (auto& id : parameterIds())
                if (vst3Id == juce::String (vst3ParameterIdFor (id)))
                    return id;
            return {};
        }

        juce::StringArray availableIds (juce::AudioPluginInstance& instance)
        {
            juce::StringArray ids;
            for (auto* parameter : instance.getParameters())
                if (auto id = knownIdOf (*parameter); id.isNotEmpty())
                    ids.add (id);
            return ids;
        }

        // Two passes over the parameters, so an ID match anywhere wins over a display name match.
        // IDs are case-sensitive because they go through the hash; names ignore case. Returns
        // nullptr when neither fits.
        juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id)
        {
            const auto wanted = juce::String (vst3ParameterIdFor (id));
            for (auto* parameter : instance.getParameters())
                if (vst3IdOf (*parameter) == wanted)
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
            // At least 2 steps keeps the division by steps - 1 in discreteTexts valid; at most 256
            // keeps the enumeration and the error text short. Anything outside that is handled as
            // a continuous number.
            return parameter.isDiscrete() && steps >= 2 && steps <= 256;
        }

        // Every text a discrete parameter can show, in step order.
        juce::StringArray discreteTexts (const juce::AudioProcessorParameter& parameter)
        {
            juce::StringArray texts;
            const auto steps = parameter.getNumSteps();
            // Steps are spread evenly over 0 to 1: three steps are asked for at 0, 0.5 and 1.
            // Repeated texts are dropped, so an index into the result is not necessarily a step
            // number.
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

        // "50 ms" gives 50 and "ms", and "4:1" gives 4 and ":1". Text with no leading number gives
        // nullopt, and so does "-inf", which strtod reads but isfinite rejects.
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

        // The match ignores case, but the plug-in's own spelling is what gets parsed. The value
        // comes from that text and not from the index, since duplicates may have been dropped. A
        // failed round trip ends in the same error as an unmatched text.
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

            // When an end of the range shows no finite number, such as "-inf dB", the range and
            // unit checks are skipped and the plug-in's parser decides alone.
            if (low.has_value() && high.has_value())
            {
                // Sorted because the text at 0 may hold the larger number.
                const auto lowest = std::min (low->number, high->number);
                const auto highest = std::max (low->number, high->number);
                // Tolerance for rounding at the ends: a range of -24 to 24 spans 48 and allows
                // 0.000048 beyond each end. Spans below 1 still get 0.000001.
                const auto slack = 1.0e-6 * std::max (1.0, highest - lowest);
                if (given->number < lowest - slack || given->number > highest + slack)
                    throw UserError (id + "=" + text + " is out of range; " + id + " takes " + allowedText (parameter));

                // A bare number is accepted without a unit; a given unit must match the one shown
                // at the low end, ignoring case.
                const auto unit = low->unit;
                if (given->unit.isNotEmpty() && ! given->unit.equalsIgnoreCase (unit))
                    throw UserError (id + "=" + text + ": " + id + " is set in "
                                     + (unit.isNotEmpty() ? "'" + unit + "'" : "plain numbers")
                                     + ", e.g. " + parameter.getText (parameter.getDefaultValue(), 128));
            }
            return parameter.getValueForText (text);
        }
    }

    // Results keep the order of the settings, repeats included. Each holds a raw pointer into the
    // instance, so the instance must outlive the list.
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

            // The known id replaces whatever the user typed, so a setting given by display name is
            // reported under its id.
            const auto name = knownIdOf (*parameter);
            const auto value = isDiscrete (*parameter) ? parseDiscrete (*parameter, name, text)
                                                       : parseContinuous (*parameter, name, text);
            changes.push_back ({ name, parameter, value });
        }
        return changes;
    }

    // Applied in list order, so the last of several changes to one parameter wins. Values are
    // already normalised to 0 to 1.
    void applySettings (const std::vector<ParameterChange>& changes)
    {
        for (const auto& change : changes)
            change.parameter->setValueNotifyingHost (change.normalisedValue);
    }

    juce::String describeCurrentValues (juce::AudioPluginInstance& instance, const juce::String& separator)
    {
        juce::StringArray parts;
        for (auto* parameter : instance.getParameters())
            if (auto id = knownIdOf (*parameter); id.isNotEmpty())
                parts.add (id + "=" + parameter->getCurrentValueAsText());
        return parts.joinIntoString (separator);
    }

    // Columns are padded but never cut: a text longer than its column pushes the rest of the row
    // to the right.
    juce::String listParameters (juce::AudioPluginInstance& instance)
    {
        juce::String table;
        table << juce::String ("ID").paddedRight (' ', 9) << juce::String ("name").paddedRight (' ', 11)
              << juce::String ("value").paddedRight (' ', 10) << "accepts\n";
        for (auto* parameter : instance.getParameters())
        {
            const auto id = knownIdOf (*parameter);
            if (id.isEmpty())
                continue;
            table << id.paddedRight (' ', 9) << parameter->getName (128).paddedRight (' ', 11)
                  << parameter->getCurrentValueAsText().paddedRight (' ', 10) << allowedText (*parameter) << "\n";
        }
        return table;
    }
}
