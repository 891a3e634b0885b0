#include "editor/FocusRing.h"

#include "editor/VodeZeroLookAndFeel.h"

namespace
{
    // Outside the control's own bounds, so nothing the control draws is
    // covered; the tightest gaps of the layout (4 px between GR and OUT) keep
    // two neighbouring marks apart.
    constexpr int margin = 2;
    constexpr float thickness = 1.5f;
    constexpr float corner = 4.0f;
}

FocusRing::FocusRing (juce::Component& w) : window (w)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
    window.addMouseListener (this, true);
}

FocusRing::~FocusRing()
{
    window.removeMouseListener (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void FocusRing::keyboardUsed()
{
    keyboardInUse = true;
    refresh();
}

juce::Component* FocusRing::markedControl() const
{
    if (! keyboardInUse)
        return nullptr;

    // Only the window's own controls are marked; a knob's value box being
    // typed into shows its text cursor instead.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr && focused->getParentComponent() == &window ? focused : nullptr;
}

juce::Rectangle<int> FocusRing::areaAround (const juce::Component& control)
{
    return control.getBounds().expanded (margin);
}

void FocusRing::paint (juce::Graphics& g) const
{
    if (auto* control = markedControl())
    {
        g.setColour (UiColours::cream);
        g.drawRoundedRectangle (areaAround (*control).toFloat().reduced (thickness * 0.5f), corner, thickness);
    }
}

void FocusRing::globalFocusChanged (juce::Component*)
{
    refresh();
}

void FocusRing::mouseDown (const juce::MouseEvent&)
{
    if (keyboardInUse)
    {
        keyboardInUse = false;
        refresh();
    }
}

// Repaints where the mark was and where it is now, nothing else.
void FocusRing::refresh()
{
    auto* now = markedControl();

    if (drawnAround != nullptr && drawnAround != now)
        window.repaint (areaAround (*drawnAround));

    if (now != nullptr)
        window.repaint (areaAround (*now));

    drawnAround = now;
}
