#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One key of the ratio column. It draws and clicks as a plain toggle button;
// what differs is how a screen reader sees it: as one choice of a group, marked
// when it is the selected ratio, that can be selected but never switched off.
// (The framework's toggle handler would offer "toggle", which on the lit key
// would darken it while the ratio stays as it is.)
class RatioButton : public juce::ToggleButton
{
public:
    using juce::ToggleButton::ToggleButton;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};
