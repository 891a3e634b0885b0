#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The round on/off switch: a metal ring around a cap that glows red when the
// compressor is in. Its state is the "active" parameter, through the editor's
// attachment.
class PowerSwitch : public juce::ToggleButton
{
public:
    PowerSwitch() = default;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
