#include "engine/processor/Parameters.h"

#include <cmath>

namespace
{
    using ParameterTable::Kind;
    using ParameterTable::Parameter;
    using ParameterTable::Text;

    // Rounds to the nearest integer with exact halves going to the even one
    // (the default IEEE rounding mode), so 0.5 shows 0 and 1.5 shows 2.
    int roundHalfToEven (float value)
    {
        return static_cast<int> (std::nearbyint (value));
    }

    // A text without a leading number reads as 0, as juce::String does it.
    float leadingNumber (const juce::String& text)
    {
        return text.getFloatValue();
    }

    juce::String unitOf (const Parameter& parameter)
    {
        return juce::String::fromUTF8 (parameter.unit);
    }

    // Value text "<number> <unit>" with the given decimals; any text that
    // starts with a number parses back.
    juce::AudioParameterFloatAttributes unitAttributes (const juce::String& unit, int decimals)
    {
        return juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction ([unit, decimals] (float value, int) { return juce::String (value, decimals) + " " + unit; })
            .withValueFromStringFunction ([] (const juce::String& text) { return leadingNumber (text); });
    }

    juce::AudioParameterFloatAttributes wholeNumberAttributes (const juce::String& unit)
    {
        const auto suffix = " " + unit;
        return juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction ([suffix] (float value, int) { return juce::String (roundHalfToEven (value)) + suffix; })
            .withValueFromStringFunction ([] (const juce::String& text) { return leadingNumber (text); });
    }

    juce::AudioParameterFloatAttributes percentAttributes (const juce::String& unit)
    {
        const auto suffix = " " + unit;
        return juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction ([suffix] (float value, int) { return juce::String (roundHalfToEven (value * 100.0f)) + suffix; })
            .withValueFromStringFunction ([] (const juce::String& text) { return juce::jlimit (0.0f, 1.0f, leadingNumber (text) * 0.01f); });
    }

    juce::AudioParameterFloatAttributes textAttributes (const Parameter& parameter)
    {
        switch (parameter.text)
        {
            case Text::decimals:
                return unitAttributes (unitOf (parameter), parameter.decimals);
            case Text::wholeNumber:
                return wholeNumberAttributes (unitOf (parameter));
            case Text::percent:
                return percentAttributes (unitOf (parameter));
            case Text::framework:
                break;
        }
        return {};
    }

    std::unique_ptr<juce::RangedAudioParameter> frameworkParameter (const Parameter& parameter)
    {
        const juce::ParameterID id { parameter.id, ParameterTable::versionHint };

        switch (parameter.kind)
        {
            case Kind::choice:
                return std::make_unique<juce::AudioParameterChoice> (id, parameter.name,
                                                                     juce::StringArray (parameter.choices, parameter.numChoices),
                                                                     static_cast<int> (parameter.defaultValue));
            case Kind::toggle:
                return std::make_unique<juce::AudioParameterBool> (id, parameter.name, parameter.defaultValue > 0.5f);
            case Kind::continuous:
                break;
        }

        return std::make_unique<juce::AudioParameterFloat> (
            id, parameter.name,
            juce::NormalisableRange<float> (parameter.start, parameter.end, parameter.step, parameter.skew),
            parameter.defaultValue, textAttributes (parameter));
    }
}

const juce::StringArray& getRatioChoices()
{
    static const juce::StringArray choices (ParameterTable::ratio.choices, ParameterTable::ratio.numChoices);
    return choices;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& parameter : ParameterTable::all)
        layout.add (frameworkParameter (parameter));
    return layout;
}
