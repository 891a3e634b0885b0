#include "editor/ControlKeys.h"

#include <optional>

namespace
{
    // Shares of a knob's travel, so every knob takes the same number of
    // presses end to end whatever its range and skew.
    constexpr double stepShare = 0.01;
    constexpr double bigStepShare = 0.1;

    // The value a share of the travel away, snapped to the parameter's step.
    // Near a skewed end a small share can snap back to where it started; then
    // the knob moves by one parameter step, so a key always moves it.
    double stepped (juce::Slider& slider, double share)
    {
        const double now = slider.getValue();
        const auto range = slider.getNormalisableRange();
        const double position = juce::jlimit (0.0, 1.0, slider.valueToProportionOfLength (now) + share);
        const double target = range.snapToLegalValue (slider.proportionOfLengthToValue (position));

        if (target != now || range.interval <= 0.0)
            return target;

        return range.snapToLegalValue (now + (share > 0.0 ? range.interval : -range.interval));
    }

    // Where a key takes a knob, or nothing when it is not a knob key.
    std::optional<double> knobTarget (juce::Slider& slider, const juce::KeyPress& key)
    {
        if (key.getModifiers().isAnyModifierKeyDown())
            return std::nullopt;

        const int code = key.getKeyCode();

        if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
            return stepped (slider, stepShare);
        if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
            return stepped (slider, -stepShare);
        if (code == juce::KeyPress::pageUpKey)
            return stepped (slider, bigStepShare);
        if (code == juce::KeyPress::pageDownKey)
            return stepped (slider, -bigStepShare);
        if (code == juce::KeyPress::homeKey)
            return slider.getMinimum();
        if (code == juce::KeyPress::endKey)
            return slider.getMaximum();

        return std::nullopt;
    }
}

bool ControlKeys::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    // Tab is the window's to move the focus with, but it is the keyboard in
    // use all the same.
    if (key == juce::KeyPress (juce::KeyPress::tabKey)
        || key == juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0))
    {
        keyboardUsed();
        return false;
    }

    bool used = false;

    if (auto* slider = dynamic_cast<juce::Slider*> (origin))
        used = moveKnob (*slider, key) || leave (key);
    else if (auto* button = dynamic_cast<juce::Button*> (origin))
        used = pressButton (*button, key) || leave (key);

    if (used)
        keyboardUsed();

    return used;
}

void ControlKeys::keyboardUsed()
{
    if (onKeyboardUse != nullptr)
        onKeyboardUse();
}

bool ControlKeys::leave (const juce::KeyPress& key)
{
    if (key != juce::KeyPress (juce::KeyPress::escapeKey) || onEscape == nullptr)
        return false;

    onEscape();
    return true;
}

bool ControlKeys::moveKnob (juce::Slider& slider, const juce::KeyPress& key)
{
    const auto target = knobTarget (slider, key);

    if (! target.has_value())
        return false;

    // At an end the key is still ours (it must not slip through to the host
    // as, say, a transport move), but nothing changes and no gesture is sent.
    if (*target != slider.getValue())
    {
        // The attachment turns the drag notifications into the host's
        // begin and end of a gesture.
        const juce::Slider::ScopedDragNotification gesture (slider);
        slider.setValue (*target, juce::sendNotificationSync);
    }

    return true;
}

bool ControlKeys::pressButton (juce::Button& button, const juce::KeyPress& key)
{
    if (key != juce::KeyPress (juce::KeyPress::spaceKey) && key != juce::KeyPress (juce::KeyPress::returnKey))
        return false;

    // The same path as a click: the button's own handling makes the gesture.
    button.triggerClick();
    return true;
}
