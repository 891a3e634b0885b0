/*
 * Runs the half-band up- and downsampling sums eight outputs to an AVX register, and finds out
 * whether the processor can do so. Each avx:: function works through whole blocks from the start
 * of the run and returns how many outputs per channel it finished; the remainder is left unwritten
 * for the caller. They may be called only when widestAvailable() gives Registers::avx, since AVX
 * instructions fault elsewhere. On other architectures the same functions exist but finish
 * nothing.
 */
#include "engine/HalfBandFilterRunner.h"

#if defined(__x86_64__) || defined(_M_X64)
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
        // A function-local static: the first call runs the detection, even if several threads
        // arrive together, and later calls just read the stored answer.
        static const Registers widest = []
        {
 #if defined(_MSC_VER) && ! defined(__clang__)
            // AVX in the processor, and its registers saved by the operating
            // system (OSXSAVE, then XCR0's SSE and AVX state bits).
            int info[4];
            __cpuid (info, 1);
            const bool avx = (info[2] & (1 << 28)) != 0;
            // The order of the tests matters: _xgetbv is itself an illegal instruction unless the
            // OSXSAVE bit is set, so && has to stop before it. Mask 6 is bits 1 and 2, and both
            // must be set.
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
        template <int taps>
        ZEVO_TARGET_AVX inline void pairSums8 (const Taps<taps>& t, const float* a, const float* b, __m256& sumA, __m256& sumB)
        {
            // Reads a[-span] up to a[7], and the same for b, so span older samples must lie in
            // front of each run. With 119 taps, span is 59 and there are 30 pairs: j = 0 adds
            // a[-59] to a[0], j = 29 adds a[-30] to a[-29].
            constexpr int span = Taps<taps>::span;
            __m256 accumulatorA = _mm256_setzero_ps();
            __m256 accumulatorB = _mm256_setzero_ps();
            ZEVO_UNROLL_FULLY
            for (int j = 0; j < Taps<taps>::pairs; ++j)
            {
                // The aligned load faults on a misaligned address; each row of pair is eight
                // floats, 32 bytes, so alignas (32) on the array aligns every row.
                const __m256 coefficient = _mm256_load_ps (t.pair[j]);
                const __m256 pairA = _mm256_add_ps (_mm256_loadu_ps (a + j - span), _mm256_loadu_ps (a - j));
                const __m256 pairB = _mm256_add_ps (_mm256_loadu_ps (b + j - span), _mm256_loadu_ps (b - j));
                // Multiply and add stay separate, and j runs upwards, so that each lane rounds
                // exactly as pairSum does.
                accumulatorA = _mm256_add_ps (accumulatorA, _mm256_mul_ps (pairA, coefficient));
                accumulatorB = _mm256_add_ps (accumulatorB, _mm256_mul_ps (pairB, coefficient));
            }
            sumA = accumulatorA;
            sumB = accumulatorB;
        }

        ZEVO_TARGET_AVX inline __m256 upOdd8 (const UpTaps& t, const float* newest)
        {
            // Lane k is newest[k - 29] times the centre tap, the same product as out[1] in
            // upsampleOne.
            return _mm256_mul_ps (_mm256_loadu_ps (newest - upOddDelay), _mm256_load_ps (t.centre));
        }

        // Eight outputs of the upsampler into out[0..15]: even, odd, even...
        // The unpacks work within each half of the register, so the halves
        // are put back in order afterwards.
        ZEVO_TARGET_AVX inline void storeUpsampled8 (float* out, __m256 even, __m256 odd)
        {
            const __m256 low = _mm256_unpacklo_ps (even, odd);   // e0 o0 e1 o1 | e4 o4 e5 o5
            const __m256 high = _mm256_unpackhi_ps (even, odd);  // e2 o2 e3 o3 | e6 o6 e7 o7
            // 0x20 joins the two lower halves (e0 o0 to e3 o3), 0x31 the two upper ones (e4 o4 to
            // e7 o7).
            _mm256_storeu_ps (out, _mm256_permute2f128_ps (low, high, 0x20));
            _mm256_storeu_ps (out + 8, _mm256_permute2f128_ps (low, high, 0x31));
        }

        ZEVO_TARGET_AVX inline __m256 downOutput8 (const DownTaps& t, __m256 sum, const float* oddNewest)
        {
            // The centre product is added last, as in downsampleOne; adding it earlier could
            // change the rounding.
            return _mm256_add_ps (sum, _mm256_mul_ps (_mm256_loadu_ps (oddNewest - downOddDelay), _mm256_load_ps (t.centre)));
        }
    }

    namespace avx
    {
        ZEVO_TARGET_AVX int upsample (const UpTaps& t, const float* h, float* out, int count)
        {
            int i = 0;
            // A count of 45 gives two blocks and returns 32, leaving 13 outputs that start at h +
            // 32 and out + 64.
            for (; i + 16 <= count; i += 16)
            {
                __m256 evenA, evenB;
                pairSums8 (t, h + i, h + i + 8, evenA, evenB);
                storeUpsampled8 (out + 2 * i, evenA, upOdd8 (t, h + i));
                // This reads h after the line above has written to out, so the two must not
                // overlap.
                storeUpsampled8 (out + 2 * i + 16, evenB, upOdd8 (t, h + i + 8));
            }
            return i;
        }

        ZEVO_TARGET_AVX int upsample (const UpTaps& t, const float* hLeft, const float* hRight, float* outLeft,
                                      float* outRight, int count)
        {
            int i = 0;
            // The two channels fill the two accumulators, so a block is 8 outputs per channel: a
            // count of 45 returns 40.
            for (; i + 8 <= count; i += 8)
            {
                __m256 evenLeft, evenRight;
                pairSums8 (t, hLeft + i, hRight + i, evenLeft, evenRight);
                storeUpsampled8 (outLeft + 2 * i, evenLeft, upOdd8 (t, hLeft + i));
                storeUpsampled8 (outRight + 2 * i, evenRight, upOdd8 (t, hRight + i));
            }
            return i;
        }

        ZEVO_TARGET_AVX int downsample (const DownTaps& t, const float* even, const float* odd, float* out, int count)
        {
            int i = 0;
            for (; i + 16 <= count; i += 16)
            {
                __m256 sumA, sumB;
                // Only the even phase goes through the pair sums; the odd phase contributes just
                // its centre-tap product, read 20 samples back.
                pairSums8 (t, even + i, even + i + 8, sumA, sumB);
                _mm256_storeu_ps (out + i, downOutput8 (t, sumA, odd + i));
                _mm256_storeu_ps (out + i + 8, downOutput8 (t, sumB, odd + i + 8));
            }
            return i;
        }

        ZEVO_TARGET_AVX int downsample (const DownTaps& t, const float* evenLeft, const float* oddLeft,
                                        const float* evenRight, const float* oddRight, float* outLeft, float* outRight,
                                        int count)
        {
            int i = 0;
            for (; i + 8 <= count; i += 8)
            {
                __m256 sumLeft, sumRight;
                pairSums8 (t, evenLeft + i, evenRight + i, sumLeft, sumRight);
                _mm256_storeu_ps (outLeft + i, downOutput8 (t, sumLeft, oddLeft + i));
                _mm256_storeu_ps (outRight + i, downOutput8 (t, sumRight, oddRight + i));
            }
            return i;
        }
    }
#else
    Registers widestAvailable() { return Registers::baseline; }

    namespace avx
    {
        // Returning 0 reports that no output was written, so the whole run remains for the caller.
        int upsample (const UpTaps&, const float*, float*, int) { return 0; }
        int upsample (const UpTaps&, const float*, const float*, float*, float*, int) { return 0; }
        int downsample (const DownTaps&, const float*, const float*, float*, int) { return 0; }
        int downsample (const DownTaps&, const float*, const float*, const float*, const float*, float*, float*, int) { return 0; }
    }
#endif
}
