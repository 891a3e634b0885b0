// The window as drawn: a handful of pixels that only the intended painting
// produces, and the same picture on every repaint.
#include "EditorTestSupport.h"
#include "FirstPixelDifference.h"

#include <cmath>
#include <optional>

using editortest::EditorFixture;
using editortest::firstPixelDifference;
using editortest::render;
using Access = EditorTestAccess;

namespace
{
    ::testing::AssertionResult near (juce::Colour actual, juce::uint32 expectedArgb, int tolerance)
    {
        const juce::Colour expected (expectedArgb);
        const int diff = std::max ({ std::abs (actual.getRed() - expected.getRed()),
                                     std::abs (actual.getGreen() - expected.getGreen()),
                                     std::abs (actual.getBlue() - expected.getBlue()),
                                     std::abs (actual.getAlpha() - expected.getAlpha()) });
        if (diff <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not within " << tolerance
                                             << " of " << expected.toDisplayString (true);
    }

    bool isReddish (juce::Colour c) { return c.getRed() > 120 && c.getGreen() < 60 && c.getBlue() < 70; }
    bool isCreamish (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() > 140; }

    int countPixels (const juce::Image& image, juce::Rectangle<int> area, bool (*test) (juce::Colour))
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += test (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }
}

TEST_F (EditorFixture, PaintsBackgroundRailsHeaderLedsAndMeter)
{
    auto editor = openEditor();
    const auto image = render (*editor);
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 960, 420));

    // Odd rows carry no scan line, so they show the plain gradient's ends.
    EXPECT_TRUE (near (image.getPixelAt (500, 1), 0xff1a1b1e, 1));
    EXPECT_TRUE (near (image.getPixelAt (500, 419), 0xff0e0f11, 1));

    // Rail fill between the screws, and a screw head's light upper-left side.
    EXPECT_EQ (image.getPixelAt (5, 201), juce::Colour (0xff232528));
    EXPECT_EQ (image.getPixelAt (955, 201), juce::Colour (0xff232528));
    EXPECT_GT (image.getPixelAt (11, 32).getBrightness(), 0.45f);

    // The red base line of the header, 4 px high, nothing red above or below.
    for (const int x : { 26, 300, 933 })
    {
        for (int y = 80; y < 84; ++y)
            EXPECT_EQ (image.getPixelAt (x, y), juce::Colour (0xffb01020)) << x << ", " << y;
        EXPECT_FALSE (isReddish (image.getPixelAt (x, 79))) << x;
        EXPECT_FALSE (isReddish (image.getPixelAt (x, 84))) << x;
    }

    // Panel fill inside GAIN, away from knobs and texts.
    EXPECT_EQ (image.getPixelAt (45, 370), juce::Colour (0xff141517));

    // The lit LED of ratio "4" (button at 528, 126; a 7 px LED centred at
    // 10.8, 21.1 inside it) against the dark LED of "8" (at 528, 175).
    EXPECT_TRUE (near (image.getPixelAt (538, 147), 0xffc44d59, 2));
    EXPECT_TRUE (near (image.getPixelAt (538, 195), 0xff2e3135, 2));

    // The meter's red zone between +1 and +2, on the arc 2 px outside the
    // scale radius (meter at 630, 118; face 264 x 138; pivot below the face).
    const float fh = 138.0f, cx = 630.0f + 6.0f + 132.0f, py = 118.0f + fh * 0.32f + fh + 6.0f;
    const float radius = fh * 1.02f + 2.0f, angle = 0.55f;
    const auto redZone = image.getPixelAt ((int) (cx + radius * std::sin (angle)), (int) (py - radius * std::cos (angle)));
    EXPECT_TRUE (near (redZone, 0xffb01020, 1));

    // The meter's cream face next to the VU caption.
    EXPECT_TRUE (isCreamish (image.getPixelAt (650, 250)));
}

TEST_F (EditorFixture, TwoRendersAreIdentical)
{
    auto editor = openEditor();
    const auto first = render (*editor);
    const auto second = render (*editor);

    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
            ASSERT_EQ (first.getPixelAt (x, y), second.getPixelAt (x, y)) << x << ", " << y;
}

TEST_F (EditorFixture, LogoOrItsRedTextStandsBeforeTheTitle)
{
    auto editor = openEditor();
    ASSERT_TRUE (Access::logo (*editor).isValid());
    EXPECT_EQ (Access::logo (*editor).getWidth(), 1024);
    EXPECT_EQ (Access::logo (*editor).getHeight(), 1024);

    // With the logo: a red wordmark in the 62 x 62 square, the cream title
    // starting at x = 108.
    const auto withLogo = render (*editor);
    EXPECT_GT (countPixels (withLogo, { 42, 10, 62, 62 }, isReddish), 100);
    EXPECT_GT (countPixels (withLogo, { 108, 20, 20, 28 }, isCreamish), 20);

    // Without it: "ZEVO" in red where the logo was and beyond, and the title
    // moved right to x = 162.
    Access::logo (*editor) = {};
    const auto withoutLogo = render (*editor);
    EXPECT_GT (countPixels (withoutLogo, { 110, 10, 50, 62 }, isReddish), 50);
    EXPECT_EQ (countPixels (withoutLogo, { 108, 20, 50, 28 }, isCreamish), 0);
    EXPECT_GT (countPixels (withoutLogo, { 162, 20, 20, 28 }, isCreamish), 20);
}

TEST (VuMeterPainting, CaptionFollowsTheMode)
{
    VuMeter meter;
    meter.setSize (276, 150);
    const auto gainReduction = render (meter);
    meter.mode = MeterMode::output;
    const auto output = render (meter);
    meter.mode = static_cast<MeterMode> (5);
    const auto otherMode = render (meter);

    // Any mode but gain reduction is drawn as the output.
    EXPECT_EQ (firstPixelDifference (output, otherMode), "");

    // Only the caption under "VU" differs between the modes.
    const juce::Rectangle<int> caption (6, 24 + 69, 264, 11);
    int differing = 0;
    std::optional<juce::Point<int>> firstElsewhere;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 276; ++x)
            if (gainReduction.getPixelAt (x, y) != output.getPixelAt (x, y))
            {
                if (caption.contains (x, y))
                    ++differing;
                else if (! firstElsewhere)
                    firstElsewhere = juce::Point<int> (x, y);
            }
    EXPECT_GT (differing, 20);
    EXPECT_FALSE (firstElsewhere.has_value()) << "pixel " << firstElsewhere->toString() << " differs outside the caption";
}

TEST (PowerSwitchPainting, HoverChangesOnlyALitSwitch)
{
    for (const bool on : { false, true })
    {
        PowerSwitch power;
        power.setSize (38, 38);
        power.setToggleState (on, juce::dontSendNotification);

        juce::Image plain (juce::Image::ARGB, 38, 38, true), hovered (juce::Image::ARGB, 38, 38, true);
        {
            juce::Graphics g (plain);
            power.paintButton (g, false, false);
        }
        {
            juce::Graphics g (hovered);
            power.paintButton (g, true, false);
        }

        // On, the hover shows; off, it changes nothing.
        if (on)
        {
            EXPECT_NE (firstPixelDifference (plain, hovered), "");
        }
        else
        {
            EXPECT_EQ (firstPixelDifference (plain, hovered), "");
        }

        // The cap's centre is red when on, dark when off.
        EXPECT_EQ (isReddish (plain.getPixelAt (10, 16)), on);
    }
}

TEST (StatusLinkPainting, DrawsItsOwnTextRightAligned)
{
    StatusLink link;
    link.setSize (210, 18);
    link.setButtonText ("not drawn");
    link.setStatus ("UP TO DATE", juce::Colour (0xffb01020));
    const auto image = render (link);

    EXPECT_EQ (link.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_GT (countPixels (image, { 150, 0, 60, 18 }, isReddish), 10);
    EXPECT_EQ (countPixels (image, { 0, 0, 100, 18 }, isReddish), 0);
}
