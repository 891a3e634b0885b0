#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The keys of a focused control, listened for on each control before the
// control's own handling (and on the window, for Tab):
// - knobs: Up/Right and Down/Left move one step (a hundredth of the travel),
//   Page Up/Down a big step (a tenth), Home/End go to the ends;
// - buttons: Space or Enter press them, as a click does.
// Each move is one host gesture, as a mouse drag or click is. Escape leaves
// the controls (see onEscape). Tab is seen but left to the window, which
// moves the focus. A key with a modifier, or any other key, is left alone, so
// it reaches the host's own shortcuts.
class ControlKeys : public juce::KeyListener
{
public:
    // Called for every key of ours and for Tab, so the focus can be shown.
    std::function<void()> onKeyboardUse;

    // Called for Escape: takes the keyboard off the controls.
    std::function<void()> onEscape;

    bool keyPressed (const juce::KeyPress&, juce::Component* origin) override;

private:
    void keyboardUsed();
    bool leave (const juce::KeyPress&);
    static bool moveKnob (juce::Slider&, const juce::KeyPress&);
    static bool pressButton (juce::Button&, const juce::KeyPress&);
};
