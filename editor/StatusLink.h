#pragma once

#include "editor/VodeZeroLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The clickable update status in the footer. It draws its own text and colour
// (set together by the editor) rather than the button text, so the editor can
// recolour it without touching the look and feel.
class StatusLink : public juce::Button
{
public:
    StatusLink();

    void setStatus (const juce::String& newText, juce::Colour newColour);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // A button whose value is the status it shows, so a screen reader reads
    // "CHECKING...", "UP TO DATE" and so on, and can press it.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::String text { "CHECK FOR UPDATES" };
    juce::Colour colour = UiColours::grey;
};
