#pragma once

// The chunk loops' first pass: steps 1 (input gain), 2 (gain applied),
// 3 (linked peak) and 4 (detector level) of CompressorCore::processSample for
// a slice of the chunk. The detector does not depend on the gain computer, so
// it runs ahead over the whole slice and keeps the computer's chain from
// waiting for it.

#include "engine/core/CoreSteps.h"
#include "engine/core/FastMath.h"

#include <limits>

namespace corechunk
{
    // Whether a one-pole glide, value = value c + (1 - c) target, stands
    // still: its next value, rounded, is the value it has, so it stays there
    // for good and need not be run.
    inline bool glideStandsStill (double value, double c, double target) { return value * c + (1.0 - c) * target == value; }

    // Samples per slice: what the first pass hands to the second.
    constexpr int sliceLength = 128;

    // The detector level of a sample whose peak is too quiet to reach the
    // knee (see GainComputer::quietPeak): no real level lies below -120 dB.
    constexpr double quietLevel = -std::numeric_limits<double>::infinity();
    inline bool isQuiet (double level) { return level < -std::numeric_limits<double>::max(); }

    // Per sample of a slice: the gained inputs (step 2) and the detector
    // level in dB (step 4), or quietLevel.
    struct DetectorSlice
    {
        double gainedL[sliceLength], gainedR[sliceLength], detector[sliceLength];
    };

    // Whether none of n samples is an infinity or a NaN. With SSE2 it adds
    // up x * 0, which is 0 for every finite x and NaN otherwise.
    inline bool allFinite (const float* samples, int n)
    {
        int i = 0;
        bool finite = true;
#if ZEVO_SSE2
        __m128 sum = _mm_setzero_ps();
        for (; i + 4 <= n; i += 4)
            sum = _mm_add_ps (sum, _mm_mul_ps (_mm_loadu_ps (samples + i), _mm_setzero_ps()));
        finite = _mm_movemask_ps (_mm_cmpunord_ps (sum, sum)) == 0;
#endif
        for (; i < n; ++i)
            finite = finite && std::isfinite (samples[i]);
        return finite;
    }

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
            const bool finite = allFinite (left, n) && (! stereo || allFinite (right, n));
            if (steady)
                finite ? runSlice<stereo, true, true> (left, right, n, out) : runSlice<stereo, true, false> (left, right, n, out);
            else
                finite ? runSlice<stereo, false, true> (left, right, n, out) : runSlice<stereo, false, false> (left, right, n, out);
        }

    private:
        // Step 1 glides the gain towards its target. Where the glide stands
        // still (its next value, rounded, is the value it has), it does for
        // good, and steady runs skip it. Runs known to hold no infinity or
        // NaN skip the check that hears them as silence.
        template <bool stereo, bool gainSteady, bool finite>
        void runSlice (const float* left, const float* right, int n, DetectorSlice& out)
        {
            int i = 0;
#if ZEVO_SSE2
            for (; i + 1 < n; i += 2)
                runPair<stereo, gainSteady, finite> (left, right, i, out);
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
            out.detector[i] = peak < quietBelow ? quietLevel : fastmath::decibels (peak + 0.000001);
        }

#if ZEVO_SSE2
        // Samples i and i + 1, each lane with the operations of runOne. Only
        // the input gain's glide stays scalar: each value depends on the one
        // before.
        template <bool stereo, bool gainSteady, bool finite>
        void runPair (const float* left, const float* right, int i, DetectorSlice& out)
        {
            __m128d gains = steadyGainLanes;
            if (! gainSteady)
            {
                const double gain0 = gain * c + oneMinusC * target;
                gain = gain0 * c + oneMinusC * target;
                gains = _mm_set_pd (gain, gain0);
            }

            const __m128d xL = _mm_mul_pd (load<finite> (left + i), gains);
            const __m128d xR = stereo ? _mm_mul_pd (load<finite> (right + i), gains) : xL;
            // maxpd (a, b) is a > b ? a : b, as in runOne.
            const __m128d peak = _mm_max_pd (_mm_and_pd (xR, fastmath::pairs.magnitudeBits),
                                             _mm_and_pd (xL, fastmath::pairs.magnitudeBits));

            _mm_storeu_pd (out.gainedL + i, xL);
            _mm_storeu_pd (out.gainedR + i, xR);
            const __m128d quiet = _mm_cmplt_pd (peak, quietBelowLanes);
            const __m128d level = fastmath::decibelsPair (_mm_add_pd (peak, floorLanes));
            _mm_storeu_pd (out.detector + i, _mm_or_pd (_mm_and_pd (quiet, quietLevelLanes), _mm_andnot_pd (quiet, level)));
        }

        // Two samples widened to double; unless they are known to be finite,
        // non-finite ones as silence: x - x is 0 for a finite x and NaN for
        // an infinity or a NaN, so the mask keeps exactly the finite samples
        // (and -0 as -0).
        template <bool finite>
        static __m128d load (const float* samples)
        {
            const __m128 x = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (samples)));
            if (finite)
                return _mm_cvtps_pd (x);
            const __m128 isFinite = _mm_cmpeq_ps (_mm_sub_ps (x, x), _mm_setzero_ps());
            return _mm_cvtps_pd (_mm_and_ps (x, isFinite));
        }
#endif

        const double c, oneMinusC, target;
        double gain;
        const bool steady;
        const double quietBelow;
#if ZEVO_SSE2
        // The chunk's constants in both lanes, kept in memory
        // (fastmath::PairConstants says why).
        const __m128d steadyGainLanes = _mm_set1_pd (gain), quietBelowLanes = _mm_set1_pd (quietBelow),
                      floorLanes = _mm_set1_pd (0.000001), quietLevelLanes = _mm_set1_pd (quietLevel);
#endif
    };
}
