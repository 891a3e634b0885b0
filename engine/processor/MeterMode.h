#pragma once

// What the editor's VU meter shows. The processor keeps it with the project
// (the state's root property "meterMode", as this integer), and the editor
// reads it back when it opens.
//
// The underlying integer is what saved projects hold, so the two values never
// change. A project may hold any other integer (an edited file, a later
// version's mode): it is kept as it is, stored again as it was read, and
// shown as the output level, as anything but gain reduction always was.
enum class MeterMode : int
{
    gainReduction = 0,
    output = 1
};

// Whether the meter shows the output level: every mode but gain reduction.
constexpr bool showsOutput (MeterMode mode) noexcept
{
    return mode != MeterMode::gainReduction;
}
