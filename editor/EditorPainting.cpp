#include "editor/VodeZeroAudioProcessorEditor.h"
#include "editor/VodeZeroLookAndFeel.h"
#include "engine/processor/ProductName.h"

// Everything of the window that is not a child: background, rails, header,
// panels and footer. Nothing is cached; the meter and the buttons repaint
// only themselves, so this runs only when the window itself is uncovered.
void VodeZeroAudioProcessorEditor::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();

    g.setGradientFill (juce::ColourGradient (palette->backgroundTop, 0.0f, 0.0f,
                                             palette->backgroundBottom, 0.0f, (float) height, false));
    g.fillAll();

    // Faint scan lines give the flat gradient some texture. The generator is
    // seeded the same way on every paint, so a repaint never flickers.
    juce::Random scanLineRandom (5);

    for (int y = 0; y < height; y += 2)
    {
        const bool light = scanLineRandom.nextBool();
        const float f = scanLineRandom.nextFloat();
        g.setColour (juce::Colour (light ? 0xffffffff : 0xff000000).withAlpha (0.012f + 0.012f * f));
        g.fillRect (0, y, width, 1);
    }

    drawRail (g, leftRail);
    drawRail (g, rightRail);

    g.setColour (UiColours::accent);
    g.fillRect (headerArea.getX(), headerArea.getBottom() - 4, headerArea.getWidth(), 4);

    auto box = headerArea.withTrimmedLeft (16).withTrimmedTop (10).withTrimmedBottom (12);

    if (logo.isValid())
    {
        // Any aspect ratio works: the logo fills the box's height.
        const int logoWidth = (int) ((float) box.getHeight() * ((float) logo.getWidth() / (float) logo.getHeight()));
        g.drawImage (logo, box.getX(), box.getY(), logoWidth, box.getHeight(),
                     0, 0, logo.getWidth(), logo.getHeight(), false);
        box.removeFromLeft (juce::jmin (logoWidth + 4, box.getWidth()));
    }
    else
    {
        g.setColour (UiColours::accent);
        g.setFont (boldFont (36.0f));
        g.drawText ("ZEVO", juce::Rectangle<float> ((float) box.getX(), (float) box.getY(), 120.0f, (float) box.getHeight()),
                    juce::Justification::centredLeft, true);
        box.removeFromLeft (120);
    }

    const int top = box.getCentreY() - 21;
    const int blockHeight = box.getBottom() - top;
    const int titleHeight = juce::jmin (28, blockHeight);
    const auto left = (float) box.getX();

    g.setColour (palette->text);
    g.setFont (boldFont (25.0f));
    g.drawText ("DORO  UMBRA",
                juce::Rectangle<float> (left, (float) top, (float) box.getWidth(), (float) titleHeight),
                juce::Justification::centredLeft, true);

    g.setColour (palette->textDim);
    g.setFont (boldFont (8.5f));
    g.drawText ("FET LIMITING AMPLIFIER", juce::Rectangle<float> (left, (float) (top + titleHeight), 260.0f, 12.0f),
                juce::Justification::centredLeft, true);

    g.setFont (boldFont (9.0f));
    g.drawText ("SMOOTH  /  WARM  /  CLEAN",
                juce::Rectangle<float> ((float) headerArea.getX(), (float) headerArea.getY(),
                                        (float) (headerArea.getWidth() - 16), (float) (headerArea.getHeight() - 4)),
                juce::Justification::centredRight, true);

    const auto titleFont = boldFont (9.5f);

    for (const auto& section : sections)
    {
        const auto r = section.bounds.toFloat();

        g.setColour (palette->panelFill);
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (palette->panelOutline);
        g.drawRoundedRectangle (r.reduced (0.5f), 4.0f, 1.0f);

        // The title sits in the top-left corner and a rule runs from just
        // after it to 14 px before the panel's right edge, whatever its width.
        const int w = juce::GlyphArrangement::getStringWidthInt (titleFont, section.title);
        g.setFont (titleFont);
        g.setColour (UiColours::accent.withAlpha (0.95f));
        g.drawText (section.title, juce::Rectangle<float> (r.getX() + 12.0f, r.getY() + 5.0f, (float) (w + 6), 12.0f),
                    juce::Justification::centredLeft, true);

        const auto& b = section.bounds;
        const int ruleWidth = b.getWidth() - w - 34;

        if (ruleWidth > 0)
        {
            g.setColour (palette->panelOutline);
            g.fillRect (b.getX() + 20 + w, b.getY() + 11, ruleWidth, 1);
        }
    }

    g.setColour (palette->panelOutline);
    g.fillRect (footerArea.getX(), footerArea.getY(), footerArea.getWidth(), 1);

    g.setColour (palette->textDim);
    g.setFont (boldFont (10.0f));
    g.drawText (juce::String (productName) + "  v" + versionText,
                juce::Rectangle<float> ((float) (footerArea.getX() + 2), (float) footerArea.getY(),
                                        (float) (footerArea.getWidth() - 4), (float) footerArea.getHeight()),
                juce::Justification::centredLeft, true);
}

// A brushed-metal side rail with two slotted screws and a shadow on the edge
// that faces the panel.
void VodeZeroAudioProcessorEditor::drawRail (juce::Graphics& g, juce::Rectangle<int> rail)
{
    const auto r = rail.toFloat();
    const float cx = r.getX() + r.getWidth() * 0.5f;

    g.setColour (palette->rail);
    g.fillRect (r);

    for (const float sy : { r.getY() + 34.0f, r.getY() + r.getHeight() - 34.0f })
    {
        g.setColour (juce::Colour (0xff0a0a0b).withAlpha (0.9f));
        g.fillRoundedRectangle (cx - 5.0f, sy - 8.0f, 10.0f, 16.0f, 5.0f);

        g.setGradientFill (juce::ColourGradient (UiColours::silver, cx - 4.5f, sy - 4.5f,
                                                 juce::Colour (0xff4a4d52), cx + 4.5f, sy + 4.5f, false));
        g.fillEllipse (cx - 4.5f, sy - 4.5f, 9.0f, 9.0f);

        g.setColour (juce::Colour (0xff2a2c30));
        g.drawLine (cx - 2.5f, sy, cx + 2.5f, sy, 1.2f);
    }

    const float w = juce::jmin (r.getWidth(), 1.5f);
    const float x = rail.getX() == 0 ? r.getRight() - w : r.getX();
    g.setColour (juce::Colour (0xff000000).withAlpha (0.45f));
    g.fillRect (juce::Rectangle<float> (x, r.getY(), w, r.getHeight()));
}
