#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Marks the control that holds the keyboard focus, for as long as the
// keyboard is what the user is working with: from the first key a control
// sees (Tab included) to the next mouse press in the window. The controls
// never take the focus on a click, and focus that arrives without a key (a
// screen reader moving it) shows nothing until a key is pressed, so a mouse
// user never sees the mark.
//
// The mark is drawn by the editor over its children (paintOverChildren), so
// no component of the window changes.
class FocusRing : private juce::FocusChangeListener,
                  private juce::MouseListener
{
public:
    explicit FocusRing (juce::Component& window);
    ~FocusRing() override;

    // The user pressed a key on one of the controls.
    void keyboardUsed();

    // The control marked now, or nullptr.
    juce::Component* markedControl() const;

    void paint (juce::Graphics&) const;

    // The area the mark of a control covers, in the window's coordinates.
    static juce::Rectangle<int> areaAround (const juce::Component& control);

private:
    void globalFocusChanged (juce::Component* focusedComponent) override;
    void mouseDown (const juce::MouseEvent&) override;

    void refresh();

    juce::Component& window;
    bool keyboardInUse = false;
    juce::Component::SafePointer<juce::Component> drawnAround;
};
