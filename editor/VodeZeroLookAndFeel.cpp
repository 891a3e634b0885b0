/*
 * Draws toggle buttons and rotary knobs from plain shapes and supplies the fonts for labels and
 * slider popups. The constructor hands the palette to the framework's colour table, which serves
 * the parts the framework paints itself, while the drawing methods read the palette directly. Each
 * drawing method works from back to front, so the order of the fills matters, and takes its state
 * from the control it is given, keeping nothing between calls.
 */
#include "editor/VodeZeroLookAndFeel.h"

#include <cmath>

namespace
{
    // A point on a circle, with angles measured clockwise from twelve o'clock
    // as the framework's rotary sliders do.
    juce::Point<float> pointOnCircle (float cx, float cy, float radius, float angle)
    {
        // The sine and cosine are swapped against the usual form and y is subtracted because it
        // grows downwards: angle 0 gives the top and pi/2 the right. The framework's addCentredArc
        // measures the same way, so both can share angles.
        return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
    }

    // Disabled controls fade rather than change shape, so the user still sees
    // where everything is.
    constexpr float disabledKnobFactor = 0.35f;
    constexpr float disabledButtonFactor = 0.3f;
}

VodeZeroLookAndFeel::VodeZeroLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, palette.backgroundBottom);
    setColour (juce::Label::textColourId, palette.text);
    setColour (juce::Slider::textBoxTextColourId, palette.textDim);
    // Fully transparent outline and background leave the value under a knob looking like plain
    // text on the panel.
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxHighlightColourId, UiColours::accent.withAlpha (0.4f));
    setColour (juce::TextEditor::textColourId, palette.text);
    // Alpha 0x66 is 102 of 255, so this is the same 40 percent accent red as the slider text
    // highlight above.
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0x66b01020));
    setColour (juce::CaretComponent::caretColourId, palette.text);
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xff0d0e0f));
    setColour (juce::TooltipWindow::textColourId, UiColours::cream);
    setColour (juce::TooltipWindow::outlineColourId, UiColours::grey);
}

// A flat face with a small LED on the left: lit red when the button is on.
// The face sinks a little when on or pressed, like a latching hardware key.
void VodeZeroLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                            bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const bool enabled = button.isEnabled();
    // Scales the opacity of each layer below. withAlpha replaces a colour's alpha instead of
    // multiplying it, so a layer with its own transparency has to include e in the product, as in
    // 0.7f * e.
    const float e = enabled ? 1.0f : disabledButtonFactor;
    const bool on = button.getToggleState();

    const auto width = (float) button.getWidth();
    const auto height = (float) button.getHeight();
    const float W = juce::jmax (width - 2.0f, 0.0f);
    const float H = juce::jmax (height - 2.0f, 0.0f);
    // Sinks the face and its LED by 0.6 pixels. The caption is placed from the full button height,
    // so it stays still.
    const float y0 = (shouldDrawButtonAsDown || on) ? 1.6f : 1.0f;
    const juce::Rectangle<float> face (1.0f, y0, W, H);

    g.setGradientFill (juce::ColourGradient (palette.buttonTop.withAlpha (e), 1.0f, y0,
                                             palette.buttonBottom.withAlpha (e), 1.0f, y0 + H, false));
    g.fillRoundedRectangle (face, 2.5f);

    g.setColour (juce::Colour (0xff000000).withAlpha (0.7f * e));
    g.drawRoundedRectangle (face, 2.5f, 1.0f);

    if (shouldDrawButtonAsHighlighted && enabled)
    {
        g.setColour (juce::Colour (0x0fffffff));
        g.fillRoundedRectangle (face, 2.5f);
    }

    // The LED grows with the face up to 7 pixels. For a button 26 high, H is 24 and 0.32 * 24 =
    // 7.68, so d is 7; the LED then spans 7.3 to 14.3 and the caption area starts at 15.
    const float d = juce::jmin (H * 0.32f, 7.0f);
    const float lx = 1.0f + 0.9f * d;
    const float ly = y0 + H * 0.5f - 0.5f * d;

    if (on)
    {
        // Five pixels wider than the LED and shifted back by half of that, which keeps the glow
        // concentric with it.
        const float glow = juce::jmax (d + 5.0f, 0.0f);
        g.setColour (UiColours::accent.withAlpha (e * 0.35f));
        g.fillEllipse (lx - 2.5f, ly - 2.5f, glow, glow);
        g.setColour (UiColours::accent.brighter (0.35f).withAlpha (e));
        g.fillEllipse (lx, ly, d, d);
    }
    else
    {
        g.setColour (juce::Colour (0xff2e3135).withAlpha (e));
        g.fillEllipse (lx, ly, d, d);
    }

    g.setColour (juce::Colour (0xff000000).withAlpha (e * 0.6f));
    g.drawEllipse (lx, ly, d, d, 0.8f);

    // The caption starts right of the LED, whatever the button's size.
    const int t = (int) (2.2f * d);
    g.setColour ((on ? palette.text : palette.textDim).withAlpha (e));
    g.setFont (juce::FontOptions (11.0f, juce::Font::bold));
    g.drawText (button.getButtonText(),
                juce::Rectangle<int> (t, 0, juce::jmax (button.getWidth() - t, 0), button.getHeight()),
                juce::Justification::centred, true);
}

// Labels keep only the height they were given: one plain typeface for every
// caption keeps the panel calm.
juce::Font VodeZeroLookAndFeel::getLabelFont (juce::Label& label)
{
    // A bold style set on a label is dropped here, so the weight of captions is decided in this
    // method and not at the label.
    return juce::Font (juce::FontOptions (label.getFont().getHeight()));
}

// A machined knob: tick scale, red value arc, metal bezel, dark knurled face
// with a soft highlight, and a cream pointer.
void VodeZeroLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                            juce::Slider& slider)
{
    const float e = slider.isEnabled() ? 1.0f : disabledKnobFactor;

    // The other radii are derived from this one by fixed pixel steps, so they must be changed
    // together. In an 80 by 80 area R is 38: major ticks run from 30 to 36.5, the value arc lies
    // at 27.5, the bezel ends at 25.5 and the face at 23.
    const float R = (float) juce::jmin (width, height) * 0.5f - 2.0f;
    const float cx = (float) x + (float) width * 0.5f;
    const float cy = (float) y + (float) height * 0.5f;
    const float range = rotaryEndAngle - rotaryStartAngle;
    // With the editor's range of 1.25 pi to 2.75 pi, a sliderPos of 0.5 gives 2 pi, so the pointer
    // stands straight up.
    const float A = rotaryStartAngle + sliderPos * range;

    // Eleven ticks make ten equal steps, with the long ones at the start, middle and end. They
    // divide the travel of the knob, not its values, so a skewed slider does not shift them.
    for (int i = 0; i <= 10; ++i)
    {
        const bool major = (i % 5) == 0;
        const float length = major ? 8.0f : 5.0f;
        const float angle = rotaryStartAngle + ((float) i / 10.0f) * range;

        g.setColour ((major ? palette.text : palette.textDim).withAlpha (e * 0.85f));
        g.drawLine ({ pointOnCircle (cx, cy, R - length, angle), pointOnCircle (cx, cy, R - 1.5f, angle) },
                    major ? 1.6f : 1.0f);
    }

    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, R - 10.5f, R - 10.5f, 0.0f, rotaryStartAngle, A, true);
        g.setColour (UiColours::accent.withAlpha (e * 0.9f));
        g.strokePath (arc, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const float r = R - 15.0f;

    {
        juce::ColourGradient bezel (UiColours::silver.withAlpha (e * 0.9f), cx - r, cy - r,
                                    juce::Colour (0xff3a3d41).withAlpha (e), cx + r, cy + r, false);
        bezel.addColour (0.5, juce::Colour (0xff85898e).withAlpha (e));
        g.setGradientFill (bezel);
        const float rb = r + 2.5f;
        g.fillEllipse (cx - rb, cy - rb, 2.0f * rb, 2.0f * rb);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3c3f43).withAlpha (e), cx - 0.4f * r, cy - r,
                                             juce::Colour (0xff0e0f11).withAlpha (e), cx + 0.6f * r, cy + r, true));
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);

    // The count is even so that light and dark marks still alternate where the circle closes. The
    // angles do not depend on A, so the knurling stays put while the pointer turns.
    for (int j = 0; j < 26; ++j)
    {
        const float angle = (float) j * juce::MathConstants<float>::twoPi / 26.0f;
        g.setColour (juce::Colour ((j % 2) == 0 ? 0xff45484c : 0xff141618).withAlpha (e * 0.75f));
        g.drawLine ({ pointOnCircle (cx, cy, 0.8f * r, angle), pointOnCircle (cx, cy, 0.99f * r, angle) }, 2.0f);
    }

    {
        juce::Path highlight;
        highlight.addCentredArc (cx, cy, 0.72f * r, 0.72f * r, 0.0f, -2.5f, -0.9f, true);
        g.setColour (juce::Colour (0xffffffff).withAlpha (e * 0.1f));
        // The wide stroke turns the arc into a band: 0.34 r centred on 0.72 r covers 0.55 r to
        // 0.89 r, which stays inside the face.
        g.strokePath (highlight, juce::PathStrokeType (0.34f * r, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    g.setColour (juce::Colour (0xff000000).withAlpha (e * 0.6f));
    g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 1.0f);

    juce::Path pointer;
    // Built around the origin pointing up, with its tip 3 pixels inside the face edge. Rotation
    // has to come before the move to the centre, or the pointer would swing around the component's
    // corner.
    pointer.addRoundedRectangle (-1.5f, 3.0f - r, 3.0f, 0.75f * r, 1.5f);
    g.setColour (UiColours::cream.withAlpha (e));
    g.fillPath (pointer, juce::AffineTransform::rotation (A).translated (cx, cy));
}

juce::Font VodeZeroLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return juce::Font (juce::FontOptions (13.0f));
}
