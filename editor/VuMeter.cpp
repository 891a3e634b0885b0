/*
 * Paints an analogue VU meter: case, lit face, scale, captions, needle and glass, in that order.
 * needleAngle is the one mapping from decibels to angle, and the arcs, ticks, numbers and needle
 * all go through it, so the needle stays true to the scale if the mapping changes. The level and
 * mode are read at paint time, so a change shows only with the next repaint.
 */
#include "editor/VuMeter.h"

#include "editor/VodeZeroLookAndFeel.h"

#include <cmath>

namespace
{
    const juce::Colour ink { 0xff1b1b1b };
}

float VuMeter::needleAngle (float valueDb)
{
    // The angle is linear in amplitude, not in decibels, which crowds the low end as on a real
    // meter. +3 gives 0.8 radians, 0 gives about 0.33 and -20 about -0.69; very low levels
    // approach -0.8. Values above +3 are not limited here and go past 0.8.
    return std::pow (10.0f, (valueDb - 3.0f) / 20.0f) * 1.6f - 0.8f;
}

void VuMeter::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();

    g.setColour (juce::Colour (0xff0b0c0d));
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, 5.0f);

    const float fw = juce::jmax (W - 12.0f, 0.0f);
    const float fh = juce::jmax (H - 12.0f, 0.0f);
    const float cx = 6.0f + fw * 0.5f;

    // Warm paper face, lit from below the scale like a backlit meter window.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff6edd2), cx, fh + 6.0f,
                                             juce::Colour (0xffd9cba3), 6.0f, 6.0f, true));
    g.fillRoundedRectangle (6.0f, 6.0f, fw, fh, 3.0f);

    // The pivot sits below the window, so the scale is a flat arc and only the
    // upper part of the needle shows.
    const float py = fh * 0.32f + fh + 6.0f;
    // For a face 100 high the pivot is at y = 138, 32 below the face's lower edge, and the radius
    // of 102 puts the top of the arc at y = 36, leaving room for the numbers above.
    const float R = fh * 1.02f;

    auto pointAt = [cx, py] (float radius, float angle) {
        return juce::Point<float> (cx + radius * std::sin (angle), py - radius * std::cos (angle));
    };

    {
        juce::Graphics::ScopedSaveState clipped (g);
        // Cuts off the needle's lower part, which runs down to the pivot outside the face. The
        // clip ends with this block, before the glass and frame are drawn.
        g.reduceClipRegion (juce::Rectangle<int> (6, 6, juce::roundToInt (fw), juce::roundToInt (fh)));

        const juce::PathStrokeType thinStroke (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        const juce::PathStrokeType redZoneStroke (5.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

        juce::Path scale;
        scale.addCentredArc (cx, py, R, R, 0.0f, needleAngle (-20.0f), needleAngle (0.0f), true);
        g.setColour (ink);
        g.strokePath (scale, thinStroke);

        juce::Path redZone;
        // A 5 pixel stroke centred 2 pixels further out covers R - 0.5 to R + 4.5, so the red band
        // grows outwards from the scale line.
        redZone.addCentredArc (cx, py, R + 2.0f, R + 2.0f, 0.0f, needleAngle (0.0f), needleAngle (3.0f), true);
        g.setColour (UiColours::accent);
        g.strokePath (redZone, redZoneStroke);

        g.setFont (boldFont (11.0f));

        for (const int v : { -20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3 })
        {
            const float a = needleAngle ((float) v);
            const float length = (v == 0) ? 12.0f : 8.0f;
            g.setColour (v > 0 ? UiColours::accent : ink);
            g.drawLine ({ pointAt (R, a), pointAt (R + length, a) }, 1.5f);

            // Negative values lose their sign, so -20 reads "20", while 3 reads "+3".
            const auto number = v > 0 ? "+" + juce::String (v) : juce::String (std::abs (v));
            const auto centre = pointAt (R + 21.0f, a);
            g.drawText (number, juce::Rectangle<float> (centre.x - 13.0f, centre.y - 7.0f, 26.0f, 14.0f),
                        juce::Justification::centred, true);
        }

        // Each short tick is the midpoint in decibels of two neighbouring numbers, so this list
        // has to follow the one above.
        for (const float v : { -15.0f, -8.5f, -6.0f, -4.0f, -2.5f, -1.5f, -0.5f, 0.5f, 1.5f, 2.5f })
        {
            const float a = needleAngle (v);
            g.setColour (v > 0.0f ? UiColours::accent : ink);
            g.drawLine ({ pointAt (R, a), pointAt (R + 4.0f, a) }, 1.0f);
        }

        g.setColour (ink);
        g.setFont (boldFont (16.0f));
        g.drawText ("VU", juce::Rectangle<float> (6.0f, 6.0f + fh * 0.5f, fw, 18.0f), juce::Justification::centred, true);
        g.setFont (boldFont (8.5f));
        g.drawText (showsOutput (mode) ? "OUTPUT" : "GAIN REDUCTION", juce::Rectangle<float> (6.0f, 24.0f + fh * 0.5f, fw, 11.0f),
                    juce::Justification::centred, true);

        g.setFont (boldFont (10.0f));
        g.drawText ("-", juce::Rectangle<float> (16.0f, 12.0f, 14.0f, 14.0f), juce::Justification::centred, true);
        g.setColour (UiColours::accent);
        g.drawText ("+", juce::Rectangle<float> ((float) (int) (fw - 18.0f), 12.0f, 14.0f, 14.0f),
                    juce::Justification::centred, true);

        const float a = needleAngle (valueDb);
        const auto tip = pointAt (R + 8.0f, a);
        // The shadow goes first, so the needle lies on top of it.
        g.setColour (juce::Colour (0x2e000000));
        g.drawLine (cx + 2.0f, py, tip.x + 2.0f, tip.y, 2.0f);
        g.setColour (juce::Colour (0xff111111));
        g.drawLine (cx, py, tip.x, tip.y, 1.6f);
    }

    g.setColour (juce::Colour (0x1affffff));
    g.fillRoundedRectangle (6.0f, 6.0f, fw, juce::jmax (fh * 0.35f, 0.0f), 3.0f);

    g.setColour (juce::Colour (0x80000000));
    g.drawRoundedRectangle (6.0f, 6.0f, fw, fh, 3.0f, 1.0f);
}
