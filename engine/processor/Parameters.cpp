#include "engine/processor/Parameters.h"

#include <cmath>

namespace
{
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

    juce::AudioParameterFloatAttributes microsecondAttributes()
    {
        static const juce::String microSeconds = juce::String (" ") + juce::String (juce::CharPointer_UTF8 ("\xc2\xb5")) + "s";

        return juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction ([] (float value, int) { return juce::String (roundHalfToEven (value)) + microSeconds; })
            .withValueFromStringFunction ([] (const juce::String& text) { return leadingNumber (text); });
    }

    juce::AudioParameterFloatAttributes percentAttributes()
    {
        return juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction ([] (float value, int) { return juce::String (roundHalfToEven (value * 100.0f)) + " %"; })
            .withValueFromStringFunction ([] (const juce::String& text) { return juce::jlimit (0.0f, 1.0f, leadingNumber (text) * 0.01f); });
    }

    juce::ParameterID idFor (const char* id)
    {
        return { id, ParameterIds::versionHint };
    }

    std::unique_ptr<juce::AudioParameterFloat> floatParameter (const char* id, const char* name,
                                                               float start, float end, float step, float skew,
                                                               float defaultValue,
                                                               juce::AudioParameterFloatAttributes attributes)
    {
        return std::make_unique<juce::AudioParameterFloat> (idFor (id), name,
                                                            juce::NormalisableRange<float> (start, end, step, skew),
                                                            defaultValue, std::move (attributes));
    }
}

const juce::StringArray& getRatioChoices()
{
    static const juce::StringArray choices { "4", "8", "12", "20", "ALL" };
    return choices;
}

juce::AudioParameterFloatAttributes unitAttributes (const juce::String& unit, int decimals)
{
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction ([unit, decimals] (float value, int) { return juce::String (value, decimals) + " " + unit; })
        .withValueFromStringFunction ([] (const juce::String& text) { return leadingNumber (text); });
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace ParameterIds;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (floatParameter (input, "Input", 0.0f, 60.0f, 0.1f, 1.0f, 28.0f, unitAttributes ("dB", 1)),
                floatParameter (output, "Output", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, unitAttributes ("dB", 1)),
                floatParameter (attack, "Attack", 20.0f, 800.0f, 1.0f, 0.5f, 450.0f, microsecondAttributes()),
                floatParameter (release, "Release", 50.0f, 1100.0f, 1.0f, 0.5f, 450.0f, unitAttributes ("ms", 0)),
                std::make_unique<juce::AudioParameterChoice> (idFor (ratio), "Ratio", getRatioChoices(), 0),
                floatParameter (mix, "Mix", 0.0f, 1.0f, 0.001f, 1.0f, 1.0f, percentAttributes()),
                std::make_unique<juce::AudioParameterBool> (idFor (trim), "Auto Trim", true),
                std::make_unique<juce::AudioParameterBool> (idFor (active), "In", true));
    return layout;
}
