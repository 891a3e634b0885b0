#pragma once

#include "engine/processor/ParameterTable.h"

#include <array>
#include <cstddef>

// What the signal path takes once per block: every parameter's raw (plain)
// value, one float each in the table's order (ParameterTable.h), exactly as
// the processor reads it from the parameter's atomic value. How the values
// shape the sound (the core's settings, the wet proportion of the mix) is the
// signal path's business, not the reader's: whatever holds the parameters
// fills the values one by one and knows nothing of what they do.
//
// A fresh record holds every parameter's default, where a fresh plug-in
// stands.
struct SignalPathSettings
{
    std::array<float, ParameterTable::count> values = ParameterTable::defaults();

    float& operator[] (const ParameterTable::Parameter& parameter) noexcept
    {
        return values[static_cast<std::size_t> (parameter.index)];
    }

    float operator[] (const ParameterTable::Parameter& parameter) const noexcept
    {
        return values[static_cast<std::size_t> (parameter.index)];
    }
};
