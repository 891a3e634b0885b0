#pragma once

// Runs the half-band filters of HalfBandKernels.h on the widest registers the
// processor offers: AVX (eight outputs per register) when the processor and
// the operating system support it, checked once at run time, otherwise
// SSE2, the x64 baseline (or the scalar loops elsewhere). Every lane does
// the same float operations in the same order whatever the width, so the
// choice changes the speed and never a bit of the result.

#include "engine/stage/HalfBandKernels.h"

// Whether this build has the AVX filters (HalfBandAvx.cpp): on x64, unless
// it is built with its scalar code.
#if (defined(__x86_64__) || defined(_M_X64)) && ! defined(ZEVO_FORCE_SCALAR)
#define ZEVO_HALFBAND_AVX 1
#else
#define ZEVO_HALFBAND_AVX 0
#endif

namespace halfband
{
    enum class Registers
    {
        baseline,  // SSE2 on x64, scalar elsewhere
        avx
    };

    // The widest registers usable here.
    Registers widestAvailable();

    namespace avx
    {
        // The register loops of HalfBandKernels.h with AvxLanes, eight
        // outputs to a register (HalfBandAvx.cpp, the one file compiled for
        // AVX). Each does the largest whole number of its steps that fits in
        // count and returns how many outputs that was; the baseline loops do
        // the rest. Call only where widestAvailable() says AVX; where this
        // build has no AVX filters they do nothing and return 0.
        int upsample (const UpTaps&, const float* h, float* out, int count);
        int upsample (const UpTaps&, const float* hLeft, const float* hRight, float* outLeft, float* outRight, int count);
        int downsample (const DownTaps&, const float* even, const float* odd, float* out, int count);
        int downsample (const DownTaps&, const float* evenLeft, const float* oddLeft, const float* evenRight,
                        const float* oddRight, float* outLeft, float* outRight, int count);
    }

    // The four filter runs of HalfBandKernels.h, on the registers chosen at
    // construction.
    class FilterRunner
    {
    public:
        explicit FilterRunner (Registers r = widestAvailable()) : registers (r) {}

        void upsample (const UpTaps& t, const float* h, float* out, int count) const
        {
            const int done = registers == Registers::avx ? avx::upsample (t, h, out, count) : 0;
            halfband::upsample (t, h + done, out + 2 * done, count - done);
        }

        void upsample (const UpTaps& t, const float* hLeft, const float* hRight, float* outLeft, float* outRight, int count) const
        {
            const int done = registers == Registers::avx ? avx::upsample (t, hLeft, hRight, outLeft, outRight, count) : 0;
            halfband::upsample (t, hLeft + done, hRight + done, outLeft + 2 * done, outRight + 2 * done, count - done);
        }

        void downsample (const DownTaps& t, const float* even, const float* odd, float* out, int count) const
        {
            const int done = registers == Registers::avx ? avx::downsample (t, even, odd, out, count) : 0;
            halfband::downsample (t, even + done, odd + done, out + done, count - done);
        }

        void downsample (const DownTaps& t, const float* evenLeft, const float* oddLeft, const float* evenRight,
                         const float* oddRight, float* outLeft, float* outRight, int count) const
        {
            const int done = registers == Registers::avx
                                 ? avx::downsample (t, evenLeft, oddLeft, evenRight, oddRight, outLeft, outRight, count)
                                 : 0;
            halfband::downsample (t, evenLeft + done, oddLeft + done, evenRight + done, oddRight + done, outLeft + done,
                                  outRight + done, count - done);
        }

    private:
        Registers registers;
    };
}
