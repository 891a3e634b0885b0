#pragma once

// Small steps shared by the compressor core's per-sample reference and its
// chunk loops, so both read the same definitions.

#include <cmath>

namespace corestep
{
    // Level and slope of the soft knee for an overshoot v (dB above threshold)
    // and a knee width w (dB). Below the knee nothing happens; inside it the
    // level grows quadratically from 0 so that level and slope are continuous
    // at both ends; above it the overshoot passes unchanged.
    struct KneePoint
    {
        double level;  // y
        double slope;  // d = dy/dv
    };

    inline KneePoint softKnee (double v, double w)
    {
        if (2.0 * v < -w)
            return { 0.0, 0.0 };

        if (2.0 * v <= w)
        {
            const double u = v + w / 2.0;
            return { u * u / (2.0 * w), u / w };
        }

        return { v, 1.0 };
    }

    // Non-finite samples (NaN, +inf, -inf) are treated as silence, both for the
    // detector and for the output. One bad sample from upstream would otherwise
    // poison the gain reduction, the program memory and the DC blocker for good
    // (they all feed back into themselves), and the plug-in would stay silent or
    // broken until the next prepare. With this rule the state always stays
    // finite, and every later finite sample is processed exactly as if the bad
    // one had been a 0.
    inline float finiteOrSilence (float sample)
    {
        return std::isfinite (sample) ? sample : 0.0f;
    }

    // Memory of the DC blocker for one channel.
    struct DcBlockState
    {
        double lastShaped = 0.0;  // previous shaper output of this channel
        double lastOutput = 0.0;  // previous DC-blocker output of this channel
    };
}
