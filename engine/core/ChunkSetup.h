#pragma once

// What the chunk loops derive from the core's block settings and
// coefficients. It is made again only when those change (a new ratio mode,
// new attack or release times, a prepare), not at every chunk: most blocks
// change none of them.

namespace corechunk
{
    // The gain computer's constants for one ratio mode (ChunkGainComputer.h).
    struct GainComputerShape
    {
        double slope = 0.0, curve = 0.0;
        double halfW = 0.0, inverseW = 0.0, inverseTwoW = 0.0;
        double curvePer20 = 0.0, curvePer10 = 0.0;
        // The bound on how fast f' changes per dB, per unit of slope (1 - alpha).
        double lipschitzPerSlopeWeight = 0.0;
        // Below this peak no Newton iterate can reach the knee.
        double quietPeak = 0.0;
    };

    struct ChunkSetup
    {
        // Whether every setting and coefficient the chunk loops rely on is
        // finite and in its normal range (the running state is checked at
        // every chunk).
        bool settingsFit = false;
        GainComputerShape shape;
    };
}
