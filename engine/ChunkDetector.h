#pragma once

// The chunk loops' first pass: steps 1 (input gain), 2 (gain applied),
// 3 (linked peak) and 4 (detector level) of CompressorCore::processSample for
// a slice of the chunk. The detector does not depend on the gain computer, so
// it runs ahead over the whole slice and keeps the computer's chain from
// waiting for it.

#include "engine/CoreSteps.h"
#include "engine/FastMath.h"

namespace corechunk
{
    // Whether a one-pole glide, value = value c + (1 - c) target, stands
    // still: its next value, rounded, is the value it has, so it stays there
    // for good and need not be run.
    inline bool glideStandsStill (double value, double c, double target) { return value * c + (1.0 - c) * target == value; }

    // Samples per slice: what the first pass hands to the second.
    constexpr int sliceLength = 128;

    // Per sample of a slice: the gained inputs (step 2), whether the peak is
    // too quiet to reach the knee (see GainComputer::quietPeak) and the
    // detector level in dB (step 4; unused where quiet, but harmless).
    struct DetectorSlice
    {
        double gainedL[sliceLength], gainedR[sliceLength], detector[sliceLength];
        bool quiet[sliceLength];
    };

    class Detector
    {
    public:
        Detector (double gainSmoothCoeff, double inputGain, double inputGainTarget, double quietPeak)
            : c (gainSmoothCoeff), oneMinusC (1.0 - gainSmoothCoeff), target (inputGainTarget), gain (inputGain),
              steady (glideStandsStill (gain, c, target)), quietBelow (quietPeak)
        {
        }

        // The smoothed input gain after the last sample run.
        double inputGain() const { return gain; }

        // Steps 1 to 4 for n (at most sliceLength) samples; right is unused
        // in mono, where the detector's second input is the left sample.
        template <bool stereo>
        void run (const float* left, const float* right, int n, DetectorSlice& out)
        {
            if (steady)
                runSlice<stereo, true> (left, right, n, out);
            else
                runSlice<stereo, false> (left, right, n, out);
        }

    private:
        // Step 1 glides the gain towards its target. Where the glide stands
        // still (its next value, rounded, is the value it has), it does for
        // good, and steady runs skip it.
        template <bool stereo, bool gainSteady>
        void runSlice (const float* left, const float* right, int n, DetectorSlice& out)
        {
            int i = 0;
#if ZEVO_SSE2
            for (; i + 1 < n; i += 2)
                runPair<stereo, gainSteady> (left, right, i, out);
#endif
            for (; i < n; ++i)
                runOne<stereo, gainSteady> (left, right, i, out);
        }

        template <bool stereo, bool gainSteady>
        void runOne (const float* left, const float* right, int i, DetectorSlice& out)
        {
            if (! gainSteady)
                gain = gain * c + oneMinusC * target;

            const double xL = static_cast<double> (corestep::finiteOrSilence (left[i])) * gain;
            const double xR = stereo ? static_cast<double> (corestep::finiteOrSilence (right[i])) * gain : xL;
            const double absL = std::abs (xL);
            const double absR = std::abs (xR);
            const double peak = absR > absL ? absR : absL;

            out.gainedL[i] = xL;
            out.gainedR[i] = xR;
            out.quiet[i] = peak < quietBelow;
            out.detector[i] = fastmath::decibels (peak + 0.000001);
        }

#if ZEVO_SSE2
        // Samples i and i + 1, each lane with the operations of runOne. Only
        // the input gain's glide stays scalar: each value depends on the one
        // before.
        template <bool stereo, bool gainSteady>
        void runPair (const float* left, const float* right, int i, DetectorSlice& out)
        {
            const __m128d signBit = _mm_set1_pd (-0.0);
            __m128d gains = steadyGainLanes;
            if (! gainSteady)
            {
                const double gain0 = gain * c + oneMinusC * target;
                gain = gain0 * c + oneMinusC * target;
                gains = _mm_set_pd (gain, gain0);
            }

            const __m128d xL = _mm_mul_pd (loadFinite (left + i), gains);
            const __m128d xR = stereo ? _mm_mul_pd (loadFinite (right + i), gains) : xL;
            // maxpd (a, b) is a > b ? a : b, as in runOne.
            const __m128d peak = _mm_max_pd (_mm_andnot_pd (signBit, xR), _mm_andnot_pd (signBit, xL));

            _mm_storeu_pd (out.gainedL + i, xL);
            _mm_storeu_pd (out.gainedR + i, xR);
            const int quietMask = _mm_movemask_pd (_mm_cmplt_pd (peak, _mm_set1_pd (quietBelow)));
            out.quiet[i] = (quietMask & 1) != 0;
            out.quiet[i + 1] = (quietMask & 2) != 0;
            _mm_storeu_pd (out.detector + i, fastmath::decibelsPair (_mm_add_pd (peak, floorLanes)));
        }

        // Two samples widened to double, non-finite ones as silence: x - x
        // is 0 for a finite x and NaN for an infinity or a NaN, so the mask
        // keeps exactly the finite samples (and -0 as -0).
        static __m128d loadFinite (const float* samples)
        {
            const __m128 x = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (samples)));
            const __m128 finite = _mm_cmpeq_ps (_mm_sub_ps (x, x), _mm_setzero_ps());
            return _mm_cvtps_pd (_mm_and_ps (x, finite));
        }
#endif

        const double c, oneMinusC, target;
        double gain;
        const bool steady;
        const double quietBelow;
#if ZEVO_SSE2
        const __m128d steadyGainLanes = _mm_set1_pd (gain);
        // The detector's floor, 0.000001, in both lanes (see
        // fastmath::PairConstants for why it is kept in memory).
        const __m128d floorLanes = _mm_set1_pd (0.000001);
#endif
    };
}
