#include "editor/PowerSwitch.h"

#include "editor/VodeZeroLookAndFeel.h"

void PowerSwitch::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const bool on = getToggleState();

    // Always a circle, centred, whatever shape the layout gives us.
    const float W = juce::jmax ((float) getWidth() - 4.0f, 0.0f);
    const float H = juce::jmax ((float) getHeight() - 4.0f, 0.0f);
    const float s = juce::jmin (W, H);
    const float x0 = W * 0.5f + 2.0f - s * 0.5f;
    const float y0 = H * 0.5f + 2.0f - s * 0.5f;

    g.setGradientFill (juce::ColourGradient (UiColours::silver, x0, y0,
                                             juce::Colour (0xff2a2d31), x0 + s, y0 + s, false));
    g.fillEllipse (x0, y0, s, s);

    const float x1 = x0 + 0.13f * s;
    const float y1 = y0 + 0.13f * s;
    const float d2 = juce::jmax (s - 0.26f * s, 0.0f);

    const auto capLight = on ? UiColours::accent.brighter (0.15f) : juce::Colour (0xff232629);
    const auto capDark = on ? juce::Colour (0xff5c0810) : juce::Colour (0xff101214);
    g.setGradientFill (juce::ColourGradient (capLight, x1, y1, capDark, x1 + d2, y1 + d2, false));
    g.fillEllipse (x1, y1, d2, d2);

    // Only a lit switch reacts to the pointer: the glow brightens. An unlit
    // one stays exactly as it is.
    if (on)
    {
        const float glow = juce::jmax (1.14f * s, 0.0f);
        g.setColour (UiColours::accent.withAlpha (shouldDrawButtonAsHighlighted ? 0.5f : 0.32f));
        g.drawEllipse (x0 - 0.07f * s, y0 - 0.07f * s, glow, glow, 0.055f * s);
    }

    // The usual power symbol: a ring open at the top, with a bar through the gap.
    const float q = 0.4f * d2;
    const float x2 = x1 + 0.3f * d2;
    const float y2 = y1 + 0.3f * d2;
    const float xc = x2 + 0.5f * q;

    g.setColour (on ? UiColours::cream : juce::Colour (0xff70757a));

    juce::Path ring;
    const float radius = 0.44f * q;
    ring.addCentredArc (xc, y2 + 0.5f * q + 0.07f * q, radius, radius, 0.0f,
                        juce::MathConstants<float>::pi * 0.25f, juce::MathConstants<float>::pi * 1.75f, true);
    g.strokePath (ring, juce::PathStrokeType (0.15f * q, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.fillRect (juce::Rectangle<float> (xc - 0.075f * q, y2 - 0.05f * q, 0.15f * q, 0.52f * q));
}
