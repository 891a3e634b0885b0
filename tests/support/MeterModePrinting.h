#pragma once

// A failed comparison of meter modes names the stored integer, rather than
// the bytes the test framework prints for an enum it cannot convert.
#include "engine/processor/MeterMode.h"

#include <ostream>

inline void PrintTo (MeterMode mode, std::ostream* os)
{
    *os << "MeterMode " << static_cast<int> (mode);
}
