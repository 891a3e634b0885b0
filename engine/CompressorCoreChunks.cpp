#include "engine/CompressorCore.h"

#include "engine/CoreSteps.h"
#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>

// The chunk loops of the compressor core.
//
// processSample (CompressorCore.cpp) is the algorithm as written, and stays the reference the
// tests compare against. processChunk below runs the same steps, in the same
// order, on the same state, but per sample it pays for no library call: the
// detector's log10, the gain's exp and the two shapers' tanh are our own
// routines, accurate to a few units in the last place, and the constants the
// Newton steps divide by become multiplications by reciprocals taken once per
// chunk. Both differ from processSample only at rounding level, and the gain
// computer is a contraction (a one-pole smoother around a continuous demand),
// so those differences stay at rounding level instead of growing.
//
// What bounds the speed is the chain from one sample's gain change to the
// next: four Newton steps, each with a division, one after the other. The
// loop shortens that chain in two ways that change nothing beyond rounding:
// the steps are written with their per-sample constants folded (overshoot
// v = N + (det - T)), and steps that can no longer move N beyond its last bits
// are left out (see step 7).
//
// One part is exact: while the input is far enough below the knee that no
// Newton iterate can reach it, the detector's value cannot affect the result
// (the knee gives level and slope 0 whatever it is), so the log10 is skipped
// and the steps take their exact below-knee form.

bool CompressorCore::chunkLoopApplies() const
{
    const auto finite = [] (double x) { return std::isfinite (x); };
    return finite (gainSmoothCoeff) && finite (inputGain) && finite (inputGainTarget) && finite (outputGain)
        && finite (outputGainTarget) && finite (threshold) && finite (curve) && curve >= 0.0 && slope > 0.0
        && finite (slope) && kneeWidth > 0.0 && finite (kneeWidth) && attackCoeff >= 0.0 && attackCoeff < 1.0
        && releaseCoeff >= 0.5 && releaseCoeff < 1.0 && finite (shaperDrive) && finite (shaperBias)
        && finite (shaperNorm) && finite (shaperCentre) && finite (dcBlockCoeff) && finite (memoryRiseCoeff)
        && finite (memoryFallCoeff) && gainReductionDb <= 0.0 && gainReductionDb > -1.0e6 && programMemory >= 0.0
        && programMemory <= 1.0 && releaseMillis > 0.0f && std::isfinite (releaseMillis) && oversampledRate > 0.0
        && finite (oversampledRate) && releaseUpdateCounter >= 0 && releaseUpdateCounter < 32
        && finite (dcBlock[0].lastShaped) && finite (dcBlock[0].lastOutput) && finite (dcBlock[1].lastShaped)
        && finite (dcBlock[1].lastOutput);
}

template <bool stereo>
void CompressorCore::processChunk (float* left, float* right, int numSamples)
{
    const VoicingProfile& p = *voicing;

    // Per-chunk constants.
    const double c = gainSmoothCoeff;
    const double oneMinusC = 1.0 - c;
    const double w = kneeWidth;
    const double halfW = w / 2.0;
    const double inverseW = 1.0 / w;
    const double inverseTwoW = 1.0 / (2.0 * w);
    const double curvePer20 = curve / 20.0;
    const double curvePer10 = 2.0 * curve / 20.0;
    const double memoryDb = static_cast<double> (p.memoryThresholdDb);
    const double dbPerNeper = 20.0 / 2.302585092994046;  // 20 / ln 10
    const double shaperScale = (1.0 - shaperCentre * shaperCentre) * shaperNorm;

    // Below this peak the detector sits more than 1/1000 dB under the lower
    // edge of the knee for every value the threshold can take (full program
    // memory lowers it most), and every below-knee Newton iterate lies between
    // G and 0 (up to a relative rounding of 1e-15 of |G| < 1e6 dB), so no
    // iterate can reach the knee. The log10 is then skipped: its value could
    // not change anything.
    const double lowestThreshold = threshold - memoryDb * 1.0;
    const double quietPeak = std::pow (10.0, (lowestThreshold - halfW - 0.001) / 20.0) * (1.0 - 1e-9) - 0.000001;

    // Below the knee the Newton step's terms in the knee level vanish. This
    // is that term (+0 for any finite coefficient), kept so that the steps do
    // exactly what processSample does there.
    const auto belowKneeTerm = [this] (double alpha) { return (1.0 + curve * 0.0 / 20.0) * (slope * 0.0) * (1.0 - alpha); };
    double releaseAlpha = releaseCoeff;
    double belowKneeRelease = belowKneeTerm (releaseAlpha);

    // slope (1 - alpha) and the bound M on how fast f' changes per dB
    // (f'' <= slope (1 - alpha) (2 curve/20 + (1 + 2 curve/20 W/2) / W), the
    // knee level being at most W/2 inside the knee), for either coefficient.
    const auto lipschitz = [=] (double slopeWeight) { return slopeWeight * (curvePer10 + (1.0 + curvePer20 * w) * inverseW); };
    const double attackSlopeWeight = slope * (1.0 - attackCoeff);
    const double attackLipschitz = lipschitz (attackSlopeWeight);
    double releaseSlopeWeight = slope * (1.0 - releaseAlpha);
    double releaseLipschitz = lipschitz (releaseSlopeWeight);

    // A Newton error below this many dB is left alone: the steps that would
    // remove it could only move N within its last bits.
    const double settledDb = 1.0e-16;

    // Running state in locals for the length of the chunk.
    double inGain = inputGain, outGain = outputGain;
    double G = gainReductionDb, H = programMemory;
    int counter = releaseUpdateCounter;
    DcBlockState dcL = dcBlock[0], dcR = dcBlock[1];
#if ZEVO_SSE2
    // The DC blockers' memories, left low, and the shaper's constants.
    __m128d lastShaped = _mm_set_pd (dcR.lastShaped, dcL.lastShaped);
    __m128d lastOutput = _mm_set_pd (dcR.lastOutput, dcL.lastOutput);
    const __m128d dcCoeff = _mm_set1_pd (dcBlockCoeff);
    const __m128d drive = _mm_set1_pd (shaperDrive);
    const __m128d bias = _mm_set1_pd (shaperBias);
#endif
    float peakReduction = blockPeakGainReductionDb;
    // Step 14 keeps the largest float(-G). Rounding to float never reverses
    // an order, so that is float(-lowestG) for the lowest G of the chunk,
    // converted once at its end instead of on every sample.
    double lowestG = 0.0;

    // The loop runs in two passes over slices of the chunk. The detector
    // (pass 1) does not depend on the gain computer, and done ahead it keeps
    // the computer's sample-to-sample chain (pass 2) from waiting for it. The
    // shapers and DC blockers do depend on it; they run in pass 2 two samples
    // behind, where they fill the time the chain leaves free (run as a pass
    // of their own they made the core slower, though they took fewer
    // instructions). Every sample still goes through processSample's steps
    // in their order.
    constexpr int sliceLength = 128;
    double gainedL[sliceLength], gainedR[sliceLength], detector[sliceLength], gainChange[sliceLength], linear[sliceLength];
    bool quiet[sliceLength];

    for (int sliceStart = 0; sliceStart < numSamples; sliceStart += sliceLength)
    {
        const int n = std::min (sliceLength, numSamples - sliceStart);
        float* const sliceL = left + sliceStart;
        float* const sliceR = stereo ? right + sliceStart : nullptr;

        // Pass 1: steps 1 (input gain), 2 (input gain applied), 3 (linked
        // peak) and 4 (detector level; unused where quiet, but harmless).
        int detected = 0;
#if ZEVO_SSE2
        // Two samples at a time, each lane with the operations of the scalar
        // loop below. Only the input gain's glide stays scalar: each value
        // depends on the one before.
        const __m128d signBit = _mm_set1_pd (-0.0);
        const __m128d quietBelow = _mm_set1_pd (quietPeak);
        const __m128d detectorFloor = _mm_set1_pd (0.000001);
        const __m128d decibelsPerNeper = _mm_set1_pd (dbPerNeper);
        const auto loadFinite = [] (const float* samples)
        {
            // x - x is 0 for a finite x and NaN for an infinity or a NaN,
            // so the mask keeps exactly the finite samples (and -0 as -0).
            const __m128 x = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (samples)));
            const __m128 finite = _mm_cmpeq_ps (_mm_sub_ps (x, x), _mm_setzero_ps());
            return _mm_cvtps_pd (_mm_and_ps (x, finite));
        };
        for (; detected + 1 < n; detected += 2)
        {
            const int i = detected;
            const double gain0 = inGain * c + oneMinusC * inputGainTarget;
            inGain = gain0 * c + oneMinusC * inputGainTarget;
            const __m128d gains = _mm_set_pd (inGain, gain0);

            const __m128d xL = _mm_mul_pd (loadFinite (sliceL + i), gains);
            const __m128d xR = stereo ? _mm_mul_pd (loadFinite (sliceR + i), gains) : xL;
            // maxpd (a, b) is a > b ? a : b, as in the scalar loop.
            const __m128d peak = _mm_max_pd (_mm_andnot_pd (signBit, xR), _mm_andnot_pd (signBit, xL));

            _mm_storeu_pd (gainedL + i, xL);
            _mm_storeu_pd (gainedR + i, xR);
            const int quietMask = _mm_movemask_pd (_mm_cmplt_pd (peak, quietBelow));
            quiet[i] = (quietMask & 1) != 0;
            quiet[i + 1] = (quietMask & 2) != 0;
            _mm_storeu_pd (detector + i, _mm_mul_pd (fastmath::logPair (_mm_add_pd (peak, detectorFloor)), decibelsPerNeper));
        }
#endif
        for (; detected < n; ++detected)
        {
            const int i = detected;
            inGain = inGain * c + oneMinusC * inputGainTarget;

            const double xL = static_cast<double> (corestep::finiteOrSilence (sliceL[i])) * inGain;
            const double xR = stereo ? static_cast<double> (corestep::finiteOrSilence (sliceR[i])) * inGain : xL;
            const double absL = std::abs (xL);
            const double absR = std::abs (xR);
            const double peak = absR > absL ? absR : absL;

            gainedL[i] = xL;
            gainedR[i] = xR;
            quiet[i] = peak < quietPeak;
            detector[i] = fastmath::log (peak + 0.000001) * dbPerNeper;
        }

        // Step 11 for one gain change: linear gain 10^(gain/20) as
        // exp(gain ln10/20). Our exp gives exactly 1 for a gain change of
        // (+/-) 0; below -700 nepers (-6000 dB) the library takes over.
        const auto nepersOf = [] (double gain) { return gain * 0.11512925464970229; };
        const auto linearGain = [] (double nepers) { return nepers > -700.0 ? fastmath::exp (nepers) : std::exp (nepers); };

        // Steps 1 (output gain), 12 and 13 for sample j of the slice, with
        // its linear gain g.
        const auto shapeSample = [&] (int j, double g)
        {
            // 1. Output gain glide.
            outGain = outGain * c + oneMinusC * outputGainTarget;

            // 12.-13. Shaper, DC blocker, output gain. z is formed exactly as
            //         in processSample; z - bias is what the tanh stage adds
            //         to its bias point.
#if ZEVO_SSE2
            // Both channels side by side in one register (left low), each
            // lane with exactly the scalar operations below. In mono the
            // right lane repeats the left and is dropped.
            const __m128d x = _mm_set_pd (gainedR[j], gainedL[j]);
            const __m128d z = _mm_add_pd (_mm_mul_pd (_mm_mul_pd (_mm_set1_pd (g), x), drive), bias);
            const __m128d shaped = fastmath::centredTanh (_mm_sub_pd (z, bias), shaperCentre, shaperScale);
            const __m128d y = _mm_add_pd (_mm_mul_pd (lastOutput, dcCoeff), _mm_sub_pd (shaped, lastShaped));
            lastShaped = shaped;
            lastOutput = y;
            // cvtpd2ps rounds to nearest like the conversion to float.
            const __m128 out = _mm_cvtpd_ps (_mm_mul_pd (y, _mm_set1_pd (outGain)));
            sliceL[j] = _mm_cvtss_f32 (out);
            if (stereo)
                sliceR[j] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
#else
            const double zL = g * gainedL[j] * shaperDrive + shaperBias;
            const double zR = g * gainedR[j] * shaperDrive + shaperBias;
            const auto shaped = fastmath::centredTanh (zL - shaperBias, zR - shaperBias, shaperCentre, shaperScale);

            const double yL = dcL.lastOutput * dcBlockCoeff + (shaped.left - dcL.lastShaped);
            dcL.lastShaped = shaped.left;
            dcL.lastOutput = yL;
            sliceL[j] = static_cast<float> (yL * outGain);

            if (stereo)
            {
                const double yR = dcR.lastOutput * dcBlockCoeff + (shaped.right - dcR.lastShaped);
                dcR.lastShaped = shaped.right;
                dcR.lastOutput = yR;
                sliceR[j] = static_cast<float> (yR * outGain);
            }
#endif
        };

        // Step 11 for samples j and j + 1: both gains' exps in one call (two
        // SSE2 lanes), which gives each the same bits as its own exp would.
        // Only when either is below -700 nepers do they go one by one.
        const auto linearGainPair = [&] (int j)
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
        };

        // Pass 2: steps 5 to 14, with the output stage running behind.
        for (int i = 0; i < n; ++i)
        {
            // 5. Effective threshold.
            const double T = threshold - memoryDb * H;

            double N = G;
            if (quiet[i])
            {
                // Below the knee: D(G) is -0, so G > D(G) never holds and the
                // release coefficient applies; each step is N - (0 + (N - aG)) / 1.
                const double alphaG = releaseAlpha * G;
                for (int step = 0; step < 4; ++step)
                    N = N - (belowKneeRelease + (N - alphaG));
            }
            else
            {
                // The overshoot without the trial gain change: v(N) = N + overshoot.
                const double overshoot = detector[i] - T;

                // Soft knee at v = N + overshoot, as level and slope.
                const auto knee = [=] (double trial) -> corestep::KneePoint
                {
                    const double v = trial + overshoot;
                    if (v < -halfW)
                        return { 0.0, 0.0 };
                    if (v <= halfW)
                    {
                        const double u = trial + (overshoot + halfW);
                        return { u * (u * inverseTwoW), u * inverseW };
                    }
                    return { v, 1.0 };
                };

                // 6. Attack or release, from the demand at the previous value.
                const corestep::KneePoint atG = knee (G);
                const double demandAtG = -(slope * atG.level) * (1.0 + curvePer20 * atG.level);
                const bool attacking = G > demandAtG;
                const double alphaG = (attacking ? attackCoeff : releaseAlpha) * G;
                const double slopeWeight = attacking ? attackSlopeWeight : releaseSlopeWeight;
                const double M = attacking ? attackLipschitz : releaseLipschitz;

                // 7. Newton steps from N = G on
                //      f(N)  = (1 + curve y/20) (slope y) (1 - alpha) + (N - alpha G)
                //      f'(N) = (1 + 2 curve y/20) (slope d) (1 - alpha) + 1
                //    with (y, d) = knee(v(N)); four of them, but steps that
                //    can no longer move N beyond its last bits are left out.
                //    f is increasing with f' >= 1, and f' changes by at most M
                //    per dB, so for a step from N that moved it by delta, the
                //    error before the step was at most f'(N) |delta| and the
                //    error after it at most (M/2) (f'(N) delta)^2.
                const auto newtonFunction = [&] (double trial, const corestep::KneePoint& k)
                {
                    return (1.0 + curvePer20 * k.level) * (slopeWeight * k.level) + (trial - alphaG);
                };
                const auto newtonDerivative = [&] (const corestep::KneePoint& k)
                {
                    return (1.0 + curvePer10 * k.level) * (slopeWeight * k.slope) + 1.0;
                };

                // Above the knee (y = v, d = 1) f' is written out as
                // (slope (1 - alpha) + 1) + slope (1 - alpha) 2 curve/20 v,
                // which shortens the chain from G to the division.
                const bool aboveKneeAtG = G + overshoot > halfW;
                const double firstDerivative = aboveKneeAtG ? (slopeWeight + 1.0) + slopeWeight * curvePer10 * (G + overshoot)
                                                            : newtonDerivative (atG);
                const double inverseFirstDerivative = 1.0 / firstDerivative;
                const double firstDelta = newtonFunction (G, atG) * inverseFirstDerivative;
                N = G - firstDelta;

                const double errorBound = 0.5 * M * (firstDerivative * firstDelta) * (firstDerivative * firstDelta);
                if (errorBound > settledDb)
                {
                    // A second step that keeps the first derivative (a chord
                    // step, no division) differs from the Newton step by at
                    // most M |firstDelta| times its own size; when that and
                    // the Newton error left after it are both below the last
                    // bits, it stands for steps 2 to 4.
                    const double chordBound = 0.5 * M * errorBound * errorBound
                                            + M * std::abs (firstDelta) * errorBound * (1.0 + M * errorBound);
                    if (chordBound <= settledDb && aboveKneeAtG && N + overshoot > halfW)
                    {
                        // Above the knee at both ends, f is the quadratic
                        // slope (1 - alpha) (v + curve/20 v^2) + (N - alpha G),
                        // so f(N) = f(G) - f'(G) firstDelta + f''/2 firstDelta^2,
                        // and the first two terms cancel (that is the first
                        // step). The chord step is then the last term over
                        // f'(G), without evaluating f again.
                        N = N - slopeWeight * curvePer20 * inverseFirstDerivative * (firstDelta * firstDelta);
                    }
                    else if (chordBound <= settledDb)
                    {
                        N = N - newtonFunction (N, knee (N)) * inverseFirstDerivative;
                    }
                    else
                    {
                        for (int step = 1; step < 4; ++step)
                        {
                            const corestep::KneePoint k = knee (N);
                            const double derivative = newtonDerivative (k);
                            const double delta = newtonFunction (N, k) / derivative;
                            N = N - delta;
                            if (0.5 * M * (derivative * delta) * (derivative * delta) <= settledDb)
                                break;
                        }
                    }
                }
            }

            // 8. Never a gain.
            G = N <= 0.0 ? N : 0.0;

            // 9. Program memory.
            const double a = std::min (-G / 12.0, 1.0);
            const double k = a > H ? memoryRiseCoeff : memoryFallCoeff;
            H = a + (H - a) * k;

            // 10. Release coefficient every 32 samples (the member function
            //     reads the memory from the field).
            if (++counter == 32)
            {
                counter = 0;
                programMemory = H;
                updateReleaseCoefficient();
                releaseAlpha = releaseCoeff;
                belowKneeRelease = belowKneeTerm (releaseAlpha);
                releaseSlopeWeight = slope * (1.0 - releaseAlpha);
                releaseLipschitz = lipschitz (releaseSlopeWeight);
            }

            // 14. Meter peak (see lowestG).
            lowestG = std::min (lowestG, G);

            // The output stage runs here, two samples behind the gain
            // computer: it depends on those samples' G, long known, and not
            // on this one's, so both proceed side by side. The linear gains
            // are made in pairs, at every odd i for i - 1 and i, so the
            // exp for sample i - 2 is always ready.
            gainChange[i] = G;
            if ((i & 1) != 0)
                linearGainPair (i - 1);
            if (i >= 2)
                shapeSample (i - 2, linear[i - 2]);
        }

        // What the loop left: the last two samples, the last of them without
        // its linear gain when the slice has odd length.
        if ((n & 1) != 0)
            linear[n - 1] = linearGain (nepersOf (gainChange[n - 1]));
        for (int j = std::max (n - 2, 0); j < n; ++j)
            shapeSample (j, linear[j]);
    }

#if ZEVO_SSE2
    _mm_storel_pd (&dcL.lastShaped, lastShaped);
    _mm_storeh_pd (&dcR.lastShaped, lastShaped);
    _mm_storel_pd (&dcL.lastOutput, lastOutput);
    _mm_storeh_pd (&dcR.lastOutput, lastOutput);
#endif
    inputGain = inGain;
    outputGain = outGain;
    gainReductionDb = G;
    programMemory = H;
    releaseUpdateCounter = counter;
    dcBlock[0] = dcL;
    if (stereo)
        dcBlock[1] = dcR;
    blockPeakGainReductionDb = std::max (peakReduction, static_cast<float> (-lowestG));
}

void CompressorCore::processStereo (float* left, float* right, int numSamples)
{
    if (! chunkLoopApplies())
    {
        for (int i = 0; i < numSamples; ++i)
            processSample (left[i], right + i);
        return;
    }
    processChunk<true> (left, right, numSamples);
}

void CompressorCore::processMono (float* left, int numSamples)
{
    if (! chunkLoopApplies())
    {
        for (int i = 0; i < numSamples; ++i)
            processSample (left[i], nullptr);
        return;
    }
    processChunk<false> (left, nullptr, numSamples);
}
