#include "editor/VodeZeroAudioProcessorEditor.h"

#include "editor/PanelOrderTraverser.h"
#include "engine/processor/ProductName.h"

// What the editor gives people who do not use the mouse. A screen reader
// hears every control by a name a person would say, with the parameter's own
// value text and the Italian tooltip as help; the keyboard reaches the same
// controls in the same order. Nothing here changes a pixel of the window for
// a mouse user.

void VodeZeroAudioProcessorEditor::setupAccessibility()
{
    setTitle (productName);
    // The window is the screen reader's parent of its controls, so the walk
    // below decides their order and which of the children it sees.
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    // Every control's name and help come from its row. The ratio keys are
    // named after their choices ("Ratio 12"), the meter after its mode.
    const auto& ratioChoices = getRatioChoices();

    for (const auto& row : EditorControls::all)
    {
        const auto components = componentsOf (row);

        for (size_t i = 0; i < components.size(); ++i)
        {
            auto* control = components[i];

            if (row.kind == EditorControls::Kind::ratioKeys)
                control->setTitle (juce::String (row.title) + " " + ratioChoices[(int) i].toLowerCase());
            else if (*row.title != 0)
                control->setTitle (row.title);

            if (auto* tooltipClient = dynamic_cast<juce::SettableTooltipClient*> (control); tooltipClient != nullptr && *row.tooltip != 0)
                tooltipClient->setTooltip (row.tooltip);
        }
    }

    // GR and OUT still only select (a click never darkens them); marking
    // them toggleable lets a screen reader report which one is on.
    grButton.setToggleable (true);
    outButton.setToggleable (true);

    // The captions are only printed words: the controls carry their names.
    for (auto* k : knobs)
        k->label.setAccessible (false);
    powerLabel.setAccessible (false);

    // The window itself can hold the keyboard without using a single key, so
    // every key goes on to the host's shortcuts: a host that hands the window
    // the focus puts it here, and so does Escape from a control. Tab goes on
    // from here to the controls.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    controlKeys.onEscape = [this] { grabKeyboardFocus(); };
    controlKeys.onKeyboardUse = [this] { focusRing.keyboardUsed(); };
    addKeyListener (&controlKeys);

    for (auto* control : controlsInPanelOrder())
    {
        // The meter is read, not operated.
        if (control == &vuMeter)
            continue;

        // A click never moves the keyboard onto a control: the host keeps its
        // shortcuts (Space, arrows) for a mouse user. The keyboard gets here
        // with Tab, or with a screen reader.
        control->setWantsKeyboardFocus (true);
        control->setMouseClickGrabsKeyboardFocus (false);
        control->addKeyListener (&controlKeys);
    }
}

std::vector<juce::Component*> VodeZeroAudioProcessorEditor::componentsOf (const EditorControls::Control& row)
{
    using EditorControls::Kind;

    switch (row.kind)
    {
        case Kind::largeKnob:
        case Kind::knob:
            return { &knob (*row.parameter).slider };
        case Kind::ratioKeys:
            return { ratioButtons.begin(), ratioButtons.end() };
        case Kind::meter:
            return { &vuMeter };
        case Kind::powerSwitch:
            return { &powerSwitch };
        case Kind::trimButton:
            return { &trimButton };
        case Kind::gainReductionButton:
            return { &grButton };
        case Kind::outputButton:
            return { &outButton };
        case Kind::autoCheckButton:
            return { &autoCheckButton };
        case Kind::statusLink:
            return { &statusLink };
    }

    return {};
}

// The table's order: panel by panel, left to right, then the footer.
std::vector<juce::Component*> VodeZeroAudioProcessorEditor::controlsInPanelOrder()
{
    std::vector<juce::Component*> controls;

    for (const auto& row : EditorControls::all)
        for (auto* control : componentsOf (row))
            controls.push_back (control);

    return controls;
}

std::unique_ptr<juce::ComponentTraverser> VodeZeroAudioProcessorEditor::createFocusTraverser()
{
    return std::make_unique<PanelOrderTraverser> (controlsInPanelOrder(), PanelOrderTraverser::Walk::screenReader);
}

std::unique_ptr<juce::ComponentTraverser> VodeZeroAudioProcessorEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<PanelOrderTraverser> (controlsInPanelOrder(), PanelOrderTraverser::Walk::keyboard);
}

std::unique_ptr<juce::AccessibilityHandler> VodeZeroAudioProcessorEditor::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

// Holding the keyboard itself, the window uses no key but Tab and Shift+Tab,
// which go on to the first or the last control, and Shift+F10, which opens
// the scale menu from anywhere in the window (keys that a control leaves
// unused pass through here too, and the rest are left alone).
bool VodeZeroAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // The scale menu is the window's, wherever in it the keyboard is.
    if (key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0) && hasKeyboardFocus (true))
    {
        showScaleMenu (std::nullopt);
        return true;
    }

    const bool forwards = key == juce::KeyPress (juce::KeyPress::tabKey);
    const bool backwards = key == juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);

    if (! hasKeyboardFocus (false) || ! (forwards || backwards))
        return false;

    auto walk = createKeyboardFocusTraverser();

    if (auto* control = forwards ? walk->getNextComponent (this) : walk->getPreviousComponent (this))
        control->grabKeyboardFocus();

    return true;
}

void VodeZeroAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    focusRing.paint (g);
}
