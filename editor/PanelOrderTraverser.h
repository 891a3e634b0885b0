#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Walks the editor's controls in the order the panels read, left to right,
// rather than by where each control happens to sit on the screen (the TIME
// knobs sit higher than INPUT, the ratio column higher than both). The editor
// hands it its controls in the order of their rows in the control table
// (EditorControls.h). One list serves both walks: the keyboard's (Tab, Shift+Tab), which skips what cannot
// take keyboard focus and wraps round at either end, and the screen reader's,
// which also visits the read-only meter. Anything not in the list, such as
// the knob captions and the knobs' value boxes, is left out of both.
class PanelOrderTraverser : public juce::ComponentTraverser
{
public:
    enum class Walk
    {
        keyboard,
        screenReader
    };

    PanelOrderTraverser (std::vector<juce::Component*> controlsInOrder, Walk walk);

    juce::Component* getDefaultComponent (juce::Component* parent) override;
    juce::Component* getNextComponent (juce::Component* current) override;
    juce::Component* getPreviousComponent (juce::Component* current) override;
    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override;

private:
    juce::Component* step (juce::Component* current, int direction);

    std::vector<juce::Component*> controls;
};
