#pragma once

// The chunk loops' gain computer: steps 6 (attack or release) and 7 (the
// Newton steps) of CompressorCore::processSample, with the per-chunk
// constants taken once.
//
// What bounds the chunk loops' speed is the chain from one sample's gain
// change to the next: four Newton steps, each with a division, one after the
// other. This shortens the chain in ways that change nothing beyond
// rounding: the steps are written with their per-sample constants folded
// (overshoot v = N + (det - T)), the divisions by constants become
// multiplications by reciprocals, and steps that can no longer move N beyond
// its last bits are left out, which an error bound decides (see
// refineNewton). Below the knee nothing is approximated: there the steps take
// their exact form and the result is processSample's, bit for bit.

#include "engine/core/ChunkDetector.h"
#include "engine/core/ChunkSetup.h"
#include "engine/core/CoreSteps.h"

#include <cmath>

namespace corechunk
{
    class GainComputer
    {
    public:
        // The constants for a ratio mode's slope, knee width, curve and
        // threshold, with the program memory's threshold shift memoryDb.
        static GainComputerShape shapeFor (double slope, double kneeWidth, double curve, double threshold, double memoryDb)
        {
            GainComputerShape s;
            s.slope = slope;
            s.curve = curve;
            s.halfW = kneeWidth / 2.0;
            s.inverseW = 1.0 / kneeWidth;
            s.inverseTwoW = 1.0 / (2.0 * kneeWidth);
            s.curvePer20 = curve / 20.0;
            s.curvePer10 = 2.0 * curve / 20.0;
            s.lipschitzPerSlopeWeight = s.curvePer10 + (1.0 + s.curvePer20 * kneeWidth) * s.inverseW;
            s.quietPeak = quietPeak (threshold, memoryDb, kneeWidth);
            return s;
        }

        GainComputer (const GainComputerShape& shapeOfMode, double attackCoeff, double releaseCoeff)
            : shape (shapeOfMode), attack (poleFor (attackCoeff))
        {
            setReleaseCoefficient (releaseCoeff);
        }

        // Step 10 refreshes the release coefficient every 32 samples.
        void setReleaseCoefficient (double releaseCoeff)
        {
            release = poleFor (releaseCoeff);
            // Below the knee the Newton step's terms in the knee level
            // vanish. This is that term (+0 for any finite coefficient),
            // kept so that the steps do exactly what processSample does there.
            belowKneeRelease = (1.0 + shape.curve * 0.0 / 20.0) * (shape.slope * 0.0) * (1.0 - release.alpha);
        }

        // Steps 6 and 7: the gain change N that solves
        // N = alpha G + (1 - alpha) D(N), from the previous gain change G,
        // the detector level and the effective threshold T.
        double solve (double G, double detectorDb, double T) const
        {
            return isQuiet (detectorDb) ? solveBelowKnee (G) : solveNewton (G, detectorDb - T);
        }

    private:
        // Below this peak the detector sits more than 1/1000 dB under the
        // lower edge of the knee for every value the threshold can take
        // (full program memory, of memoryDb, lowers it most), and every
        // below-knee Newton iterate lies between G and 0 (up to a relative
        // rounding of 1e-15 of |G| < 1e6 dB), so no iterate can reach the
        // knee. The detector's level could not change anything then, and
        // solve() need not know it.
        static double quietPeak (double threshold, double memoryDb, double kneeWidth)
        {
            const double lowestThreshold = threshold - memoryDb * 1.0;
            return std::pow (10.0, (lowestThreshold - kneeWidth / 2.0 - 0.001) / 20.0) * (1.0 - 1e-9) - 0.000001;
        }

        // A one-pole coefficient and what the Newton steps derive from it:
        // slope (1 - alpha), and the bound M on how fast f' changes per dB
        // (f'' <= slope (1 - alpha) (2 curve/20 + (1 + 2 curve/20 W/2) / W),
        // the knee level being at most W/2 inside the knee).
        struct Pole
        {
            double alpha, slopeWeight, lipschitz;
        };

        Pole poleFor (double alpha) const
        {
            const double slopeWeight = shape.slope * (1.0 - alpha);
            return { alpha, slopeWeight, slopeWeight * shape.lipschitzPerSlopeWeight };
        }

        // A Newton error below this many dB is left alone: the steps that
        // would remove it could only move N within its last bits.
        static constexpr double settledDb = 1.0e-16;

        // Below the knee D(G) is -0, so G > D(G) never holds and the release
        // coefficient applies; each step is N - (0 + (N - alpha G)) / 1.
        double solveBelowKnee (double G) const
        {
            const double alphaG = release.alpha * G;
            double N = G;
            for (int step = 0; step < 4; ++step)
                N = N - (belowKneeRelease + (N - alphaG));
            return N;
        }

        // The soft knee at v = trial + overshoot, as level and slope.
        corestep::KneePoint knee (double trial, double overshoot) const
        {
            const double v = trial + overshoot;
            if (v < -shape.halfW)
                return { 0.0, 0.0 };
            if (v <= shape.halfW)
            {
                const double u = trial + (overshoot + shape.halfW);
                return { u * (u * shape.inverseTwoW), u * shape.inverseW };
            }
            return { v, 1.0 };
        }

        // The Newton steps from N = G on
        //   f(N)  = (1 + curve y/20) (slope y) (1 - alpha) + (N - alpha G)
        //   f'(N) = (1 + 2 curve y/20) (slope d) (1 - alpha) + 1
        // with (y, d) = knee(v(N)).
        struct Newton
        {
            const Pole& pole;
            double alphaG;

            double function (const GainComputer& g, double trial, const corestep::KneePoint& k) const
            {
                return (1.0 + g.shape.curvePer20 * k.level) * (pole.slopeWeight * k.level) + (trial - alphaG);
            }

            double derivative (const GainComputer& g, const corestep::KneePoint& k) const
            {
                return (1.0 + g.shape.curvePer10 * k.level) * (pole.slopeWeight * k.slope) + 1.0;
            }
        };

        double solveNewton (double G, double overshoot) const
        {
            // 6. Attack or release, from the demand at the previous value.
            const corestep::KneePoint atG = knee (G, overshoot);
            const double demandAtG = -(shape.slope * atG.level) * (1.0 + shape.curvePer20 * atG.level);
            const Pole& pole = G > demandAtG ? attack : release;
            const Newton newton { pole, pole.alpha * G };

            // 7. The first step. Above the knee (y = v, d = 1) f' is written
            //    out as (slope (1 - alpha) + 1) + slope (1 - alpha) 2 curve/20 v,
            //    which shortens the chain from G to the division.
            const bool aboveKneeAtG = G + overshoot > shape.halfW;
            const double firstDerivative = aboveKneeAtG
                                               ? (pole.slopeWeight + 1.0) + pole.slopeWeight * shape.curvePer10 * (G + overshoot)
                                               : newton.derivative (*this, atG);
            const double inverseFirstDerivative = 1.0 / firstDerivative;
            const double firstDelta = newton.function (*this, G, atG) * inverseFirstDerivative;
            const double N = G - firstDelta;

            return refineNewton (newton, N, overshoot, aboveKneeAtG, firstDerivative, inverseFirstDerivative, firstDelta);
        }

        // Steps 2 to 4 of the four, as far as they can still move N beyond
        // its last bits. f is increasing with f' >= 1, and f' changes by at
        // most M per dB, so for a step from N that moved it by delta, the
        // error before the step was at most f'(N) |delta| and the error after
        // it at most (M/2) (f'(N) delta)^2.
        double refineNewton (const Newton& newton, double N, double overshoot, bool aboveKneeAtG, double firstDerivative,
                             double inverseFirstDerivative, double firstDelta) const
        {
            const double M = newton.pole.lipschitz;
            const double errorBound = 0.5 * M * (firstDerivative * firstDelta) * (firstDerivative * firstDelta);
            if (errorBound <= settledDb)
                return N;

            // A second step that keeps the first derivative (a chord step,
            // no division) differs from the Newton step by at most
            // M |firstDelta| times its own size; when that and the Newton
            // error left after it are both below the last bits, it stands
            // for steps 2 to 4.
            const double chordBound = 0.5 * M * errorBound * errorBound
                                      + M * std::abs (firstDelta) * errorBound * (1.0 + M * errorBound);
            if (chordBound <= settledDb && aboveKneeAtG && N + overshoot > shape.halfW)
            {
                // Above the knee at both ends, f is the quadratic
                // slope (1 - alpha) (v + curve/20 v^2) + (N - alpha G), so
                // f(N) = f(G) - f'(G) firstDelta + f''/2 firstDelta^2, and the
                // first two terms cancel (that is the first step). The chord
                // step is then the last term over f'(G), without evaluating f
                // again.
                return N - newton.pole.slopeWeight * shape.curvePer20 * inverseFirstDerivative * (firstDelta * firstDelta);
            }
            if (chordBound <= settledDb)
                return N - newton.function (*this, N, knee (N, overshoot)) * inverseFirstDerivative;

            for (int step = 1; step < 4; ++step)
            {
                const corestep::KneePoint k = knee (N, overshoot);
                const double derivative = newton.derivative (*this, k);
                const double delta = newton.function (*this, N, k) / derivative;
                N = N - delta;
                if (0.5 * M * (derivative * delta) * (derivative * delta) <= settledDb)
                    break;
            }
            return N;
        }

        const GainComputerShape shape;
        const Pole attack;
        Pole release {};
        double belowKneeRelease = 0.0;
    };
}
