#include "engine/core/CompressorCore.h"

#include "engine/core/ChunkDetector.h"
#include "engine/core/ChunkGainComputer.h"
#include "engine/core/ChunkOutputStage.h"

#include <algorithm>
#include <cmath>

// The sample step below runs at two places of the loop; a call to it would
// put the loop's state, which lives in registers, through memory twice per
// sample.
#if defined(__GNUC__) || defined(__clang__)
#define ZEVO_INLINE_STEP __attribute__ ((always_inline))
#else
#define ZEVO_INLINE_STEP
#endif

// The chunk loops of the compressor core.
//
// processSample (CompressorCore.cpp) is the algorithm as written, and stays
// the reference the tests compare against. processChunk below runs the same
// steps, in the same order, on the same state, but per sample it pays for no
// library call: the detector's decibels, the gain's exp and the two shapers'
// tanh are our own routines (FastMath.h, CentredTanh.h), and the constants
// the Newton steps divide by become multiplications by reciprocals taken once
// per chunk. What each of those may cost in accuracy, and why the feedback
// cannot make it grow, is the error budget in ErrorBudget.md: about 1e-13 of
// the signal's level, far below a float step.
//
// The steps live in three parts, each beside the processSample steps it
// stands for:
//   - Detector (ChunkDetector.h): steps 1 to 4, run ahead over a slice of
//     the chunk, two samples at a time;
//   - GainComputer (ChunkGainComputer.h): steps 6 and 7, the Newton steps
//     with the error bound that leaves out the ones that cannot matter;
//   - OutputStage (ChunkOutputStage.h): steps 1 (output gain) and 11 to 13,
//     two samples behind the gain computer.
// The loop below holds the state that runs through all of them and does the
// small steps in between (5, 8, 9, 10 and 14) as processSample writes them.
//
// One part is exact: while the input is far enough below the knee that no
// Newton iterate can reach it, the detector's value cannot affect the result
// (the knee gives level and slope 0 whatever it is), and the steps take their
// exact below-knee form.

bool CompressorCore::settingsFitChunkLoop() const
{
    const auto finite = [] (double x) { return std::isfinite (x); };
    return finite (gainSmoothCoeff) && finite (threshold) && finite (curve) && curve >= 0.0 && slope > 0.0 && finite (slope) && kneeWidth > 0.0 && finite (kneeWidth)
           && attackCoeff >= 0.0 && attackCoeff < 1.0 && finite (shaperDrive) && finite (shaperBias) && finite (shaperNorm)
           && finite (shaperCentre) && finite (dcBlockCoeff) && finite (memoryRiseCoeff) && finite (memoryFallCoeff)
           && releaseMillis > 0.0f && std::isfinite (releaseMillis) && oversampledRate > 0.0 && finite (oversampledRate);
}

bool CompressorCore::stateFitsChunkLoop() const
{
    // x * 0 is 0 for every finite x and NaN otherwise, so one comparison
    // tells whether all of them are finite. The gain targets move with INPUT
    // and OUTPUT, so they are checked here too.
    const double anyNonFinite = inputGain * 0.0 + outputGain * 0.0 + inputGainTarget * 0.0 + outputGainTarget * 0.0
                                + dcBlock[0].lastShaped * 0.0
                                + dcBlock[0].lastOutput * 0.0 + dcBlock[1].lastShaped * 0.0 + dcBlock[1].lastOutput * 0.0;
    // The release coefficient follows the memory, so it is part of the state.
    return anyNonFinite == 0.0 && releaseCoeff >= 0.5 && releaseCoeff < 1.0 && gainReductionDb <= 0.0
           && gainReductionDb > -1.0e6 && programMemory >= 0.0 && programMemory <= 1.0 && releaseUpdateCounter >= 0
           && releaseUpdateCounter < 32;
}

bool CompressorCore::chunkLoopApplies()
{
    if (chunkSetupStale)
    {
        chunkSetup.settingsFit = settingsFitChunkLoop();
        chunkSetup.shape = corechunk::GainComputer::shapeFor (slope, kneeWidth, curve, threshold,
                                                              static_cast<double> (voicing->memoryThresholdDb));
        chunkSetupStale = false;
    }
    return chunkSetup.settingsFit && stateFitsChunkLoop();
}

template <bool stereo>
void CompressorCore::processChunk (float* left, float* right, int numSamples)
{
    if (corechunk::glideStandsStill (outputGain, gainSmoothCoeff, outputGainTarget))
        runChunk<stereo, true> (left, right, numSamples);
    else
        runChunk<stereo, false> (left, right, numSamples);
}

template <bool stereo, bool outputGainSteady>
void CompressorCore::runChunk (float* left, float* right, int numSamples)
{
    const double memoryDb = static_cast<double> (voicing->memoryThresholdDb);

    corechunk::Detector detector (gainSmoothCoeff, inputGain, inputGainTarget, chunkSetup.shape.quietPeak);
    corechunk::GainComputer gainComputer (chunkSetup.shape, attackCoeff, releaseCoeff);
    corechunk::OutputStage<stereo, outputGainSteady> outputStage (gainSmoothCoeff, outputGain, outputGainTarget,
                                                                  { shaperDrive, shaperCentre, shaperNorm }, dcBlockCoeff, dcBlock);

    double G = gainReductionDb, H = programMemory;
    int counter = releaseUpdateCounter;
    // Step 14 keeps the largest float(-G). Rounding to float never reverses
    // an order, so that is float(-lowestG) for the lowest G of the chunk,
    // converted once at its end instead of on every sample.
    double lowestG = 0.0;

    corechunk::DetectorSlice slice;
    for (int sliceStart = 0; sliceStart < numSamples; sliceStart += corechunk::sliceLength)
    {
        const int n = std::min (corechunk::sliceLength, numSamples - sliceStart);
        float* const sliceL = left + sliceStart;
        float* const sliceR = stereo ? right + sliceStart : nullptr;

        // Steps 1 to 4 for the whole slice.
        detector.run<stereo> (sliceL, sliceR, n, slice);

        // Steps 5 to 14, sample by sample, in processSample's order.
        const auto step = [&] (int i) ZEVO_INLINE_STEP {
            // 5. Effective threshold.
            const double T = threshold - memoryDb * H;

            // 6.-7. Attack or release, and the Newton steps.
            const double N = gainComputer.solve (G, slice.detector[i], T);

            // 8. Never a gain.
            G = N <= 0.0 ? N : 0.0;

            // 9. Program memory. The multiplication by 1/12 stands for the
            //    division by 12, which sat on the chain from one sample's
            //    gain change to the next (through the memory and the
            //    threshold) and made it a tenth longer; it differs by a
            //    rounding.
            const double a = std::min (-G * (1.0 / 12.0), 1.0);
            const double k = a > H ? memoryRiseCoeff : memoryFallCoeff;
            H = a + (H - a) * k;

            // 10. Release coefficient every 32 samples (the member function
            //     reads the memory from the field).
            if (++counter == 32)
            {
                counter = 0;
                programMemory = H;
                updateReleaseCoefficient();
                gainComputer.setReleaseCoefficient (releaseCoeff);
            }

            // 14. Meter peak (see lowestG).
            lowestG = std::min (lowestG, G);
        };

        // Two samples a turn, so that whether a sample is the first or the
        // second of a pair (the output stage makes the gains in pairs) is
        // known where the code is written, not tested at every sample.
        int i = 0;
        for (; i + 1 < n; i += 2)
        {
            // 1. (output gain), 11.-13. Two samples behind.
            step (i);
            outputStage.followFirstOfPair (i, G, slice, sliceL, sliceR);
            step (i + 1);
            outputStage.followSecondOfPair (i + 1, G, slice, sliceL, sliceR);
        }
        if (i < n)
        {
            step (i);
            outputStage.followFirstOfPair (i, G, slice, sliceL, sliceR);
        }
        outputStage.finishSlice (n, slice, sliceL, sliceR);
    }

    inputGain = detector.inputGain();
    outputStage.storeInto (outputGain, dcBlock);
    gainReductionDb = G;
    programMemory = H;
    releaseUpdateCounter = counter;
    blockPeakGainReductionDb = std::max (blockPeakGainReductionDb, static_cast<float> (-lowestG));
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
