#pragma once

// SSE2 is the baseline of every x64 processor, so code that uses it needs no
// runtime check there; other targets (ARM, 32-bit x86 without SSE2) build the
// scalar code beside it, which gives the same bits.
//
// ZEVO_FORCE_SCALAR builds the scalar code on x64 too (and leaves out the
// AVX filters), so that the tests can hold every path to the same bits on
// one machine.
#if ! defined(ZEVO_FORCE_SCALAR) && (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#include <emmintrin.h>
#define ZEVO_SSE2 1
#else
#define ZEVO_SSE2 0
#endif

#if ZEVO_SSE2
namespace simd
{
    // Four floats to a register, the baseline's width. Loops written once
    // for every width take this or AvxLanes (engine/simd/Avx.h) and run the
    // same float operations, lane by lane, at either.
    struct Sse2Lanes
    {
        using Register = __m128;
        static constexpr int width = 4;

        static Register zero() noexcept { return _mm_setzero_ps(); }
        static Register load (const float* aligned) noexcept { return _mm_load_ps (aligned); }
        static Register loadUnaligned (const float* p) noexcept { return _mm_loadu_ps (p); }
        static void storeUnaligned (float* p, Register x) noexcept { _mm_storeu_ps (p, x); }
        static Register add (Register a, Register b) noexcept { return _mm_add_ps (a, b); }
        static Register mul (Register a, Register b) noexcept { return _mm_mul_ps (a, b); }

        // a[0], b[0], a[1], b[1] ... into out[0] to out[2 width - 1].
        static void storeInterleaved (float* out, Register a, Register b) noexcept
        {
            _mm_storeu_ps (out, _mm_unpacklo_ps (a, b));
            _mm_storeu_ps (out + 4, _mm_unpackhi_ps (a, b));
        }
    };
}
#endif
