// The look and feel: the colours it hands to the framework, the label font
// rule, and how disabled and pressed buttons and knobs are drawn.
#include "FirstPixelDifference.h"
#include "editor/VodeZeroLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

using editortest::firstPixelDifference;

namespace
{
    juce::Image paintButton (VodeZeroLookAndFeel& lookAndFeel, juce::ToggleButton& button, bool highlighted, bool down)
    {
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        lookAndFeel.drawToggleButton (g, button, highlighted, down);
        return image;
    }

    juce::Image paintKnob (VodeZeroLookAndFeel& lookAndFeel, juce::Slider& knob, float position)
    {
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        lookAndFeel.drawRotarySlider (g, 0, 0, 100, 100, position, 3.9269910f, 8.6393805f, knob);
        return image;
    }

}

TEST (LookAndFeel, FrameworkColours)
{
    VodeZeroLookAndFeel lookAndFeel;

    const std::pair<int, juce::uint32> table[] = {
        // clang-format off
        { juce::ResizableWindow::backgroundColourId, 0xff0e0f11 },
        { juce::Label::textColourId, 0xffe6e2d8 },
        { juce::Slider::textBoxTextColourId, 0xff6d7176 },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::Slider::textBoxBackgroundColourId, 0x00000000 },
        { juce::Slider::textBoxHighlightColourId, 0x66b01020 },
        { juce::TextEditor::textColourId, 0xffe6e2d8 },
        { juce::TextEditor::highlightColourId, 0x66b01020 },
        { juce::CaretComponent::caretColourId, 0xffe6e2d8 },
        { juce::TooltipWindow::backgroundColourId, 0xff0d0e0f },
        { juce::TooltipWindow::textColourId, 0xffe6e2d8 },
        { juce::TooltipWindow::outlineColourId, 0xff6d7176 },
        // clang-format on
    };

    for (const auto& [id, argb] : table)
        EXPECT_EQ (lookAndFeel.findColour (id), juce::Colour (argb)) << std::hex << id;

    EXPECT_EQ (UiColours::accent.brighter (0.35f), juce::Colour (0xffc44d59));
}

TEST (LookAndFeel, LabelsKeepOnlyTheirFontHeight)
{
    VodeZeroLookAndFeel lookAndFeel;
    juce::Label label;
    label.setFont (juce::FontOptions ("Serif", 12.0f, juce::Font::bold | juce::Font::italic));

    const auto font = lookAndFeel.getLabelFont (label);

    EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);
    EXPECT_FALSE (font.isBold());
    EXPECT_FALSE (font.isItalic());
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());

    juce::Slider knob;
    EXPECT_FLOAT_EQ (lookAndFeel.getSliderPopupFont (knob).getHeight(), 13.0f);
}

TEST (LookAndFeel, DisabledButtonsFadeAndIgnoreThePointer)
{
    VodeZeroLookAndFeel lookAndFeel;
    juce::ToggleButton button ("GR");
    button.setSize (54, 28);

    const auto enabled = paintButton (lookAndFeel, button, false, false);
    const auto hovered = paintButton (lookAndFeel, button, true, false);
    EXPECT_NE (firstPixelDifference (enabled, hovered), "");

    button.setEnabled (false);
    const auto disabled = paintButton (lookAndFeel, button, false, false);
    EXPECT_EQ (firstPixelDifference (disabled, paintButton (lookAndFeel, button, true, false)), "");

    // The face in the middle of the button is opaque when enabled and at 30 %
    // when disabled.
    EXPECT_EQ (enabled.getPixelAt (40, 6).getAlpha(), 255);
    EXPECT_NEAR (disabled.getPixelAt (40, 6).getAlpha(), 77, 2);
}

TEST (LookAndFeel, LitOrPressedFacesSinkAndTheLedStopsAtSevenPixels)
{
    VodeZeroLookAndFeel lookAndFeel;
    juce::ToggleButton button ("4");
    button.setSize (68, 41);

    // The face's top edge: row 1 is fully covered when up, partly when the
    // face sits 0.6 px lower.
    const auto up = paintButton (lookAndFeel, button, false, false);
    const auto down = paintButton (lookAndFeel, button, false, true);
    EXPECT_GT (up.getPixelAt (34, 1).getAlpha(), down.getPixelAt (34, 1).getAlpha());

    button.setToggleState (true, juce::dontSendNotification);
    const auto on = paintButton (lookAndFeel, button, false, false);
    EXPECT_EQ (on.getPixelAt (34, 1), down.getPixelAt (34, 1));

    // 39 px of face height would give a 12.5 px LED reaching past x = 16; it
    // is held at 7 px (x 7.3 to 14.3), with only its soft glow beyond.
    auto isSolidLed = [&on] (int x) {
        const auto c = on.getPixelAt (x, 21);
        return c.getAlpha() == 255 && std::abs (c.getRed() - 0xc4) <= 2 && std::abs (c.getGreen() - 0x4d) <= 2;
    };
    EXPECT_TRUE (isSolidLed (10));
    EXPECT_FALSE (isSolidLed (16));
}

TEST (LookAndFeel, DisabledKnobsFadeAndTheArcFollowsTheValue)
{
    VodeZeroLookAndFeel lookAndFeel;
    juce::Slider knob;

    const auto atMinimum = paintKnob (lookAndFeel, knob, 0.0f);
    const auto atMaximum = paintKnob (lookAndFeel, knob, 1.0f);

    // R = 48, the arc runs at radius 37.5; at the maximum it reaches the
    // last tick, at four o'clock (angle 2.75 pi).
    const float angle = 8.6393805f - 0.02f;
    const int x = (int) (50.0f + 37.5f * std::sin (angle)), y = (int) (50.0f - 37.5f * std::cos (angle));
    auto isRed = [] (juce::Colour c) { return c.getRed() > 120 && c.getGreen() < 60 && c.getAlpha() > 150; };
    EXPECT_TRUE (isRed (atMaximum.getPixelAt (x, y)));
    EXPECT_FALSE (isRed (atMinimum.getPixelAt (x, y)));

    // Inside the face two layers cover each other (bezel, face): opaque when
    // enabled; at 35 % each when disabled, 1 - 0.65 x 0.65 = 58 % together.
    knob.setEnabled (false);
    const auto disabled = paintKnob (lookAndFeel, knob, 0.0f);
    EXPECT_EQ (atMinimum.getPixelAt (60, 60).getAlpha(), 255);
    EXPECT_NEAR (disabled.getPixelAt (60, 60).getAlpha(), 147, 2);
}
