// The benchmark's four measurements, once each, for counting instructions
// under callgrind (the machine the benchmark runs on is shared, so its times
// wander; instruction counts do not). bench/count.sh runs it for every rate
// and block size and prints instructions per stereo frame.
//
//   zevo_count core|plugin|floor|own-floor RATE BLOCK
//
// Only what happens inside measure() is meant to be counted
// (--toggle-collect='*measure*'); it processes one second of audio after a
// warm-up of the same length.
#include "bench/Workloads.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace
{
#if defined(_MSC_VER)
    __declspec(noinline)
#else
    __attribute__ ((noinline))
#endif
        void measure (const std::function<void()>& block, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            block();
    }
}

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s core|plugin|floor|own-floor RATE BLOCK\n", argv[0]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceScope;
    const auto what = std::string (argv[1]);
    const auto rate = std::atof (argv[2]);
    const auto blockSize = std::atoi (argv[3]);
    const auto blocks = juce::jmax (1, (int) (rate / blockSize));

    auto workload = bench::makeWorkload (what, rate, blockSize);
    if (workload == nullptr)
    {
        std::fprintf (stderr, "unknown measurement '%s'\n", what.c_str());
        return 2;
    }
    const std::function<void()> block = [&] { workload->processOneBlock(); };

    measure ([] {}, 0);  // keeps the symbol for --toggle-collect even if unused
    for (int b = 0; b < blocks; ++b)
        block();  // warm-up, not counted
    measure (block, blocks);
    std::printf ("frames %lld\n", (long long) blocks * blockSize);
    return 0;
}
