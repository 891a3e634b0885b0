#pragma once

// The chunk loops' shaper: tanh(b + d) - tanh(b), times the output
// normalisation, for the bias b and the driven, gain-reduced sample d.
//
// With t = tanh(d), tanh(b + d) - tanh(b) = t (1 - tanh(b)^2) / (1 + t tanh(b)),
// which keeps the full relative accuracy of small signals. scale is
// 1 - tanh(b)^2 already multiplied by the normalisation, centre is tanh(b).
//
// Where |d| <= 1.5, which is where compressed programme almost always is, t
// is d P(d^2) / Q(d^2): a rational function fitted to tanh(d)/d so that its
// relative error stays below 7e-14 over the whole range, with no range
// reduction and no table. Further out t comes from E = e^(2|d|) - 1 as
// sign(d) E / (E + 2), through the exp's table; beyond |d| = 20 tanh is 1 in
// double precision, so 2|d| is limited to 40. Either way the result lies
// within 1e-13 of its own size of the exact value (ErrorBudget.md says what
// that buys).
//
// Every lane of the SSE2 form does exactly the scalar operations, in the same
// order, so both give the same bits.

#include "engine/core/FastMath.h"

#include <cmath>

namespace fastmath
{
    class CentredTanh
    {
    public:
        CentredTanh (double tanhOfBias, double scaleAfter)
            : centre (tanhOfBias), scale (scaleAfter), centreOverScale (centre / scale),
              scaledP { scale * p[0], scale * p[1], scale * p[2], scale * p[3] }
        {
#if ZEVO_SSE2
            for (int i = 0; i < 4; ++i)
            {
                scaledPLanes[i] = _mm_set1_pd (scaledP[i]);
                qLanes[i] = _mm_set1_pd (q[i]);
            }
            centreOverScaleLanes = _mm_set1_pd (centreOverScale);
            rationalLimitLanes = _mm_set1_pd (rationalLimit);
#endif
        }

        static constexpr double rationalLimit = 1.5;

        double operator() (double d) const
        {
            if (std::abs (d) > rationalLimit)
                return outer (d);

            // scale t, with t = d P(u) / Q(u).
            const double u = d * d;
            const double numerator = d * (((scaledP[3] * u + scaledP[2]) * u + scaledP[1]) * u + scaledP[0]);
            const double denominator = ((q[3] * u + q[2]) * u + q[1]) * u + 1.0;
            return numerator / (denominator + centreOverScale * numerator);
        }

#if ZEVO_SSE2
        // Both channels in the lanes of d (left low).
        __m128d operator() (__m128d d) const
        {
            const __m128d magnitude = _mm_and_pd (d, pairs.magnitudeBits);
            const __m128d beyond = _mm_cmpgt_pd (magnitude, rationalLimitLanes);
            const int lanesBeyond = _mm_movemask_pd (beyond);
            if (lanesBeyond == 0)
                return rational (d);
            if (lanesBeyond == 3)
                return outer (d);
            return _mm_or_pd (_mm_and_pd (beyond, outer (d)), _mm_andnot_pd (beyond, rational (d)));
        }
#endif

    private:
        // tanh(d)/d ~ P(d^2) / Q(d^2) for |d| <= 1.5 (a minimax fit of the
        // relative error).
        static constexpr double p[4] { 0.99999999999993034039, 0.12793089806761607517, 0.0027668661844288838513,
                                       7.1183427158218352751e-6 };
        static constexpr double q[4] { 1.0, 0.46126423139738899054, 0.023188276679962397735, 0.00020290025583063175698 };

        double outer (double d) const
        {
            const double E = expm1NonNegative (std::min (std::abs (d) + std::abs (d), 40.0));
            const double s = E * scale / ((E + 2.0) + std::copysign (centre, d) * E);
            return std::copysign (1.0, d) * s;
        }

#if ZEVO_SSE2
        __m128d rational (__m128d d) const
        {
            const __m128d u = _mm_mul_pd (d, d);
            __m128d numerator = _mm_add_pd (_mm_mul_pd (scaledPLanes[3], u), scaledPLanes[2]);
            numerator = _mm_add_pd (_mm_mul_pd (numerator, u), scaledPLanes[1]);
            numerator = _mm_mul_pd (d, _mm_add_pd (_mm_mul_pd (numerator, u), scaledPLanes[0]));
            __m128d denominator = _mm_add_pd (_mm_mul_pd (qLanes[3], u), qLanes[2]);
            denominator = _mm_add_pd (_mm_mul_pd (denominator, u), qLanes[1]);
            denominator = _mm_add_pd (_mm_mul_pd (denominator, u), qLanes[0]);
            return _mm_div_pd (numerator, _mm_add_pd (denominator, _mm_mul_pd (centreOverScaleLanes, numerator)));
        }

        __m128d outer (__m128d d) const
        {
            const __m128d signBit = _mm_set1_pd (-0.0);
            const __m128d sign = _mm_and_pd (d, signBit);
            const __m128d magnitude = _mm_andnot_pd (signBit, d);
            const __m128d t = _mm_min_pd (_mm_add_pd (magnitude, magnitude), _mm_set1_pd (40.0));

            // e^t - 1 = (s - 1) + s (e^r - 1), as expm1NonNegative.
            const auto [twoToK, expm1R] = expTermsPair (t);
            const __m128d E = _mm_add_pd (_mm_sub_pd (twoToK, _mm_set1_pd (1.0)), _mm_mul_pd (twoToK, expm1R));

            const __m128d signedCentre = _mm_xor_pd (_mm_set1_pd (centre), sign);
            const __m128d denominator = _mm_add_pd (_mm_add_pd (E, _mm_set1_pd (2.0)), _mm_mul_pd (signedCentre, E));
            return _mm_xor_pd (_mm_div_pd (_mm_mul_pd (E, _mm_set1_pd (scale)), denominator), sign);
        }
#endif

        double centre, scale, centreOverScale;
        double scaledP[4];
#if ZEVO_SSE2
        // The same constants in both lanes, made once per chunk.
        __m128d scaledPLanes[4], qLanes[4], centreOverScaleLanes, rationalLimitLanes;
#endif
    };
}
