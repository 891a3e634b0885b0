#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The eight automatable parameters. Their string IDs are what hosts automate
// and what saved projects store, so they never change.
namespace ParameterIds
{
    inline constexpr const char* input = "input";
    inline constexpr const char* output = "output";
    inline constexpr const char* attack = "attack";
    inline constexpr const char* release = "release";
    inline constexpr const char* ratio = "ratio";
    inline constexpr const char* mix = "mix";
    inline constexpr const char* trim = "trim";
    inline constexpr const char* active = "active";

    // Every ID, in the order the host sees the parameters.
    inline constexpr const char* all[] = { input, output, attack, release, ratio, mix, trim, active };

    // The version hint every parameter was introduced with.
    inline constexpr int versionHint = 1;
}

// The ratio texts, shared by the "ratio" parameter and the editor's buttons.
const juce::StringArray& getRatioChoices();

// Value text "<number> <unit>" with the given decimals; any text that starts
// with a number parses back.
juce::AudioParameterFloatAttributes unitAttributes (const juce::String& unit, int decimals);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
