#pragma once

// The compressor core's own exp and log: accurate to a few units in the last
// place, with no library call per sample (the shaper's tanh is in
// CentredTanh.h). Only the core's chunk loops use them; the per-sample
// reference keeps the library functions.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/Sse2.h"

namespace fastmath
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
    inline const Tables tables;

    // Adding 1.5 * 2^52 to a double of magnitude below 2^31 leaves it
    // rounded to the nearest integer in the low 32 bits of the sum (in the
    // default rounding mode, which audio code never changes).
    constexpr double roundingShifter = 6755399441055744.0;
    constexpr double sixtyFourOverLn2 = 92.33248261689366;  // 64 / ln 2
    constexpr double ln2Over64 = 0.6931471805599453 / 64.0;
    // ln 2 split so that k * hi is exact for |k| < 2^20 (Cody and Waite).
    constexpr double ln2Hi = 6.93147180369123816490e-01;
    constexpr double ln2Lo = 1.90821492927058770002e-10;

    // e^r - 1 = r (1 + r (1/2 + r (1/6 + r/24))) to within 4e-14 of itself
    // for |r| <= ln2/128.
    constexpr double expm1Terms[4] { 1.0 / 24.0, 1.0 / 6.0, 1.0 / 2.0, 1.0 };

#if ZEVO_SSE2
    // The constants of the SSE2 forms below in both lanes of a register,
    // made when the program loads. The arithmetic reads them straight from
    // memory; for a _mm_set1_pd of a constant the compiler often loads eight
    // bytes and broadcasts them at every use instead, an instruction more
    // each time.
    struct PairConstants
    {
        __m128d sixtyFourOverLn2 = _mm_set1_pd (fastmath::sixtyFourOverLn2);
        __m128d roundingShifter = _mm_set1_pd (fastmath::roundingShifter);
        __m128d ln2Over64 = _mm_set1_pd (fastmath::ln2Over64);
        __m128d expm1Terms[4] { _mm_set1_pd (fastmath::expm1Terms[0]), _mm_set1_pd (fastmath::expm1Terms[1]),
                                _mm_set1_pd (fastmath::expm1Terms[2]), _mm_set1_pd (fastmath::expm1Terms[3]) };
    };
    inline const PairConstants pairs;
#endif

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

    // e^r - 1 for |r| <= ln2/128, with expm1Terms.
    inline double expm1Small (double r)
    {
        double p = expm1Terms[0];
        for (int i = 1; i < 4; ++i)
            p = r * p + expm1Terms[i];
        return r * p;
    }

    // e^x for -700 < x < 700 as s (1 + p): x = k ln2/64 + r, |r| <= ln2/128,
    // s = 2^(k/64) from the table and the exponent bits, p = e^r - 1.
    inline double exp (double x)
    {
        const double shifted = x * sixtyFourOverLn2 + roundingShifter;
        const auto k = static_cast<std::int32_t> (static_cast<std::uint32_t> (bitsOf (shifted)));
        const double kd = shifted - roundingShifter;
        const double r = x - kd * ln2Over64;
        const int j = k & 63;
        const double s = fromBits (bitsOf (tables.powerOfTwo[j]) + (static_cast<std::uint64_t> (static_cast<std::int64_t> ((k - j) / 64)) << 52));
        return s + s * expm1Small (r);
    }

#if ZEVO_SSE2
    // The two terms of exp() for both lanes of x (-700 < x < 700): with
    // x = k ln2/64 + r, |r| <= ln2/128, scale = 2^(k/64) from the table and
    // the exponent bits, and p = e^r - 1 term for term as expm1Small. Each
    // lane goes through exactly the scalar operations, so e^x = scale + scale
    // p and e^x - 1 = (scale - 1) + scale p come out bit for bit as exp() and
    // the scalar expm1.
    struct ExpTerms
    {
        __m128d scale, p;
    };

    inline ExpTerms expTermsPair (__m128d x)
    {
        const __m128d shifted = _mm_add_pd (_mm_mul_pd (x, pairs.sixtyFourOverLn2), pairs.roundingShifter);
        const __m128i kBits = _mm_castpd_si128 (shifted);
        const __m128d kd = _mm_sub_pd (shifted, pairs.roundingShifter);
        const __m128d r = _mm_sub_pd (x, _mm_mul_pd (kd, pairs.ln2Over64));
        const int j0 = _mm_cvtsi128_si32 (kBits) & 63;
        const int j1 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (kBits, _MM_SHUFFLE (3, 2, 3, 2))) & 63;
        // The low 32 bits of shifted hold k in two's complement. Only the low
        // 12 bits of (k - j) / 64 = k >> 6 survive the shift to the exponent
        // field, and those are bits 6 to 17 of shifted, so a 64-bit logical
        // shift gives the same exponent bits as the scalar signed one.
        const __m128i exponent = _mm_slli_epi64 (_mm_srli_epi64 (kBits, 6), 52);
        const __m128d scale = _mm_castsi128_pd (_mm_add_epi64 (
            _mm_castpd_si128 (_mm_set_pd (tables.powerOfTwo[j1], tables.powerOfTwo[j0])), exponent));

        __m128d p = pairs.expm1Terms[0];
        for (int i = 1; i < 4; ++i)
            p = _mm_add_pd (_mm_mul_pd (r, p), pairs.expm1Terms[i]);
        p = _mm_mul_pd (r, p);
        return { scale, p };
    }
#endif

    // e^a and e^b for -700 < a, b < 700, two at a time where SSE2 is there.
    // Each lane goes through exactly the operations of exp() above, in the
    // same order, so the results are exp(a) and exp(b) bit for bit.
    struct ExpPair
    {
        double first, second;
    };

    inline ExpPair expPair (double a, double b)
    {
#if ZEVO_SSE2
        const auto [twoToK, expm1R] = expTermsPair (_mm_set_pd (b, a));
        const __m128d result = _mm_add_pd (twoToK, _mm_mul_pd (twoToK, expm1R));

        ExpPair out;
        _mm_storel_pd (&out.first, result);
        _mm_storeh_pd (&out.second, result);
        return out;
#else
        return { exp (a), exp (b) };
#endif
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

#if ZEVO_SSE2
    // ln of both lanes of q (positive normal values), each lane with
    // exactly the operations of log() above, in the same order, so a
    // value's result does not depend on its neighbour.
    inline __m128d logPair (__m128d q)
    {
        const __m128i bits = _mm_castpd_si128 (q);
        // The biased exponent as a double: 2^52 + e + 1023 - (2^52 + 1023).
        const __m128d ed = _mm_sub_pd (_mm_castsi128_pd (_mm_or_si128 (_mm_srli_epi64 (bits, 52),
                                                                       _mm_castpd_si128 (_mm_set1_pd (4503599627370496.0)))),
                                       _mm_set1_pd (4503599627370496.0 + 1023.0));
        const __m128i slice = _mm_srli_epi64 (bits, 45);
        const int j0 = _mm_cvtsi128_si32 (slice) & 127;
        const int j1 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (slice, _MM_SHUFFLE (3, 2, 3, 2))) & 127;
        const __m128d m = _mm_castsi128_pd (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi64x (0x000fffffffffffffll)),
                                                          _mm_set1_epi64x (0x3ff0000000000000ll)));
        const __m128d r = _mm_mul_pd (_mm_sub_pd (m, _mm_set_pd (tables.logCentre[j1], tables.logCentre[j0])),
                                      _mm_set_pd (tables.logInverse[j1], tables.logInverse[j0]));
        __m128d series = _mm_set1_pd (-1.0 / 6.0);
        series = _mm_add_pd (_mm_mul_pd (r, series), _mm_set1_pd (1.0 / 5.0));
        series = _mm_add_pd (_mm_mul_pd (r, series), _mm_set1_pd (-1.0 / 4.0));
        series = _mm_add_pd (_mm_mul_pd (r, series), _mm_set1_pd (1.0 / 3.0));
        series = _mm_add_pd (_mm_mul_pd (r, series), _mm_set1_pd (-1.0 / 2.0));
        series = _mm_add_pd (_mm_mul_pd (r, series), _mm_set1_pd (1.0));
        series = _mm_mul_pd (r, series);
        return _mm_add_pd (_mm_mul_pd (ed, _mm_set1_pd (ln2Hi)),
                           _mm_add_pd (_mm_mul_pd (ed, _mm_set1_pd (ln2Lo)),
                                       _mm_add_pd (_mm_set_pd (tables.logValue[j1], tables.logValue[j0]), series)));
    }
#endif

    // e^t - 1 for 0 <= t < 700, as (s - 1) + s (e^r - 1) with the terms of
    // exp(); the SSE2 form is expTermsPair.
    inline double expm1NonNegative (double t)
    {
        const double shifted = t * sixtyFourOverLn2 + roundingShifter;
        const auto k = static_cast<std::uint32_t> (bitsOf (shifted));
        const double kd = shifted - roundingShifter;
        const double r = t - kd * ln2Over64;
        const double s = fromBits (bitsOf (tables.powerOfTwo[k & 63]) + (static_cast<std::uint64_t> (k >> 6) << 52));
        return (s - 1.0) + s * expm1Small (r);
    }
}
