#include "engine/core/CompressorCore.h"

#include "engine/core/CoreSteps.h"

#include <algorithm>
#include <cmath>

// Every expression below is written in the order it must be evaluated in: the
// feedback gain computer amplifies differences in the last bits, so the result
// is only reproducible when the operations happen exactly as written. Nothing
// here may be built with fast-math style reassociation.

void CompressorCore::prepare (double hostSampleRate)
{
    // The core runs inside the 2x oversampler.
    oversampledRate = 2.0 * hostSampleRate;

    // 20 ms smoothing for INPUT and OUTPUT, so automation does not click.
    gainSmoothCoeff = std::exp (-1.0 / (oversampledRate * 0.02));

    // DC blocker pole for a 5 Hz corner (2 pi x 5 written to 15 significant
    // digits); the biased shaper produces DC that must not reach the output.
    dcBlockCoeff = 1.0 - 31.4159265358979 / oversampledRate;

    // Program memory fills over 0.5 s and empties over 2 s: long compression is
    // remembered longer than it takes to build up.
    memoryRiseCoeff = std::exp (-1.0 / (oversampledRate * 0.5));
    memoryFallCoeff = std::exp (-1.0 / (2.0 * oversampledRate));

    // Every rate-dependent coefficient has moved.
    chunkSetupStale = true;

    reset();
}

void CompressorCore::reset()
{
    // Attack and release follow the rate with the cached times and mode.
    // This runs before the memory is cleared, so the release coefficient is
    // computed from the memory that stood before; the first refresh, at most 32
    // samples later, brings it in line.
    updateAttackCoefficient();

    // Clear the running state. The gains jump to their targets: after a
    // prepare or a reset there is nothing to glide from.
    gainReductionDb = 0.0;
    programMemory = 0.0;
    inputGain = inputGainTarget;
    outputGain = outputGainTarget;
    dcBlock[0] = corestep::DcBlockState {};
    dcBlock[1] = corestep::DcBlockState {};
    releaseUpdateCounter = 0;
    blockPeakGainReductionDb = 0.0f;
}

void CompressorCore::setBlockSettings (const CoreSettings& settings)
{
    // Most blocks bring the values of the block before. Each group of steps
    // below runs only when a value it reads has moved (exact float
    // comparison; with != a NaN on either side counts as a move), so a block
    // whose parameters stand still costs no pow and no tanh. The values are
    // the same either way: each group depends on nothing but what it reads.
    if (settings.inputDb != appliedSettings.inputDb || settings.outputDb != appliedSettings.outputDb
        || settings.autoTrim != appliedSettings.autoTrim)
        setGainTargets (settings);

    const int mode = ratioModeOf (settings.ratioChoice);
    if (mode != appliedRatioMode)
        setRatioMode (mode);

    appliedSettings = settings;
    const bool all = (mode == allButtonsMode);

    // 12. The exps are only worth paying when the times or the mode changed.
    //     Exact float comparison; with != a NaN on either side counts as a
    //     change, so a NaN never silently keeps stale coefficients.
    if (settings.attackMicros != attackMicros || settings.releaseMillis != releaseMillis || all != allButtons)
    {
        attackMicros = settings.attackMicros;
        releaseMillis = settings.releaseMillis;
        allButtons = all;
        updateAttackCoefficient();
    }
}

void CompressorCore::setGainTargets (const CoreSettings& settings)
{
    const VoicingProfile& p = *voicing;

    // 1. Input gain. The threshold is fixed, so INPUT decides how hard the
    //    compressor is driven; with this profile INPUT 24 dB is unity gain.
    //    The dB sum is formed in single precision (as the parameter values
    //    are), and only the division and the power are done in double.
    const float inputGainDb = settings.inputDb + p.thresholdDb - p.inputOffsetDb;
    inputGainTarget = std::pow (10.0, static_cast<double> (inputGainDb) / 20.0);

    // 2. Output gain. Auto Trim lowers the output by as much as INPUT raises
    //    it, so INPUT changes the amount of compression rather than the
    //    loudness. It follows the target, not the smoothed gain, so both glide
    //    together.
    outputGainTarget = std::pow (10.0, static_cast<double> (settings.outputDb) / 20.0);
    if (settings.autoTrim)
        outputGainTarget = outputGainTarget / inputGainTarget;
}

int CompressorCore::ratioModeOf (float ratioChoice)
{
    // 3. The ratio arrives as a choice index stored in a float; it is truncated
    //    toward zero. The truncation is done in double so that a value outside
    //    the int range (or a NaN) cannot reach an int conversion; for every
    //    value the parameter can produce the result is the same. Index 4 is
    //    ALL: every ratio button pressed together. Other indices are limited
    //    to 0..3 (a NaN counts as below range).
    const double index = std::trunc (static_cast<double> (ratioChoice));
    if (index == 4.0)
        return allButtonsMode;
    return index >= 3.0 ? 3 : (index >= 1.0 ? static_cast<int> (index) : 0);
}

void CompressorCore::setRatioMode (int mode)
{
    const VoicingProfile& p = *voicing;
    const bool all = (mode == allButtonsMode);
    appliedRatioMode = mode;

    // 4. Slope = ratio minus one, so the steady state above the knee gives
    //    4:1, 8:1, 12:1 and 20:1.
    static constexpr double slopeForIndex[4] { 3.0, 7.0, 11.0, 19.0 };
    slope = all ? static_cast<double> (p.allButtonsSlope) : slopeForIndex[mode];

    // 5.-7. ALL mode: a near-hard knee, a threshold 2 dB lower and twice the
    //       curve, for the exaggerated, dirty sound.
    kneeWidth = all ? 1.0 : static_cast<double> (p.kneeWidthDb);
    threshold = all ? static_cast<double> (p.thresholdDb) - 2.0 : static_cast<double> (p.thresholdDb);
    curve = all ? static_cast<double> (p.ratioCurve) * 2.0 : static_cast<double> (p.ratioCurve);

    // 8. Shaper drive, scaled to the threshold just chosen, so the tanh stage
    //    is driven by the level relative to where the compressor works; ALL
    //    mode drives it 2.8 times harder.
    shaperDrive = static_cast<double> (p.drive) * (all ? 2.8 : 1.0) * 0.075
                  / std::pow (10.0, (threshold + 6.0) / 20.0);

    // 9. The bias makes the shaper asymmetric (even harmonics); ALL mode uses more.
    shaperBias = static_cast<double> (p.bias) * (all ? 1.6 : 1.0);

    // 10. Normalise so the shaper's small-signal gain is exactly 1: the slope
    //     of tanh at the bias point is 1 - tanh(bias)^2.
    const double tanhBias = std::tanh (shaperBias);
    shaperNorm = 1.0 / ((1.0 - tanhBias * tanhBias) * shaperDrive);

    // 11. Subtracting tanh(bias) puts silence in at silence out.
    shaperCentre = tanhBias;

    // The chunk loops derive their own constants from these.
    chunkSetupStale = true;
}

void CompressorCore::updateAttackCoefficient()
{
    // ALL mode is always fast: its attack is limited to 50 microseconds.
    float a = attackMicros;
    if (allButtons)
        a = std::min (a, 50.0f);

    attackCoeff = std::exp (-1.0 / (static_cast<double> (a) * 0.000001 * oversampledRate));
    chunkSetupStale = true;

    updateReleaseCoefficient();
}

void CompressorCore::updateReleaseCoefficient()
{
    const VoicingProfile& p = *voicing;

    // The release time constant is 0.6 x RELEASE with no program memory and
    // grows to 1.4 x RELEASE at full memory (1.8 x in ALL mode): after long
    // compression the compressor lets go more slowly.
    const double m = allButtons ? 1.5 : 1.0;

    releaseCoeff = std::exp (-1.0 / (static_cast<double> (releaseMillis) * oversampledRate * 0.001 * (static_cast<double> (p.releaseGrowth) * programMemory * m + static_cast<double> (p.releaseBase))));
}

void CompressorCore::processSample (float& left, float* right)
{
    const VoicingProfile& p = *voicing;

    // 1. Glide both gains towards their targets (20 ms one-pole).
    const double c = gainSmoothCoeff;
    inputGain = inputGain * c + (1.0 - c) * inputGainTarget;
    outputGain = outputGain * c + (1.0 - c) * outputGainTarget;

    // 2. Input gain. Without a right channel the detector's second input is
    //    the left signal itself.
    const double xL = static_cast<double> (corestep::finiteOrSilence (left)) * inputGain;
    const double xR = right != nullptr ? static_cast<double> (corestep::finiteOrSilence (*right)) * inputGain : xL;

    // 3. Linked peak detector: one gain for both channels keeps the stereo
    //    image still.
    const double absL = std::abs (xL);
    const double absR = std::abs (xR);
    const double peak = absR > absL ? absR : absL;

    // 4. Detector level in dB; the 0.000001 floors it at -120 dB so silence
    //    never reaches log10(0).
    const double det = 20.0 * std::log10 (peak + 0.000001);

    // 5. Program memory lowers the threshold a little.
    const double T = threshold - static_cast<double> (p.memoryThresholdDb) * programMemory;

    // The demanded gain change for a trial gain change n. The overshoot
    // includes n itself: the computer sees the level after gain reduction
    // (feedback), and the curve term makes the ratio grow with the overshoot.
    const auto demand = [this, det, T] (double n) {
        const double v = n + det - T;
        const corestep::KneePoint k = corestep::softKnee (v, kneeWidth);
        return -(slope * k.level) * (1.0 + curve * k.level / 20.0);
    };

    // 6. Attack when more reduction is demanded than we have, else release.
    //    The choice is made once, from the previous sample's gain change, and
    //    stays fixed while solving.
    const double G = gainReductionDb;
    const double alpha = G > demand (G) ? attackCoeff : releaseCoeff;

    // 7. The one-pole smoother and the feedback demand form the implicit
    //    equation N = alpha * G + (1 - alpha) * D(N). Four Newton steps from
    //    the previous value are always taken (no convergence test): a fixed
    //    amount of work per sample and a result that does not depend on a
    //    tolerance.
    double N = G;
    for (int step = 0; step < 4; ++step)
    {
        const double v = N + det - T;
        const corestep::KneePoint k = corestep::softKnee (v, kneeWidth);
        const double f = (1.0 + curve * k.level / 20.0) * (slope * k.level) * (1.0 - alpha) + (N - alpha * G);
        const double fPrime = (1.0 + 2.0 * curve * k.level / 20.0) * (slope * k.slope) * (1.0 - alpha) + 1.0;
        N = N - f / fPrime;
    }

    // 8. A compressor never adds gain.
    gainReductionDb = N <= 0.0 ? N : 0.0;

    // 9. Program memory follows the compression depth; 12 dB of reduction is
    //    full memory. It fills faster than it empties.
    const double a = std::min (-gainReductionDb / 12.0, 1.0);
    const double k = a > programMemory ? memoryRiseCoeff : memoryFallCoeff;
    programMemory = a + (programMemory - a) * k;

    // 10. The release depends on the memory, but an exp per sample is too
    //     dear: refresh it every 32 samples.
    releaseUpdateCounter += 1;
    if (releaseUpdateCounter == 32)
    {
        releaseUpdateCounter = 0;
        updateReleaseCoefficient();
    }

    // 11. Linear gain 10^(G/20), written as exp(G * ln(10)/20).
    const double g = std::exp (gainReductionDb * 0.11512925464970229);

    // 12./13. Biased tanh shaper, centred and normalised to unity small-signal
    //         gain, then the one-pole DC blocker (the bias produces DC on loud
    //         material), then the output gain.
    const auto shapeAndBlock = [this, g] (double x, corestep::DcBlockState& state) {
        const double s = (std::tanh (g * x * shaperDrive + shaperBias) - shaperCentre) * shaperNorm;
        const double y = state.lastOutput * dcBlockCoeff + (s - state.lastShaped);
        state.lastShaped = s;
        state.lastOutput = y;
        return static_cast<float> (y * outputGain);
    };

    left = shapeAndBlock (xL, dcBlock[0]);
    if (right != nullptr)
        *right = shapeAndBlock (xR, dcBlock[1]);

    // 14. Peak gain reduction for the meter, as a positive number of dB.
    blockPeakGainReductionDb = std::max (blockPeakGainReductionDb, static_cast<float> (-gainReductionDb));
}

void CompressorCore::endChunk()
{
    // In silence both slow values decay geometrically and would end up as
    // denormal numbers, which are slow on many CPUs; flush them to exactly 0
    // once they are far below anything audible or visible on the meter.
    if (std::abs (gainReductionDb) < 1e-9)
        gainReductionDb = 0.0;

    if (programMemory < 1e-9)
        programMemory = 0.0;
}
