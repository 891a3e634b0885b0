#include "editor/VodeZeroAudioProcessorEditor.h"

#include "editor/PanelOrderTraverser.h"
#include "engine/Parameters.h"
#include "engine/ProductName.h"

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

    inputKnob.slider.setTitle ("Input");
    outputKnob.slider.setTitle ("Output");
    attackKnob.slider.setTitle ("Attack");
    releaseKnob.slider.setTitle ("Release");
    mixKnob.slider.setTitle ("Mix");

    const auto& ratioChoices = getRatioChoices();

    for (int i = 0; i < ratioButtons.size(); ++i)
        ratioButtons[i]->setTitle ("Ratio " + ratioChoices[i].toLowerCase());

    trimButton.setTitle ("Auto trim");
    powerSwitch.setTitle ("Power");
    grButton.setTitle ("Show gain reduction");
    outButton.setTitle ("Show output");
    autoCheckButton.setTitle ("Automatic update check");
    statusLink.setTitle ("Update status");

    // GR and OUT still only select (a click never darkens them); marking
    // them toggleable lets a screen reader report which one is on.
    grButton.setToggleable (true);
    outButton.setToggleable (true);

    // The captions are only printed words: the controls carry their names.
    for (auto* caption : { &inputKnob.label, &outputKnob.label, &attackKnob.label,
                           &releaseKnob.label, &mixKnob.label, &powerLabel })
        caption->setAccessible (false);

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

// Panel by panel, left to right: GAIN, TIME, RATIO, METER & MIX (the meter,
// then the row under it from the left), then the footer.
std::vector<juce::Component*> VodeZeroAudioProcessorEditor::controlsInPanelOrder()
{
    std::vector<juce::Component*> controls { &inputKnob.slider, &outputKnob.slider,
                                             &attackKnob.slider, &releaseKnob.slider };

    for (auto* button : ratioButtons)
        controls.push_back (button);

    for (auto* control : std::initializer_list<juce::Component*> { &vuMeter, &powerSwitch, &grButton, &outButton,
                                                                   &trimButton, &mixKnob.slider,
                                                                   &autoCheckButton, &statusLink })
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
// which go on to the first or the last control (keys that a control leaves
// unused pass through here too, and are left alone).
bool VodeZeroAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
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
