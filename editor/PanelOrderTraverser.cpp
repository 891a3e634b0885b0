#include "editor/PanelOrderTraverser.h"

#include <algorithm>

PanelOrderTraverser::PanelOrderTraverser (std::vector<juce::Component*> controlsInOrder, Walk walk)
    : controls (std::move (controlsInOrder))
{
    // A hidden or disabled control is passed over, as the framework's own
    // traversers do.
    const auto skipped = [walk] (const juce::Component* c) {
        return ! c->isVisible() || ! c->isEnabled()
               || (walk == Walk::keyboard && ! c->getWantsKeyboardFocus());
    };

    controls.erase (std::remove_if (controls.begin(), controls.end(), skipped), controls.end());
}

juce::Component* PanelOrderTraverser::getDefaultComponent (juce::Component* parent)
{
    const auto inside = getAllComponents (parent);
    return inside.empty() ? nullptr : inside.front();
}

juce::Component* PanelOrderTraverser::getNextComponent (juce::Component* current)
{
    return step (current, 1);
}

juce::Component* PanelOrderTraverser::getPreviousComponent (juce::Component* current)
{
    return step (current, -1);
}

// The framework also asks on behalf of a child that holds no controls (the
// meter, a caption): that gets none.
std::vector<juce::Component*> PanelOrderTraverser::getAllComponents (juce::Component* parent)
{
    std::vector<juce::Component*> inside;

    for (auto* c : controls)
        if (parent != nullptr && parent->isParentOf (c))
            inside.push_back (c);

    return inside;
}

juce::Component* PanelOrderTraverser::step (juce::Component* current, int direction)
{
    // Focus may sit inside a control (a knob's value box while it is being
    // typed into): that counts as the control itself.
    const auto here = std::find_if (controls.begin(), controls.end(), [current] (juce::Component* c) {
        return c == current || c->isParentOf (current);
    });

    if (here == controls.end())
    {
        // From the window that holds the controls, Tab goes to the first and
        // Shift+Tab to the last.
        if (current != nullptr && ! controls.empty() && current->isParentOf (controls.front()))
            return direction > 0 ? controls.front() : controls.back();

        return nullptr;
    }

    const auto count = (int) controls.size();
    const auto index = (int) std::distance (controls.begin(), here);
    return controls[(size_t) ((index + direction + count) % count)];
}
