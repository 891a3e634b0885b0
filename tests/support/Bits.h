#pragma once

// A sample's or a state's exact bits, for comparisons that must hold bit for
// bit (and print something readable when they don't).
#include <cstdint>
#include <cstring>

namespace testbits
{
    inline std::uint32_t bitsOf (float x)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits;
    }

    inline std::uint64_t bitsOf (double x)
    {
        std::uint64_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits;
    }
}
