#include "editor/VuMeter.h"

#include "editor/MeterBallistics.h"

#include <cmath>

namespace
{
    // The lowest and highest marks printed on the face. A needle beyond them
    // is read as a sighted user reads it: off the end of the scale.
    constexpr float lowestMarkDb = -20.0f;
    constexpr float highestMarkDb = 3.0f;

    // One decimal, without a trailing ".0" and without a negative zero.
    juce::String decibels (float value)
    {
        const float rounded = std::round (value * 10.0f) / 10.0f;

        if (rounded == 0.0f)
            return "0";

        return rounded == std::round (rounded) ? juce::String ((int) rounded) : juce::String (rounded, 1);
    }

    juce::String signedDecibels (float value)
    {
        const auto text = decibels (value);
        return value > 0.0f && text != "0" ? "+" + text : text;
    }

    class MeterReadingValue : public juce::AccessibilityValueInterface
    {
    public:
        explicit MeterReadingValue (const VuMeter& m) : meter (m) {}

        bool isReadOnly() const override { return true; }
        double getCurrentValue() const override { return meter.valueDb; }
        juce::String getCurrentValueAsString() const override { return VuMeter::readingFor (meter.mode, meter.valueDb); }
        void setValue (double) override {}
        void setValueAsString (const juce::String&) override {}

        AccessibleValueRange getRange() const override
        {
            return { { MeterBallistics::scaleBottomDb, MeterBallistics::scaleTopDb }, 0.0 };
        }

    private:
        const VuMeter& meter;
    };

    // The needle's moves are not announced: at 30 readings a second they
    // would drown every other word. The reading is there whenever the user
    // asks for it.
    class MeterHandler : public juce::AccessibilityHandler
    {
    public:
        explicit MeterHandler (VuMeter& m)
            : juce::AccessibilityHandler (m, juce::AccessibilityRole::progressBar, {},
                                          Interfaces { std::make_unique<MeterReadingValue> (m) }),
              meter (m)
        {
        }

        juce::String getTitle() const override { return VuMeter::titleFor (meter.mode); }

    private:
        const VuMeter& meter;
    };
}

juce::String VuMeter::titleFor (MeterMode mode)
{
    return showsOutput (mode) ? "Output meter" : "Gain reduction meter";
}

juce::String VuMeter::readingFor (MeterMode mode, float valueDb)
{
    if (! showsOutput (mode))
    {
        // The needle falls from 0 as the compressor pulls the level down.
        if (valueDb < lowestMarkDb)
            return "more than " + decibels (-lowestMarkDb) + " dB of gain reduction";

        if (decibels (valueDb) == "0")
            return "no gain reduction";

        return decibels (-valueDb) + " dB of gain reduction";
    }

    if (valueDb < lowestMarkDb)
        return "below " + signedDecibels (lowestMarkDb) + " VU";

    if (valueDb > highestMarkDb)
        return "above " + signedDecibels (highestMarkDb) + " VU";

    return signedDecibels (valueDb) + " VU";
}

std::unique_ptr<juce::AccessibilityHandler> VuMeter::createAccessibilityHandler()
{
    return std::make_unique<MeterHandler> (*this);
}
