#pragma once

#include "engine/processor/MeterMode.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The needle meter: an analogue VU face scaled -20 .. +3. A passive display;
// the editor's timer smooths the value, writes the fields and repaints.
// Drawing is VuMeter.cpp; what a screen reader hears is VuMeterAccessibility.cpp.
class VuMeter : public juce::Component
{
public:
    VuMeter() = default;

    void paint (juce::Graphics&) override;

    // Needle angle in radians (0 straight up, clockwise positive) for a value
    // on the VU scale. Linear in amplitude, as a moving-coil meter is: +3 dB
    // gives +0.8 rad, an infinitely small signal would give -0.8 rad.
    static float needleAngle (float valueDb);

    // What the meter is called and what it reads, as a screen reader says
    // them: "Gain reduction meter", "6.5 dB of gain reduction"; "Output
    // meter", "-3 VU".
    static juce::String titleFor (MeterMode);
    static juce::String readingFor (MeterMode, float valueDb);

    // A read-only value, named after the mode and read out in words.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    MeterMode mode = MeterMode::gainReduction;
    float valueDb = 0.0f;  // where the needle points, 0 = 0 VU
};
