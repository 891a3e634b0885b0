// The oversampler's filter loops eight lanes wide: HalfBandKernels.h's
// register loops with AvxLanes. This is the one file compiled for AVX
// (cmake/AvxSources.cmake); its functions run only where
// halfband::widestAvailable() found AVX. Every lane does the same float
// operations in the same order as at SSE2's width, so the choice changes
// the speed and never a bit of the result.
//
// Compiled for AVX, this file must emit nothing other files share
// (engine/simd/Avx.h says why): it instantiates the register loops with
// AvxLanes and calls nothing else.
#include "engine/stage/HalfBandFilterRunner.h"

#if ZEVO_HALFBAND_AVX
#include "engine/simd/Avx.h"

namespace halfband::avx
{
    using simd::AvxLanes;

    int upsample (const UpTaps& t, const float* h, float* out, int count)
    {
        return upsampleRegisters<AvxLanes> (t, h, out, count);
    }

    int upsample (const UpTaps& t, const float* hLeft, const float* hRight, float* outLeft, float* outRight, int count)
    {
        return upsampleRegisters<AvxLanes> (t, hLeft, hRight, outLeft, outRight, count);
    }

    int downsample (const DownTaps& t, const float* even, const float* odd, float* out, int count)
    {
        return downsampleRegisters<AvxLanes> (t, even, odd, out, count);
    }

    int downsample (const DownTaps& t, const float* evenLeft, const float* oddLeft, const float* evenRight,
                    const float* oddRight, float* outLeft, float* outRight, int count)
    {
        return downsampleRegisters<AvxLanes> (t, evenLeft, oddLeft, evenRight, oddRight, outLeft, outRight, count);
    }
}
#else
namespace halfband::avx
{
    int upsample (const UpTaps&, const float*, float*, int) { return 0; }
    int upsample (const UpTaps&, const float*, const float*, float*, float*, int) { return 0; }
    int downsample (const DownTaps&, const float*, const float*, float*, int) { return 0; }
    int downsample (const DownTaps&, const float*, const float*, const float*, const float*, float*, float*, int) { return 0; }
}
#endif
