/*
 * Draws the status line as coloured text and exposes the same text to screen readers as the value
 * of a button. setStatus is the entry point: it stores text and colour, then both the painting and
 * the accessibility value read those fields back.
 */
#include "editor/StatusLink.h"

StatusLink::StatusLink()
    : juce::Button ("update status")
{
    // A plain line of text would not look clickable without the hand.
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void StatusLink::setStatus (const juce::String& newText, juce::Colour newColour)
{
    // The fields must change before the notification below, since a reader reacts to it by asking
    // for the value, which comes straight from text.
    text = newText;
    colour = newColour;
    repaint();

    // Lets a screen reader that is on the link say the new status.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void StatusLink::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    g.setColour (shouldDrawButtonAsHighlighted ? colour.contrasting (0.3f) : colour);
    g.setFont (juce::FontOptions (10.0f, juce::Font::bold));
    g.drawText (text, getLocalBounds(), juce::Justification::centredRight, true);
}

namespace
{
    class StatusTextValue : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit StatusTextValue (const StatusLink& l) : link (l) {}

        // Read-only, so the empty setter below is not offered as an edit.
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return link.text; }
        void setValueAsString (const juce::String&) override {}

    private:
        const StatusLink& link;
    };

    class StatusLinkHandler : public juce::AccessibilityHandler
    {
    public:
        // The press action posts an ordinary click, so onClick runs later from the message loop,
        // not inside the reader's call.
        explicit StatusLinkHandler (StatusLink& l)
            : juce::AccessibilityHandler (l, juce::AccessibilityRole::button,
                                          juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                                  [&l] { l.triggerClick(); }),
                                          Interfaces { std::make_unique<StatusTextValue> (l) }),
              link (l)
        {
        }

        juce::String getHelp() const override { return link.getTooltip(); }

    private:
        StatusLink& link;
    };
}

std::unique_ptr<juce::AccessibilityHandler> StatusLink::createAccessibilityHandler()
{
    return std::make_unique<StatusLinkHandler> (*this);
}
