// The chunk loops' own maths (FastMath.h): the paired functions the SSE2
// build runs must give each lane the bits the scalar function gives alone.

#include "engine/core/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

TEST (CompressorCoreFastMath, PairedFunctionsGiveTheScalarFunctionsBits)
{
    // The chunk loops take two exps or two logs in one call; each lane must
    // give exactly what the scalar function gives for that value alone, so
    // that the SSE2 build and the scalar build produce the same samples.
    std::mt19937 random (7u);
    std::uniform_real_distribution<double> nepers (-699.0, 20.0), level (-140.0, 60.0);
    const auto sameBits = [] (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; };

    std::vector<double> gains { 0.0, -0.0, -1e-300, -1e-17, 1e-17, -699.9, -0.5, 0.5 };
    for (int i = 0; i < 20000; ++i)
        gains.push_back (nepers (random));
    long firstExpApart = -1;
    for (size_t i = 0; i + 1 < gains.size() && firstExpApart < 0; ++i)
    {
        const auto pair = fastmath::expPair (gains[i], gains[i + 1]);
        if (! (sameBits (pair.first, fastmath::exp (gains[i])) && sameBits (pair.second, fastmath::exp (gains[i + 1]))))
            firstExpApart = static_cast<long> (i);
    }
    EXPECT_EQ (firstExpApart, -1) << "the pair of exps from this index on: "
                                  << (firstExpApart < 0 ? 0.0 : gains[static_cast<size_t> (firstExpApart)]) << " nepers and the next";
    EXPECT_EQ (fastmath::exp (0.0), 1.0);
    EXPECT_EQ (fastmath::exp (-0.0), 1.0);

#if ZEVO_SSE2
    int firstLogApart = -1;
    double apartA = 0.0, apartB = 0.0;
    for (int i = 0; i < 20000 && firstLogApart < 0; ++i)
    {
        const double a = std::pow (10.0, level (random) / 20.0) + 0.000001;
        const double b = std::pow (10.0, level (random) / 20.0) + 0.000001;
        double both[2];
        _mm_storeu_pd (both, fastmath::decibelsPair (_mm_set_pd (b, a)));
        if (! (sameBits (both[0], fastmath::decibels (a)) && sameBits (both[1], fastmath::decibels (b))))
        {
            firstLogApart = i;
            apartA = a;
            apartB = b;
        }
    }
    EXPECT_EQ (firstLogApart, -1) << "the pair of decibels of " << apartA << " and " << apartB;
#endif
}
