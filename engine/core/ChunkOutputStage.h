#pragma once

// The chunk loops' output stage: steps 1 (output gain), 11 (linear gain),
// 12 and 13 (shaper, DC blocker, output gain) of
// CompressorCore::processSample.
//
// It runs inside the gain computer's loop, two samples behind it: it needs
// those samples' gain changes, long known, and not the current one's, so
// both proceed side by side and the output stage fills the time the gain
// computer's chain leaves free. (Run as a pass of its own it took fewer
// instructions but made the core slower.) The linear gains are made in
// pairs, two exps in one SSE2 call, at every odd sample for the two before,
// so the one two samples back is always ready.

#include "engine/core/CentredTanh.h"
#include "engine/core/ChunkDetector.h"
#include "engine/core/CoreSteps.h"
#include "engine/core/FastMath.h"

#include <algorithm>
#include <cmath>

namespace corechunk
{
    // The shaper as the core's block settings leave it: the gain in front
    // of tanh, tanh of the bias, and the gain after it.
    struct ShaperSettings
    {
        double drive, centre, norm;
    };

    // gainSteady: the output gain's glide stands still (glideStandsStill,
    // ChunkDetector.h).
    template <bool stereo, bool gainSteady>
    class OutputStage
    {
    public:
        // Starts from the core's output gain (smoothed, with its glide
        // coefficient and target), its shaper and its DC blockers (left,
        // right).
        OutputStage (double gainSmoothCoeff, double outputGain, double outputGainTarget, const ShaperSettings& shaperSettings,
                     double dcBlockCoeff, const corestep::DcBlockState (&dcBlock)[2])
            : c (gainSmoothCoeff), oneMinusC (1.0 - gainSmoothCoeff), target (outputGainTarget),
              gain (outputGain), drive (shaperSettings.drive),
              shaper (shaperSettings.centre, (1.0 - shaperSettings.centre * shaperSettings.centre) * shaperSettings.norm),
              dcCoeff (dcBlockCoeff),
              dcL (dcBlock[0]), dcR (dcBlock[1])
        {
#if ZEVO_SSE2
            lastShaped = _mm_set_pd (dcR.lastShaped, dcL.lastShaped);
            lastOutput = _mm_set_pd (dcR.lastOutput, dcL.lastOutput);
#endif
        }

        // Takes sample i's gain change (step 8's G) and runs the output stage
        // for sample i - 2 of the slice; i is even (the first of a pair)...
        void followFirstOfPair (int i, double G, const DetectorSlice& in, float* left, float* right)
        {
            gainChange[i] = G;
            if (i >= 2)
                shape (i - 2, linear[i - 2], in, left, right);
        }

        // ...or odd, which makes the linear gains of the pair.
        void followSecondOfPair (int i, double G, const DetectorSlice& in, float* left, float* right)
        {
            gainChange[i] = G;
            makeLinearGainPair (i - 1);
            if (i >= 2)
                shape (i - 2, linear[i - 2], in, left, right);
        }

        // What the follow steps left of a slice of n samples: the last two, the last
        // of them without its linear gain when n is odd.
        void finishSlice (int n, const DetectorSlice& in, float* left, float* right)
        {
            if ((n & 1) != 0)
                linear[n - 1] = linearGain (nepersOf (gainChange[n - 1]));
            for (int j = std::max (n - 2, 0); j < n; ++j)
                shape (j, linear[j], in, left, right);
        }

        // Hands back the smoothed output gain and the DC blockers' memories
        // (the right one only in stereo).
        void storeInto (double& outputGain, corestep::DcBlockState (&dcBlock)[2])
        {
#if ZEVO_SSE2
            _mm_storel_pd (&dcL.lastShaped, lastShaped);
            _mm_storeh_pd (&dcR.lastShaped, lastShaped);
            _mm_storel_pd (&dcL.lastOutput, lastOutput);
            _mm_storeh_pd (&dcR.lastOutput, lastOutput);
#endif
            outputGain = gain;
            dcBlock[0] = dcL;
            if (stereo)
                dcBlock[1] = dcR;
        }

    private:
        // 11. Linear gain 10^(gain/20) as exp(gain ln10/20). Our exp gives
        //     exactly 1 for a gain change of (+/-) 0; below -700 nepers
        //     (-6000 dB) the library takes over.
        static double nepersOf (double gainChangeDb) { return gainChangeDb * 0.11512925464970229; }
        static double linearGain (double nepers) { return nepers > -700.0 ? fastmath::exp (nepers) : std::exp (nepers); }

        // Step 11 for samples j and j + 1: both exps in one call (two SSE2
        // lanes), which gives each the same bits as its own exp would. Only
        // when either is below -700 nepers do they go one by one.
        void makeLinearGainPair (int j)
        {
            const double nepers0 = nepersOf (gainChange[j]);
            const double nepers1 = nepersOf (gainChange[j + 1]);
            if (nepers0 > -700.0 && nepers1 > -700.0)
            {
                const auto g = fastmath::expPair (nepers0, nepers1);
                linear[j] = g.first;
                linear[j + 1] = g.second;
            }
            else
            {
                linear[j] = linearGain (nepers0);
                linear[j + 1] = linearGain (nepers1);
            }
        }

        // Steps 1 (output gain), 12 and 13 for sample j of the slice, with its
        // linear gain g. The shaper takes g x drive as it is, not as the sum
        // with the bias that tanh is handed in processSample: that sum's
        // rounding moves tanh by less than 1e-17.
        void shape (int j, double g, const DetectorSlice& in, float* left, float* right)
        {
            if (! gainSteady)
                gain = gain * c + oneMinusC * target;

#if ZEVO_SSE2
            // Both channels side by side in one register (left low), each
            // lane with exactly the scalar operations below. In mono the
            // right lane repeats the left and is dropped.
            const __m128d x = _mm_set_pd (in.gainedR[j], in.gainedL[j]);
            const __m128d shaped = shaper (_mm_mul_pd (_mm_mul_pd (_mm_set1_pd (g), x), _mm_set1_pd (drive)));
            const __m128d y = _mm_add_pd (_mm_mul_pd (lastOutput, _mm_set1_pd (dcCoeff)), _mm_sub_pd (shaped, lastShaped));
            lastShaped = shaped;
            lastOutput = y;
            // cvtpd2ps rounds to nearest like the conversion to float.
            const __m128 out = _mm_cvtpd_ps (_mm_mul_pd (y, gainSteady ? steadyGainLanes : _mm_set1_pd (gain)));
            left[j] = _mm_cvtss_f32 (out);
            if (stereo)
                right[j] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
#else
            const double shapedL = shaper (g * in.gainedL[j] * drive);
            const double yL = dcL.lastOutput * dcCoeff + (shapedL - dcL.lastShaped);
            dcL.lastShaped = shapedL;
            dcL.lastOutput = yL;
            left[j] = static_cast<float> (yL * gain);

            if (stereo)
            {
                const double shapedR = shaper (g * in.gainedR[j] * drive);
                const double yR = dcR.lastOutput * dcCoeff + (shapedR - dcR.lastShaped);
                dcR.lastShaped = shapedR;
                dcR.lastOutput = yR;
                right[j] = static_cast<float> (yR * gain);
            }
#endif
        }

        const double c, oneMinusC, target;
        double gain;  // the smoothed output gain
        const double drive;
        const fastmath::CentredTanh shaper;
        const double dcCoeff;
        corestep::DcBlockState dcL, dcR;
#if ZEVO_SSE2
        // The DC blockers' memories, left low.
        __m128d lastShaped, lastOutput;
        const __m128d steadyGainLanes = _mm_set1_pd (gain);
#endif
        double gainChange[sliceLength], linear[sliceLength];
    };
}
