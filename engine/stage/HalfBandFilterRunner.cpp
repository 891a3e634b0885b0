#include "engine/stage/HalfBandFilterRunner.h"

#if ZEVO_HALFBAND_AVX && defined(_MSC_VER) && ! defined(__clang__)
#include <immintrin.h>  // _xgetbv
#include <intrin.h>     // __cpuid
#endif

namespace halfband
{
#if ZEVO_HALFBAND_AVX
    Registers widestAvailable()
    {
        static const Registers widest = [] {
#if defined(_MSC_VER) && ! defined(__clang__)
            // AVX in the processor, and its registers saved by the operating
            // system (OSXSAVE, then XCR0's SSE and AVX state bits).
            int info[4];
            __cpuid (info, 1);
            const bool avx = (info[2] & (1 << 28)) != 0;
            const bool osSavesRegisters = (info[2] & (1 << 27)) != 0 && (_xgetbv (0) & 6) == 6;
            return avx && osSavesRegisters ? Registers::avx : Registers::baseline;
#else
            // The compiler's check covers the operating system's support.
            return __builtin_cpu_supports ("avx") ? Registers::avx : Registers::baseline;
#endif
        }();
        return widest;
    }
#else
    Registers widestAvailable()
    {
        return Registers::baseline;
    }
#endif
}
