#pragma once

// The two filters of the 2x oversampler, one channel's run at a time: the
// upsampler's and the downsampler's half-band FIRs. They give the same bits as
// the framework's equiripple half-band stage (juce::dsp::Oversampling with
// filterHalfBandFIREquiripple), because every output is formed from the same
// float values with the same float operations in the same order:
//
//   sum = 0
//   for each symmetric pair of taps j = 0, 1, ...:   (tap 2j and its mirror)
//       sum = sum + (older input + newer input) * coefficient[2j]
//
// and then the centre tap. What differs is only where the inputs come from:
// the framework shifts its whole filter memory along for every input sample;
// here the inputs sit in a SampleHistory, so each window is read where it
// lies, and with SSE2 one register holds four consecutive outputs of a
// channel, each lane running exactly the sum above. Two runs (the two
// channels, or two stretches of one channel) go side by side, so that two
// chains of additions, which must stay in order, overlap in time.
//
// Nothing here may be reassociated: the build has no fast-math and no
// contraction into fused multiply-adds.

#include "engine/Sse2.h"

// The sums below have a fixed number of terms; written out in full they
// leave only the arithmetic, without a loop counter per term.
#if defined(__clang__)
 #define ZEVO_UNROLL_FULLY _Pragma ("clang loop unroll(full)")
#elif defined(__GNUC__)
 #define ZEVO_UNROLL_FULLY _Pragma ("GCC unroll 64")
#else
 #define ZEVO_UNROLL_FULLY
#endif

namespace halfband
{
    // The coefficients of one symmetric odd-length half-band FIR of `taps`
    // taps, as the loops below read them. Of the left half only every second
    // tap is non-zero; each of those pairs with its mirror image, and the
    // centre tap stands alone.
    template <int taps>
    struct Taps
    {
        static_assert (taps % 2 == 1, "a half-band FIR has an odd number of taps");

        // How far back the oldest input of a sum lies: the filter's memory.
        static constexpr int span = (taps - 1) / 2;
        // The symmetric pairs in a sum: taps 0, 2, 4, ... below the centre.
        static constexpr int pairs = (taps / 2 + 1) / 2;
        static constexpr int centreTap = taps / 2;

        // Each coefficient once per lane of the widest register used (eight
        // for AVX; SSE2 reads the first four).
        static constexpr int lanes = 8;
        alignas (32) float pair[pairs][lanes];
        alignas (32) float centre[lanes];

        // coefficients: the framework's design, all `taps` of them.
        void set (const float* coefficients)
        {
            for (int j = 0; j < pairs; ++j)
                for (int lane = 0; lane < lanes; ++lane)
                    pair[j][lane] = coefficients[2 * j];

            for (int lane = 0; lane < lanes; ++lane)
                centre[lane] = coefficients[centreTap];
        }
    };

    // The upsampler's filter at this configuration: 119 taps.
    using UpTaps = Taps<119>;
    // The downsampler's filter: 79 taps.
    using DownTaps = Taps<79>;

    // The upsampler's odd outputs are its centre tap alone, applied to the
    // input that lies halfway back through the first half of its memory.
    constexpr int upOddDelay = UpTaps::span / 2;
    // The downsampler adds the centre tap's product to each sum, from an
    // odd-phase input that it holds back this many samples.
    constexpr int downOddDelay = DownTaps::centreTap / 2 + 1;

    // The symmetric-pair sum for one output whose newest input is newest[0]
    // (the older inputs are newest[-1] to newest[-span]).
    template <int taps>
    inline float pairSum (const Taps<taps>& t, const float* newest)
    {
        float sum = 0.0f;
        for (int j = 0; j < Taps<taps>::pairs; ++j)
            sum += (newest[j - Taps<taps>::span] + newest[-j]) * t.pair[j][0];
        return sum;
    }

#if ZEVO_SSE2
    // The same sum for two runs of four consecutive outputs each, a[0..3]
    // and b[0..3] being their newest inputs; lane k of each result is
    // pairSum for a + k (b + k), operation for operation.
    template <int taps>
    inline void pairSums (const Taps<taps>& t, const float* a, const float* b, __m128& sumA, __m128& sumB)
    {
        constexpr int span = Taps<taps>::span;
        __m128 accumulatorA = _mm_setzero_ps();
        __m128 accumulatorB = _mm_setzero_ps();
        ZEVO_UNROLL_FULLY
        for (int j = 0; j < Taps<taps>::pairs; ++j)
        {
            const __m128 coefficient = _mm_load_ps (t.pair[j]);
            const __m128 pairA = _mm_add_ps (_mm_loadu_ps (a + j - span), _mm_loadu_ps (a - j));
            const __m128 pairB = _mm_add_ps (_mm_loadu_ps (b + j - span), _mm_loadu_ps (b - j));
            accumulatorA = _mm_add_ps (accumulatorA, _mm_mul_ps (pairA, coefficient));
            accumulatorB = _mm_add_ps (accumulatorB, _mm_mul_ps (pairB, coefficient));
        }
        sumA = accumulatorA;
        sumB = accumulatorB;
    }

    // Four outputs of the upsampler into out[0..7]: even, odd, even, odd...
    inline void storeUpsampled (float* out, __m128 even, __m128 odd)
    {
        _mm_storeu_ps (out, _mm_unpacklo_ps (even, odd));
        _mm_storeu_ps (out + 4, _mm_unpackhi_ps (even, odd));
    }

    inline __m128 upOdd (const UpTaps& t, const float* newest)
    {
        return _mm_mul_ps (_mm_loadu_ps (newest - upOddDelay), _mm_load_ps (t.centre));
    }

    inline __m128 downOutput (const DownTaps& t, __m128 sum, const float* oddNewest)
    {
        return _mm_add_ps (sum, _mm_mul_ps (_mm_loadu_ps (oddNewest - downOddDelay), _mm_load_ps (t.centre)));
    }
#endif

    // One upsampled sample pair: the input is already doubled in the history
    // (the stage's gain of 2 makes up for the zeros between the samples).
    inline void upsampleOne (const UpTaps& t, const float* newest, float* out)
    {
        out[0] = pairSum (t, newest);
        out[1] = newest[-upOddDelay] * t.centre[0];
    }

    // One downsampled output from the even-phase and odd-phase histories.
    inline float downsampleOne (const DownTaps& t, const float* evenNewest, const float* oddNewest)
    {
        return pairSum (t, evenNewest) + oddNewest[-downOddDelay] * t.centre[0];
    }

    // count outputs of one channel; h[0..count-1] are its new (doubled)
    // inputs with the memory in front; out receives 2 count samples.
    inline void upsample (const UpTaps& t, const float* h, float* out, int count)
    {
        int i = 0;
#if ZEVO_SSE2
        for (; i + 8 <= count; i += 8)
        {
            __m128 evenA, evenB;
            pairSums (t, h + i, h + i + 4, evenA, evenB);
            storeUpsampled (out + 2 * i, evenA, upOdd (t, h + i));
            storeUpsampled (out + 2 * i + 8, evenB, upOdd (t, h + i + 4));
        }
#endif
        for (; i < count; ++i)
            upsampleOne (t, h + i, out + 2 * i);
    }

    // Both channels of a stereo run, side by side.
    inline void upsample (const UpTaps& t, const float* hLeft, const float* hRight, float* outLeft, float* outRight, int count)
    {
        int i = 0;
#if ZEVO_SSE2
        for (; i + 4 <= count; i += 4)
        {
            __m128 evenLeft, evenRight;
            pairSums (t, hLeft + i, hRight + i, evenLeft, evenRight);
            storeUpsampled (outLeft + 2 * i, evenLeft, upOdd (t, hLeft + i));
            storeUpsampled (outRight + 2 * i, evenRight, upOdd (t, hRight + i));
        }
#endif
        for (; i < count; ++i)
        {
            upsampleOne (t, hLeft + i, outLeft + 2 * i);
            upsampleOne (t, hRight + i, outRight + 2 * i);
        }
    }

    // Splits count sample pairs of the oversampled signal into its even and
    // odd phases.
    inline void splitPhases (const float* oversampled, float* even, float* odd, int count)
    {
        int i = 0;
#if ZEVO_SSE2
        for (; i + 4 <= count; i += 4)
        {
            const __m128 first = _mm_loadu_ps (oversampled + 2 * i);
            const __m128 second = _mm_loadu_ps (oversampled + 2 * i + 4);
            _mm_storeu_ps (even + i, _mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storeu_ps (odd + i, _mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1)));
        }
#endif
        for (; i < count; ++i)
        {
            even[i] = oversampled[2 * i];
            odd[i] = oversampled[2 * i + 1];
        }
    }

    // count outputs of one channel from its phase histories (even[0..count-1]
    // and odd[0..count-1] new, with the memory in front).
    inline void downsample (const DownTaps& t, const float* even, const float* odd, float* out, int count)
    {
        int i = 0;
#if ZEVO_SSE2
        for (; i + 8 <= count; i += 8)
        {
            __m128 sumA, sumB;
            pairSums (t, even + i, even + i + 4, sumA, sumB);
            _mm_storeu_ps (out + i, downOutput (t, sumA, odd + i));
            _mm_storeu_ps (out + i + 4, downOutput (t, sumB, odd + i + 4));
        }
#endif
        for (; i < count; ++i)
            out[i] = downsampleOne (t, even + i, odd + i);
    }

    // Both channels of a stereo run, side by side.
    inline void downsample (const DownTaps& t, const float* evenLeft, const float* oddLeft, const float* evenRight,
                            const float* oddRight, float* outLeft, float* outRight, int count)
    {
        int i = 0;
#if ZEVO_SSE2
        for (; i + 4 <= count; i += 4)
        {
            __m128 sumLeft, sumRight;
            pairSums (t, evenLeft + i, evenRight + i, sumLeft, sumRight);
            _mm_storeu_ps (outLeft + i, downOutput (t, sumLeft, oddLeft + i));
            _mm_storeu_ps (outRight + i, downOutput (t, sumRight, oddRight + i));
        }
#endif
        for (; i < count; ++i)
        {
            outLeft[i] = downsampleOne (t, evenLeft + i, oddLeft + i);
            outRight[i] = downsampleOne (t, evenRight + i, oddRight + i);
        }
    }
}
