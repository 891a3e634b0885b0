#pragma once

// The compressor core's own exp and decibels, with no library call per
// sample, accurate to what ErrorBudget.md gives them (the shaper's tanh is in
// CentredTanh.h). Only the core's chunk loops use them; the per-sample
// reference keeps the library functions.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/simd/Sse2.h"

namespace fastmath
{
    // 2^(j/64) for exp and expm1; 1/c and 20 log10 c for the centres c of
    // 256 equal slices of [1, 2), for decibels. Filled once at load time,
    // never on the audio thread.
    struct Tables
    {
        double powerOfTwo[64];
        double inverseCentre[256], decibelsOfCentre[256];

        Tables()
        {
            for (int j = 0; j < 64; ++j)
                powerOfTwo[j] = std::exp2 (static_cast<double> (j) / 64.0);

            // The decibels of exactly the c whose rounded inverse is stored,
            // so that m (1/c) - 1 = r leaves m = c (1 + r) to rounding.
            for (int j = 0; j < 256; ++j)
            {
                inverseCentre[j] = 1.0 / (1.0 + (static_cast<double> (j) + 0.5) / 256.0);
                decibelsOfCentre[j] = -20.0 * std::log10 (inverseCentre[j]);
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

    // e^r - 1 = r (1 + r (1/2 + r (1/6 + r/24))) to within 4e-14 of itself
    // for |r| <= ln2/128.
    constexpr double expm1Terms[4] { 1.0 / 24.0, 1.0 / 6.0, 1.0 / 2.0, 1.0 };

    // 20 log10 (1 + r) = r (k1 + r (k2 + r (k3 + r k4))) with
    // k = 20/ln10 (1, -1/2, 1/3, -1/4), to within 5e-14 dB for |r| <= 1/512;
    // and 20 log10 2.
    constexpr double decibelsPerNeper = 8.685889638065037;  // 20 / ln 10
    constexpr double decibelTerms[4] { -decibelsPerNeper / 4.0, decibelsPerNeper / 3.0, -decibelsPerNeper / 2.0,
                                       decibelsPerNeper };
    constexpr double decibelsOfTwo = 6.020599913279624;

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
        __m128d twoTo52 = _mm_set1_pd (4503599627370496.0), twoTo52PlusBias = _mm_set1_pd (4503599627370496.0 + 1023.0);
        __m128i mantissaBits = _mm_set1_epi64x (0x000fffffffffffffll), exponentOfOne = _mm_set1_epi64x (0x3ff0000000000000ll);
        __m128d one = _mm_set1_pd (1.0);
        __m128d magnitudeBits = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffll));
        __m128d decibelTerms[4] { _mm_set1_pd (fastmath::decibelTerms[0]), _mm_set1_pd (fastmath::decibelTerms[1]),
                                  _mm_set1_pd (fastmath::decibelTerms[2]), _mm_set1_pd (fastmath::decibelTerms[3]) };
        __m128d decibelsOfTwo = _mm_set1_pd (fastmath::decibelsOfTwo);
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

    // 20 log10 q for a positive normal q: q = 2^e m with m in [1, 2); m lies
    // in slice j of [1, 2), whose centre c has the stored inverse; m/c = 1 + r
    // with |r| <= 1/512 (the product rounds r by 1e-16 at most), and
    // 20 log10 q = e 20 log10 2 + 20 log10 c + 20 log10 (1 + r).
    inline double decibels (double q)
    {
        const std::uint64_t bits = bitsOf (q);
        const int e = static_cast<int> (bits >> 52) - 1023;
        const int j = static_cast<int> ((bits >> 44) & 255);
        const double m = fromBits ((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
        const double r = m * tables.inverseCentre[j] - 1.0;
        double series = decibelTerms[0];
        for (int i = 1; i < 4; ++i)
            series = r * series + decibelTerms[i];
        series = r * series;
        return static_cast<double> (e) * decibelsOfTwo + (tables.decibelsOfCentre[j] + series);
    }

#if ZEVO_SSE2
    // decibels() of both lanes of q, each lane with exactly its operations,
    // in the same order, so a value's result does not depend on its
    // neighbour.
    inline __m128d decibelsPair (__m128d q)
    {
        const __m128i bits = _mm_castpd_si128 (q);
        // The biased exponent as a double: 2^52 + e + 1023 - (2^52 + 1023).
        const __m128d ed = _mm_sub_pd (_mm_castsi128_pd (_mm_or_si128 (_mm_srli_epi64 (bits, 52), _mm_castpd_si128 (pairs.twoTo52))),
                                       pairs.twoTo52PlusBias);
        // Bits 44 to 51 of each lane, the slice: the low 16 bits of each
        // shifted lane hold it, with exponent bits above.
        const __m128i slice = _mm_srli_epi64 (bits, 44);
        const int j0 = _mm_extract_epi16 (slice, 0) & 255;
        const int j1 = _mm_extract_epi16 (slice, 4) & 255;
        const __m128d m = _mm_castsi128_pd (_mm_or_si128 (_mm_and_si128 (bits, pairs.mantissaBits), pairs.exponentOfOne));
        const __m128d r = _mm_sub_pd (_mm_mul_pd (m, _mm_set_pd (tables.inverseCentre[j1], tables.inverseCentre[j0])), pairs.one);
        __m128d series = pairs.decibelTerms[0];
        for (int i = 1; i < 4; ++i)
            series = _mm_add_pd (_mm_mul_pd (r, series), pairs.decibelTerms[i]);
        series = _mm_mul_pd (r, series);
        return _mm_add_pd (_mm_mul_pd (ed, pairs.decibelsOfTwo),
                           _mm_add_pd (_mm_set_pd (tables.decibelsOfCentre[j1], tables.decibelsOfCentre[j0]), series));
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
