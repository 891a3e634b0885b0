#include "editor/StatusLink.h"

StatusLink::StatusLink()
    : juce::Button ("update status")
{
    // A plain line of text would not look clickable without the hand.
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void StatusLink::setStatus (const juce::String& newText, juce::Colour newColour)
{
    text = newText;
    colour = newColour;
    repaint();
}

void StatusLink::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    g.setColour (shouldDrawButtonAsHighlighted ? colour.contrasting (0.3f) : colour);
    g.setFont (juce::FontOptions (10.0f, juce::Font::bold));
    g.drawText (text, getLocalBounds(), juce::Justification::centredRight, true);
}
