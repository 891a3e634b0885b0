#include "engine/stage/HalfBandFilterRunner.h"

#if (defined(__x86_64__) || defined(_M_X64)) && ! defined(ZEVO_FORCE_SCALAR)
#define ZEVO_HALFBAND_AVX 1
#include <immintrin.h>
#if defined(_MSC_VER) && ! defined(__clang__)
#include <intrin.h>
// MSVC compiles AVX intrinsics anywhere; the run-time check guards them.
#define ZEVO_TARGET_AVX
#else
// Only these functions are built for AVX; everything else in the plug-in
// stays on the SSE2 baseline.
#define ZEVO_TARGET_AVX __attribute__ ((target ("avx")))
#endif
#else
#define ZEVO_HALFBAND_AVX 0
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

    namespace
    {
        // pairSums of HalfBandKernels.h, eight lanes to a register.
        template <int taps, typename Stream, int n>
        ZEVO_TARGET_AVX inline void pairSums8 (const Taps<taps>& t, const Stream (&streams)[n], __m256 (&sums)[n])
        {
            constexpr int span = Taps<taps>::span;
            for (int s = 0; s < n; ++s)
                sums[s] = _mm256_setzero_ps();

            ZEVO_UNROLL_FULLY
            for (int j = 0; j < Taps<taps>::pairs; ++j)
            {
                const __m256 coefficient = _mm256_load_ps (t.pair[j]);
                for (int s = 0; s < n; ++s)
                {
                    const float* newest = streams[s].newest;
                    const __m256 pair = _mm256_add_ps (_mm256_loadu_ps (newest + j - span), _mm256_loadu_ps (newest - j));
                    sums[s] = _mm256_add_ps (sums[s], _mm256_mul_ps (pair, coefficient));
                }
            }
        }

        // upsampleFour of HalfBandKernels.h, eight outputs of each stream.
        // The unpacks work within each half of the register, so the halves
        // are put back in order afterwards.
        template <int n>
        ZEVO_TARGET_AVX inline void upsampleEight (const UpTaps& t, const UpStream (&streams)[n])
        {
            __m256 even[n];
            pairSums8 (t, streams, even);

            for (int s = 0; s < n; ++s)
            {
                const __m256 odd = _mm256_mul_ps (_mm256_loadu_ps (streams[s].newest - upOddDelay), _mm256_load_ps (t.centre));
                const __m256 low = _mm256_unpacklo_ps (even[s], odd);   // e0 o0 e1 o1 | e4 o4 e5 o5
                const __m256 high = _mm256_unpackhi_ps (even[s], odd);  // e2 o2 e3 o3 | e6 o6 e7 o7
                _mm256_storeu_ps (streams[s].out, _mm256_permute2f128_ps (low, high, 0x20));
                _mm256_storeu_ps (streams[s].out + 8, _mm256_permute2f128_ps (low, high, 0x31));
            }
        }

        // downsampleFour of HalfBandKernels.h, eight outputs of each stream.
        template <int n>
        ZEVO_TARGET_AVX inline void downsampleEight (const DownTaps& t, const DownStream (&streams)[n])
        {
            __m256 sums[n];
            pairSums8 (t, streams, sums);

            for (int s = 0; s < n; ++s)
            {
                const __m256 centre = _mm256_mul_ps (_mm256_loadu_ps (streams[s].odd - downOddDelay), _mm256_load_ps (t.centre));
                _mm256_storeu_ps (streams[s].out, _mm256_add_ps (sums[s], centre));
            }
        }
    }

    namespace avx
    {
        ZEVO_TARGET_AVX int upsample (const UpTaps& t, const float* h, float* out, int count)
        {
            int i = 0;
            for (; i + 32 <= count; i += 32)
                upsampleEight<4> (t, { { h + i, out + 2 * i }, { h + i + 8, out + 2 * i + 16 }, { h + i + 16, out + 2 * i + 32 }, { h + i + 24, out + 2 * i + 48 } });
            for (; i + 8 <= count; i += 8)
                upsampleEight<1> (t, { { h + i, out + 2 * i } });
            return i;
        }

        ZEVO_TARGET_AVX int upsample (const UpTaps& t, const float* hLeft, const float* hRight, float* outLeft,
                                      float* outRight, int count)
        {
            int i = 0;
            for (; i + 16 <= count; i += 16)
                upsampleEight<4> (t, { { hLeft + i, outLeft + 2 * i }, { hRight + i, outRight + 2 * i }, { hLeft + i + 8, outLeft + 2 * i + 16 }, { hRight + i + 8, outRight + 2 * i + 16 } });
            for (; i + 8 <= count; i += 8)
                upsampleEight<2> (t, { { hLeft + i, outLeft + 2 * i }, { hRight + i, outRight + 2 * i } });
            return i;
        }

        ZEVO_TARGET_AVX int downsample (const DownTaps& t, const float* even, const float* odd, float* out, int count)
        {
            int i = 0;
            for (; i + 32 <= count; i += 32)
                downsampleEight<4> (t, { { even + i, odd + i, out + i }, { even + i + 8, odd + i + 8, out + i + 8 }, { even + i + 16, odd + i + 16, out + i + 16 }, { even + i + 24, odd + i + 24, out + i + 24 } });
            for (; i + 8 <= count; i += 8)
                downsampleEight<1> (t, { { even + i, odd + i, out + i } });
            return i;
        }

        ZEVO_TARGET_AVX int downsample (const DownTaps& t, const float* evenLeft, const float* oddLeft,
                                        const float* evenRight, const float* oddRight, float* outLeft, float* outRight,
                                        int count)
        {
            int i = 0;
            for (; i + 16 <= count; i += 16)
                downsampleEight<4> (t, { { evenLeft + i, oddLeft + i, outLeft + i }, { evenRight + i, oddRight + i, outRight + i }, { evenLeft + i + 8, oddLeft + i + 8, outLeft + i + 8 }, { evenRight + i + 8, oddRight + i + 8, outRight + i + 8 } });
            for (; i + 8 <= count; i += 8)
                downsampleEight<2> (t, { { evenLeft + i, oddLeft + i, outLeft + i }, { evenRight + i, oddRight + i, outRight + i } });
            return i;
        }
    }
#else
    Registers widestAvailable()
    {
        return Registers::baseline;
    }

    namespace avx
    {
        int upsample (const UpTaps&, const float*, float*, int) { return 0; }
        int upsample (const UpTaps&, const float*, const float*, float*, float*, int) { return 0; }
        int downsample (const DownTaps&, const float*, const float*, float*, int) { return 0; }
        int downsample (const DownTaps&, const float*, const float*, const float*, const float*, float*, float*, int) { return 0; }
    }
#endif
}
