#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The fixed colours of the product. The custom components (meter, power
// switch, status link) paint with these directly, so they look the same under
// any look and feel.
namespace UiColours
{
    inline const juce::Colour accent { 0xffb01020 };  // the red of the logo
    inline const juce::Colour cream { 0xffe6e2d8 };
    inline const juce::Colour silver { 0xffb9bcc0 };
    inline const juce::Colour grey { 0xff6d7176 };
}

// The editor's lettering: the default typeface, bold, at a height in pixels.
inline juce::Font boldFont (float height)
{
    return juce::Font (juce::FontOptions (height, juce::Font::bold));
}

// Every colour the editor's own painting needs, in one record, so the window,
// the panels and the controls cannot drift apart.
struct Palette
{
    juce::Colour backgroundTop { 0xff1a1b1e };
    juce::Colour backgroundBottom { 0xff0e0f11 };
    juce::Colour rail { 0xff232528 };
    juce::Colour text = UiColours::cream;
    juce::Colour textDim = UiColours::grey;
    juce::Colour panelOutline { 0xff2b2e32 };
    juce::Colour panelFill { 0xff141517 };
    juce::Colour buttonTop { 0xff2a2d31 };
    juce::Colour buttonBottom { 0xff141618 };
};

// The dark, hardware-like drawing of knobs, toggle buttons and label text.
// Everything not overridden here keeps the framework's V4 dark scheme.
class VodeZeroLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VodeZeroLookAndFeel();

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getLabelFont (juce::Label&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    juce::Font getSliderPopupFont (juce::Slider&) override;

    // Never changed after construction; the editor keeps a pointer to it.
    const Palette palette;
};
