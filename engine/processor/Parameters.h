#pragma once

#include "engine/processor/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The parameters as the framework holds them, made from their table
// (ParameterTable.h).

// The ratio texts, shared by the "ratio" parameter and the editor's buttons.
const juce::StringArray& getRatioChoices();

// One framework parameter for every row of the table, in its order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
