#include "CompressorCore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define ZEVO_CORE_SSE2 1
#else
 #define ZEVO_CORE_SSE2 0
#endif

// Every expression below is written in the order it must be evaluated in: the
// feedback gain computer amplifies differences in the last bits, so the result
// is only reproducible when the operations happen exactly as written. Nothing
// here may be built with fast-math style reassociation.

namespace
{
    // Level and slope of the soft knee for an overshoot v (dB above threshold)
    // and a knee width w (dB). Below the knee nothing happens; inside it the
    // level grows quadratically from 0 so that level and slope are continuous
    // at both ends; above it the overshoot passes unchanged.
    struct KneePoint
    {
        double level;  // y
        double slope;  // d = dy/dv
    };

    inline KneePoint softKnee (double v, double w)
    {
        if (2.0 * v < -w)
            return { 0.0, 0.0 };

        if (2.0 * v <= w)
        {
            const double u = v + w / 2.0;
            return { u * u / (2.0 * w), u / w };
        }

        return { v, 1.0 };
    }

    // Non-finite samples (NaN, +inf, -inf) are treated as silence, both for the
    // detector and for the output. One bad sample from upstream would otherwise
    // poison the gain reduction, the program memory and the DC blocker for good
    // (they all feed back into themselves), and the plug-in would stay silent or
    // broken until the next prepare. With this rule the state always stays
    // finite, and every later finite sample is processed exactly as if the bad
    // one had been a 0.
    inline float finiteOrSilence (float sample)
    {
        return std::isfinite (sample) ? sample : 0.0f;
    }
}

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

    // Attack and release follow the new rate with the cached times and mode.
    // This runs before the memory is cleared, so the release coefficient is
    // computed from the memory that stood before; the first refresh, at most 32
    // samples later, brings it in line.
    updateAttackCoefficient();

    // Clear the running state. The gains jump to their targets: after a
    // prepare there is nothing to glide from.
    gainReductionDb = 0.0;
    programMemory = 0.0;
    inputGain = inputGainTarget;
    outputGain = outputGainTarget;
    dcBlock[0] = DcBlockState {};
    dcBlock[1] = DcBlockState {};
    releaseUpdateCounter = 0;
    blockPeakGainReductionDb = 0.0f;
}

void CompressorCore::setBlockSettings (float inputDb, float outputDb, float attack, float release, float ratio, bool autoTrim)
{
    const VoicingProfile& p = *voicing;

    // 1. Input gain. The threshold is fixed, so INPUT decides how hard the
    //    compressor is driven; with this profile INPUT 24 dB is unity gain.
    //    The dB sum is formed in single precision (as the parameter values
    //    are), and only the division and the power are done in double.
    const float inputGainDb = inputDb + p.thresholdDb - p.inputOffsetDb;
    inputGainTarget = std::pow (10.0, static_cast<double> (inputGainDb) / 20.0);

    // 2. Output gain. Auto Trim lowers the output by as much as INPUT raises
    //    it, so INPUT changes the amount of compression rather than the
    //    loudness. It follows the target, not the smoothed gain, so both glide
    //    together.
    outputGainTarget = std::pow (10.0, static_cast<double> (outputDb) / 20.0);
    if (autoTrim)
        outputGainTarget = outputGainTarget / inputGainTarget;

    // 3. The ratio arrives as a choice index stored in a float; it is truncated
    //    toward zero. The truncation is done in double so that a value outside
    //    the int range (or a NaN) cannot reach an int conversion; for every
    //    value the parameter can produce the result is the same. Index 4 is
    //    ALL: every ratio button pressed together.
    const double index = std::trunc (static_cast<double> (ratio));
    const bool all = (index == 4.0);

    // 4. Slope = ratio minus one, so the steady state above the knee gives
    //    4:1, 8:1, 12:1 and 20:1. Out-of-range indices are limited to 0..3
    //    (a NaN counts as below range).
    static constexpr double slopeForIndex[4] { 3.0, 7.0, 11.0, 19.0 };
    if (all)
    {
        slope = static_cast<double> (p.allButtonsSlope);
    }
    else
    {
        const int limited = index >= 3.0 ? 3 : (index >= 1.0 ? static_cast<int> (index) : 0);
        slope = slopeForIndex[limited];
    }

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

    // 12. The exps are only worth paying when the times or the mode changed.
    //     Exact float comparison; with != a NaN on either side counts as a
    //     change, so a NaN never silently keeps stale coefficients.
    if (attack != attackMicros || release != releaseMillis || all != allButtons)
    {
        attackMicros = attack;
        releaseMillis = release;
        allButtons = all;
        updateAttackCoefficient();
    }
}

void CompressorCore::updateAttackCoefficient()
{
    // ALL mode is always fast: its attack is limited to 50 microseconds.
    float a = attackMicros;
    if (allButtons)
        a = std::min (a, 50.0f);

    attackCoeff = std::exp (-1.0 / (static_cast<double> (a) * 0.000001 * oversampledRate));

    updateReleaseCoefficient();
}

void CompressorCore::updateReleaseCoefficient()
{
    const VoicingProfile& p = *voicing;

    // The release time constant is 0.6 x RELEASE with no program memory and
    // grows to 1.4 x RELEASE at full memory (1.8 x in ALL mode): after long
    // compression the compressor lets go more slowly.
    const double m = allButtons ? 1.5 : 1.0;

    releaseCoeff = std::exp (-1.0 / (static_cast<double> (releaseMillis) * oversampledRate * 0.001
                                     * (static_cast<double> (p.releaseGrowth) * programMemory * m
                                        + static_cast<double> (p.releaseBase))));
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
    const double xL = static_cast<double> (finiteOrSilence (left)) * inputGain;
    const double xR = right != nullptr ? static_cast<double> (finiteOrSilence (*right)) * inputGain : xL;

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
    const auto demand = [this, det, T] (double n)
    {
        const double v = n + det - T;
        const KneePoint k = softKnee (v, kneeWidth);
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
        const KneePoint k = softKnee (v, kneeWidth);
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
    const auto shapeAndBlock = [this, g] (double x, DcBlockState& state)
    {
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

//==============================================================================
// The chunk loops.
//
// processSample above is the algorithm as written, and stays the reference the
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

namespace
{
    namespace fast
    {
        // 2^(j/64) for exp and expm1; centre c, 1/c and ln c of 128 equal
        // slices of [1, 2) for log. Filled once at load time, never on the
        // audio thread.
        struct Tables
        {
            double powerOfTwo[64];
            double logCentre[128], logInverse[128], logValue[128];

            Tables()
            {
                for (int j = 0; j < 64; ++j)
                    powerOfTwo[j] = std::exp2 (static_cast<double> (j) / 64.0);

                for (int j = 0; j < 128; ++j)
                {
                    logCentre[j] = 1.0 + (static_cast<double> (j) + 0.5) / 128.0;
                    logInverse[j] = 1.0 / logCentre[j];
                    logValue[j] = std::log (logCentre[j]);
                }
            }
        };
        const Tables tables;

        // Adding 1.5 * 2^52 to a double of magnitude below 2^31 leaves it
        // rounded to the nearest integer in the low 32 bits of the sum (in the
        // default rounding mode, which audio code never changes).
        constexpr double roundingShifter = 6755399441055744.0;
        constexpr double sixtyFourOverLn2 = 92.33248261689366;  // 64 / ln 2
        // ln 2 split so that k * hi is exact for |k| < 2^20 (Cody and Waite).
        constexpr double ln2Hi = 6.93147180369123816490e-01;
        constexpr double ln2Lo = 1.90821492927058770002e-10;
        constexpr double ln2Over64Hi = ln2Hi / 64.0;
        constexpr double ln2Over64Lo = ln2Lo / 64.0;

        inline std::uint64_t bitsOf (double x)
        {
            std::uint64_t u;
            std::memcpy (&u, &x, sizeof u);
            return u;
        }

        inline double fromBits (std::uint64_t u)
        {
            double x;
            std::memcpy (&x, &u, sizeof x);
            return x;
        }

        // e^r - 1 for |r| <= ln2/128: Taylor to r^6, truncation below 1e-17
        // relative.
        inline double expm1Small (double r)
        {
            return r * (1.0 + r * (1.0 / 2.0 + r * (1.0 / 6.0 + r * (1.0 / 24.0 + r * (1.0 / 120.0 + r * (1.0 / 720.0))))));
        }

        // e^x for -700 < x < 700 as s (1 + p): x = k ln2/64 + r, |r| <= ln2/128,
        // s = 2^(k/64) from the table and the exponent bits, p = e^r - 1.
        inline double exp (double x)
        {
            const double shifted = x * sixtyFourOverLn2 + roundingShifter;
            const auto k = static_cast<std::int32_t> (static_cast<std::uint32_t> (bitsOf (shifted)));
            const double kd = shifted - roundingShifter;
            const double r = (x - kd * ln2Over64Hi) - kd * ln2Over64Lo;
            const int j = k & 63;
            const double s = fromBits (bitsOf (tables.powerOfTwo[j]) + (static_cast<std::uint64_t> (static_cast<std::int64_t> ((k - j) / 64)) << 52));
            return s + s * expm1Small (r);
        }

        // ln q for a positive normal q: q = 2^e m with m in [1, 2); m lies in
        // slice j of width 1/128 around c; ln m = ln c + ln(1 + r) with
        // r = (m - c)/c, |r| <= 1/257 (m - c is exact); the series to r^6
        // leaves under 1e-18.
        inline double log (double q)
        {
            const std::uint64_t bits = bitsOf (q);
            const int e = static_cast<int> (bits >> 52) - 1023;
            const int j = static_cast<int> ((bits >> 45) & 127);
            const double m = fromBits ((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
            const double r = (m - tables.logCentre[j]) * tables.logInverse[j];
            const double series = r * (1.0 + r * (-1.0 / 2.0 + r * (1.0 / 3.0 + r * (-1.0 / 4.0 + r * (1.0 / 5.0 + r * (-1.0 / 6.0))))));
            const double ed = static_cast<double> (e);
            return ed * ln2Hi + (ed * ln2Lo + (tables.logValue[j] + series));
        }

        // values[i] = ln(values[i]) * scale for positive normal values, two
        // at a time where SSE2 is there; every value goes through exactly
        // the operations of log() above, in the same order, so a value's
        // result does not depend on its neighbour.
        inline void logTimes (double* values, int n, double scale)
        {
            int i = 0;
#if ZEVO_CORE_SSE2
            const __m128d twoTo52 = _mm_set1_pd (4503599627370496.0);
            const __m128d twoTo52PlusBias = _mm_set1_pd (4503599627370496.0 + 1023.0);
            const __m128i mantissa = _mm_set1_epi64x (0x000fffffffffffffll);
            const __m128i one = _mm_set1_epi64x (0x3ff0000000000000ll);
            for (; i + 1 < n; i += 2)
            {
                const __m128i bits = _mm_castpd_si128 (_mm_loadu_pd (values + i));
                // The biased exponent as a double: 2^52 + e + 1023 - (2^52 + 1023).
                const __m128d ed = _mm_sub_pd (_mm_castsi128_pd (_mm_or_si128 (_mm_srli_epi64 (bits, 52), _mm_castpd_si128 (twoTo52))),
                                               twoTo52PlusBias);
                const __m128i slice = _mm_srli_epi64 (bits, 45);
                const int j0 = _mm_cvtsi128_si32 (slice) & 127;
                const int j1 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (slice, _MM_SHUFFLE (3, 2, 3, 2))) & 127;
                const __m128d m = _mm_castsi128_pd (_mm_or_si128 (_mm_and_si128 (bits, mantissa), one));
                const __m128d r = _mm_mul_pd (_mm_sub_pd (m, _mm_set_pd (tables.logCentre[j1], tables.logCentre[j0])),
                                              _mm_set_pd (tables.logInverse[j1], tables.logInverse[j0]));
                __m128d series = _mm_set1_pd (-1.0 / 6.0);
                series = _mm_add_pd (_mm_mul_pd (r, series), _mm_set1_pd (1.0 / 5.0));
                series = _mm_add_pd (_mm_mul_pd (r, series), _mm_set1_pd (-1.0 / 4.0));
                series = _mm_add_pd (_mm_mul_pd (r, series), _mm_set1_pd (1.0 / 3.0));
                series = _mm_add_pd (_mm_mul_pd (r, series), _mm_set1_pd (-1.0 / 2.0));
                series = _mm_add_pd (_mm_mul_pd (r, series), _mm_set1_pd (1.0));
                series = _mm_mul_pd (r, series);
                const __m128d sum = _mm_add_pd (_mm_mul_pd (ed, _mm_set1_pd (ln2Hi)),
                                                _mm_add_pd (_mm_mul_pd (ed, _mm_set1_pd (ln2Lo)),
                                                            _mm_add_pd (_mm_set_pd (tables.logValue[j1], tables.logValue[j0]), series)));
                _mm_storeu_pd (values + i, _mm_mul_pd (sum, _mm_set1_pd (scale)));
            }
#endif
            for (; i < n; ++i)
                values[i] = log (values[i]) * scale;
        }

        // The centred shaper tanh(b + d) - tanh(b), written so that small
        // signals keep their full relative accuracy: with t = tanh(d),
        // tanh(b + d) - tanh(b) = t (1 - tanh(b)^2) / (1 + t tanh(b)), and with
        // E = e^(2|d|) - 1, t = sign(d) E / (E + 2). Beyond |d| = 20, tanh is 1
        // in double precision, so 2|d| is limited to 40. scale is
        // 1 - tanh(b)^2 already multiplied by the output normalisation.
        // Both channels at once; the right lane is ignored in mono.
        struct ShaperPair
        {
            double left, right;
        };

#if ZEVO_CORE_SSE2
        inline ShaperPair centredTanh (double dLeft, double dRight, double centre, double scale)
        {
            const __m128d d = _mm_set_pd (dRight, dLeft);
            const __m128d signBit = _mm_set1_pd (-0.0);
            const __m128d sign = _mm_and_pd (d, signBit);
            const __m128d magnitude = _mm_andnot_pd (signBit, d);
            const __m128d t = _mm_min_pd (_mm_add_pd (magnitude, magnitude), _mm_set1_pd (40.0));

            // e^t - 1 = (s - 1) + s (e^r - 1), t = k ln2/64 + r, s = 2^(k/64).
            // t >= 0, so k >= 0 and the exponent is added without a sign.
            const __m128d shifted = _mm_add_pd (_mm_mul_pd (t, _mm_set1_pd (sixtyFourOverLn2)), _mm_set1_pd (roundingShifter));
            const __m128i k = _mm_and_si128 (_mm_castpd_si128 (shifted), _mm_set1_epi64x (0xffffffff));
            const __m128d kd = _mm_sub_pd (shifted, _mm_set1_pd (roundingShifter));
            const __m128d r = _mm_sub_pd (_mm_sub_pd (t, _mm_mul_pd (kd, _mm_set1_pd (ln2Over64Hi))),
                                          _mm_mul_pd (kd, _mm_set1_pd (ln2Over64Lo)));
            const int j0 = _mm_cvtsi128_si32 (k) & 63;
            const int j1 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (k, _MM_SHUFFLE (3, 2, 3, 2))) & 63;
            const __m128i exponent = _mm_slli_epi64 (_mm_srli_epi64 (k, 6), 52);
            const __m128d s = _mm_castsi128_pd (_mm_add_epi64 (
                _mm_castpd_si128 (_mm_set_pd (tables.powerOfTwo[j1], tables.powerOfTwo[j0])), exponent));

            __m128d p = _mm_set1_pd (1.0 / 720.0);
            p = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (1.0 / 120.0));
            p = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (1.0 / 24.0));
            p = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (1.0 / 6.0));
            p = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (1.0 / 2.0));
            p = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (1.0));
            p = _mm_mul_pd (p, r);
            const __m128d one = _mm_set1_pd (1.0);
            const __m128d E = _mm_add_pd (_mm_sub_pd (s, one), _mm_mul_pd (s, p));

            const __m128d signedCentre = _mm_xor_pd (_mm_set1_pd (centre), sign);
            const __m128d denominator = _mm_add_pd (_mm_add_pd (E, _mm_set1_pd (2.0)), _mm_mul_pd (signedCentre, E));
            const __m128d result = _mm_xor_pd (_mm_div_pd (_mm_mul_pd (E, _mm_set1_pd (scale)), denominator), sign);

            ShaperPair out;
            _mm_storel_pd (&out.left, result);
            _mm_storeh_pd (&out.right, result);
            return out;
        }
#else
        inline double expm1NonNegative (double t)
        {
            const double shifted = t * sixtyFourOverLn2 + roundingShifter;
            const auto k = static_cast<std::uint32_t> (bitsOf (shifted));
            const double kd = shifted - roundingShifter;
            const double r = (t - kd * ln2Over64Hi) - kd * ln2Over64Lo;
            const double s = fromBits (bitsOf (tables.powerOfTwo[k & 63]) + (static_cast<std::uint64_t> (k >> 6) << 52));
            return (s - 1.0) + s * expm1Small (r);
        }

        inline double centredTanh (double d, double centre, double scale)
        {
            const double E = expm1NonNegative (std::min (std::abs (d) + std::abs (d), 40.0));
            const double s = E * scale / ((E + 2.0) + std::copysign (centre, d) * E);
            return std::copysign (1.0, d) * s;
        }

        inline ShaperPair centredTanh (double dLeft, double dRight, double centre, double scale)
        {
            return { centredTanh (dLeft, centre, scale), centredTanh (dRight, centre, scale) };
        }
#endif
    }
}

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
    float peakReduction = blockPeakGainReductionDb;

    // The loop runs in two passes over slices of the chunk. The detector
    // (pass 1) does not depend on the gain computer, and done ahead it keeps
    // the computer's sample-to-sample chain (pass 2) from waiting for it. The
    // shapers and DC blockers do depend on it; they run in pass 2 one sample
    // behind, where they fill the time the chain leaves free. Every sample
    // still goes through processSample's steps in their order.
    constexpr int sliceLength = 128;
    double gainedL[sliceLength], gainedR[sliceLength], detector[sliceLength], gainChange[sliceLength];
    bool quiet[sliceLength];

    for (int sliceStart = 0; sliceStart < numSamples; sliceStart += sliceLength)
    {
        const int n = std::min (sliceLength, numSamples - sliceStart);
        float* const sliceL = left + sliceStart;
        float* const sliceR = stereo ? right + sliceStart : nullptr;

        // Pass 1: steps 1 (input gain), 2 (input gain applied), 3 (linked
        // peak) and 4 (detector level, unless it provably cannot matter).
        for (int i = 0; i < n; ++i)
        {
            inGain = inGain * c + oneMinusC * inputGainTarget;

            const double xL = static_cast<double> (finiteOrSilence (sliceL[i])) * inGain;
            const double xR = stereo ? static_cast<double> (finiteOrSilence (sliceR[i])) * inGain : xL;
            const double absL = std::abs (xL);
            const double absR = std::abs (xR);
            const double peak = absR > absL ? absR : absL;

            gainedL[i] = xL;
            gainedR[i] = xR;
            quiet[i] = peak < quietPeak;
            detector[i] = peak + 0.000001;
        }
        fast::logTimes (detector, n, dbPerNeper);  // unused where quiet, but harmless

        // Steps 1 (output gain), 11, 12 and 13 for sample j of the slice,
        // once its gain change is known.
        const auto shapeSample = [&] (int j)
        {
            // 1. Output gain glide.
            outGain = outGain * c + oneMinusC * outputGainTarget;

            // 11. Linear gain; exp(0) is exactly 1, and below -700 nepers
            //     (-6000 dB) the library takes over.
            const double gain = gainChange[j];
            const double gainNepers = gain * 0.11512925464970229;
            const double g = gain == 0.0 ? 1.0 : (gainNepers > -700.0 ? fast::exp (gainNepers) : std::exp (gainNepers));

            // 12.-13. Shaper, DC blocker, output gain. z is formed exactly as
            //         in processSample; z - bias is what the tanh stage adds
            //         to its bias point.
            const double zL = g * gainedL[j] * shaperDrive + shaperBias;
            const double zR = g * gainedR[j] * shaperDrive + shaperBias;
            const auto shaped = fast::centredTanh (zL - shaperBias, zR - shaperBias, shaperCentre, shaperScale);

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
        };

        // Pass 2: steps 5 to 14, with the shaper one sample behind.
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
                const auto knee = [=] (double trial) -> KneePoint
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
                const KneePoint atG = knee (G);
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
                const auto newtonFunction = [&] (double trial, const KneePoint& k)
                {
                    return (1.0 + curvePer20 * k.level) * (slopeWeight * k.level) + (trial - alphaG);
                };
                const auto newtonDerivative = [&] (const KneePoint& k)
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
                            const KneePoint k = knee (N);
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

            // 14. Meter peak.
            peakReduction = std::max (peakReduction, static_cast<float> (-G));

            // The previous sample's shaper runs here, one sample behind the
            // gain computer: it depends on that sample's G, long known, and
            // not on this one's, so both proceed side by side.
            gainChange[i] = G;
            if (i > 0)
                shapeSample (i - 1);
        }
        shapeSample (n - 1);
    }

    inputGain = inGain;
    outputGain = outGain;
    gainReductionDb = G;
    programMemory = H;
    releaseUpdateCounter = counter;
    dcBlock[0] = dcL;
    if (stereo)
        dcBlock[1] = dcR;
    blockPeakGainReductionDb = peakReduction;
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
