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
// lies, and one register holds as many consecutive outputs of a channel as
// it has lanes, each lane running exactly the sum above. Up to four runs
// (both channels, or stretches of one channel) go side by side, so that
// their chains of additions, which must stay in order, overlap in time.
//
// The vector loops are written once, for any register width (the Lanes of
// engine/simd): SSE2's four lanes here, the baseline of every x64 processor,
// and AVX's eight where the processor has it (HalfBandFilterRunner.h).
//
// Nothing here may be reassociated: the build has no fast-math and no
// contraction into fused multiply-adds.

#include "engine/simd/Sse2.h"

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
    // taps, as the loops below read them. Of the left half the framework
    // reads only every second tap (in a half-band filter the others are
    // zero); each of those pairs with its mirror image, and the centre tap
    // stands alone.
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

    // A run of one filter: where its newest inputs are and where its outputs
    // go. The loops below run several at once, one register each, so that
    // their chains of additions, which must stay in order, overlap in time.
    struct UpStream
    {
        const float* newest;  // newest (doubled) inputs, the memory in front
        float* out;           // two samples per output
    };

    struct DownStream
    {
        const float* newest;  // newest even-phase inputs, the memory in front
        const float* odd;     // newest odd-phase inputs, likewise
        float* out;
    };

    // The same sum for Lanes::width consecutive outputs of each of n streams,
    // streams[s].newest[0 .. width - 1] being their newest inputs; lane k of
    // sums[s] is pairSum for newest + k, operation for operation.
    template <typename Lanes, int taps, typename Stream, int n>
    inline void pairSums (const Taps<taps>& t, const Stream (&streams)[n], typename Lanes::Register (&sums)[n])
    {
        static_assert (Lanes::width <= Taps<taps>::lanes, "each coefficient is kept once per lane of the widest register");
        constexpr int span = Taps<taps>::span;
        for (int s = 0; s < n; ++s)
            sums[s] = Lanes::zero();

        ZEVO_UNROLL_FULLY
        for (int j = 0; j < Taps<taps>::pairs; ++j)
        {
            const auto coefficient = Lanes::load (t.pair[j]);
            for (int s = 0; s < n; ++s)
            {
                const float* newest = streams[s].newest;
                const auto pair = Lanes::add (Lanes::loadUnaligned (newest + j - span), Lanes::loadUnaligned (newest - j));
                sums[s] = Lanes::add (sums[s], Lanes::mul (pair, coefficient));
            }
        }
    }

    // Lanes::width outputs of each of n upsampler streams: even, odd, even,
    // odd...
    template <typename Lanes, int n>
    inline void upsampleStep (const UpTaps& t, const UpStream (&streams)[n])
    {
        typename Lanes::Register even[n];
        pairSums<Lanes> (t, streams, even);

        for (int s = 0; s < n; ++s)
        {
            const auto odd = Lanes::mul (Lanes::loadUnaligned (streams[s].newest - upOddDelay), Lanes::load (t.centre));
            Lanes::storeInterleaved (streams[s].out, even[s], odd);
        }
    }

    // Lanes::width outputs of each of n downsampler streams.
    template <typename Lanes, int n>
    inline void downsampleStep (const DownTaps& t, const DownStream (&streams)[n])
    {
        typename Lanes::Register sums[n];
        pairSums<Lanes> (t, streams, sums);

        for (int s = 0; s < n; ++s)
        {
            const auto centre = Lanes::mul (Lanes::loadUnaligned (streams[s].odd - downOddDelay), Lanes::load (t.centre));
            Lanes::storeUnaligned (streams[s].out, Lanes::add (sums[s], centre));
        }
    }

    // The four runs below, Lanes::width outputs to a register. Each does the
    // largest whole number of its steps that fits in count, four streams side
    // by side while they fit, and returns how many outputs that was; the
    // one-at-a-time loops do the rest.

    // count outputs of one channel; h[0..count-1] are its new (doubled)
    // inputs with the memory in front; out receives 2 count samples.
    template <typename Lanes>
    inline int upsampleRegisters (const UpTaps& t, const float* h, float* out, int count)
    {
        constexpr int w = Lanes::width;
        int i = 0;
        for (; i + 4 * w <= count; i += 4 * w)
            upsampleStep<Lanes, 4> (t, { { h + i, out + 2 * i }, { h + i + w, out + 2 * (i + w) }, { h + i + 2 * w, out + 2 * (i + 2 * w) }, { h + i + 3 * w, out + 2 * (i + 3 * w) } });
        for (; i + w <= count; i += w)
            upsampleStep<Lanes, 1> (t, { { h + i, out + 2 * i } });
        return i;
    }

    // Both channels of a stereo run, side by side.
    template <typename Lanes>
    inline int upsampleRegisters (const UpTaps& t, const float* hLeft, const float* hRight, float* outLeft, float* outRight, int count)
    {
        constexpr int w = Lanes::width;
        int i = 0;
        for (; i + 2 * w <= count; i += 2 * w)
            upsampleStep<Lanes, 4> (t, { { hLeft + i, outLeft + 2 * i }, { hRight + i, outRight + 2 * i }, { hLeft + i + w, outLeft + 2 * (i + w) }, { hRight + i + w, outRight + 2 * (i + w) } });
        for (; i + w <= count; i += w)
            upsampleStep<Lanes, 2> (t, { { hLeft + i, outLeft + 2 * i }, { hRight + i, outRight + 2 * i } });
        return i;
    }

    // count outputs of one channel from its phase histories (even[0..count-1]
    // and odd[0..count-1] new, with the memory in front).
    template <typename Lanes>
    inline int downsampleRegisters (const DownTaps& t, const float* even, const float* odd, float* out, int count)
    {
        constexpr int w = Lanes::width;
        int i = 0;
        for (; i + 4 * w <= count; i += 4 * w)
            downsampleStep<Lanes, 4> (t, { { even + i, odd + i, out + i }, { even + i + w, odd + i + w, out + i + w }, { even + i + 2 * w, odd + i + 2 * w, out + i + 2 * w }, { even + i + 3 * w, odd + i + 3 * w, out + i + 3 * w } });
        for (; i + w <= count; i += w)
            downsampleStep<Lanes, 1> (t, { { even + i, odd + i, out + i } });
        return i;
    }

    // Both channels of a stereo run, side by side.
    template <typename Lanes>
    inline int downsampleRegisters (const DownTaps& t, const float* evenLeft, const float* oddLeft, const float* evenRight,
                                    const float* oddRight, float* outLeft, float* outRight, int count)
    {
        constexpr int w = Lanes::width;
        int i = 0;
        for (; i + 2 * w <= count; i += 2 * w)
            downsampleStep<Lanes, 4> (t, { { evenLeft + i, oddLeft + i, outLeft + i }, { evenRight + i, oddRight + i, outRight + i }, { evenLeft + i + w, oddLeft + i + w, outLeft + i + w }, { evenRight + i + w, oddRight + i + w, outRight + i + w } });
        for (; i + w <= count; i += w)
            downsampleStep<Lanes, 2> (t, { { evenLeft + i, oddLeft + i, outLeft + i }, { evenRight + i, oddRight + i, outRight + i } });
        return i;
    }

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
        i = upsampleRegisters<simd::Sse2Lanes> (t, h, out, count);
#endif
        for (; i < count; ++i)
            upsampleOne (t, h + i, out + 2 * i);
    }

    // Both channels of a stereo run, side by side.
    inline void upsample (const UpTaps& t, const float* hLeft, const float* hRight, float* outLeft, float* outRight, int count)
    {
        int i = 0;
#if ZEVO_SSE2
        i = upsampleRegisters<simd::Sse2Lanes> (t, hLeft, hRight, outLeft, outRight, count);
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
        i = downsampleRegisters<simd::Sse2Lanes> (t, even, odd, out, count);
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
        i = downsampleRegisters<simd::Sse2Lanes> (t, evenLeft, oddLeft, evenRight, oddRight, outLeft, outRight, count);
#endif
        for (; i < count; ++i)
        {
            outLeft[i] = downsampleOne (t, evenLeft + i, oddLeft + i);
            outRight[i] = downsampleOne (t, evenRight + i, oddRight + i);
        }
    }
}
