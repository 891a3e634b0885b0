#pragma once

// Eight floats to a register: the same operations as Sse2Lanes
// (engine/simd/Sse2.h), twice as wide. Only for the files compiled for AVX
// (cmake/AvxSources.cmake), and only called where the processor has it,
// which the caller checks at run time; everything else stays on the SSE2
// baseline.
//
// A file compiled for AVX may use the compiler's AVX encoding for any code
// it emits, so it must emit nothing that other files share: only functions
// of its own and templates instantiated with AvxLanes. An inline function it
// emitted and another file emitted too could be the copy the linker keeps.
#include <immintrin.h>

#if ! defined(__AVX__) && ! defined(_MSC_VER)
#error "engine/simd/Avx.h is for the files compiled for AVX (cmake/AvxSources.cmake)"
#endif

namespace simd
{
    struct AvxLanes
    {
        using Register = __m256;
        static constexpr int width = 8;

        static Register zero() noexcept { return _mm256_setzero_ps(); }
        static Register load (const float* aligned) noexcept { return _mm256_load_ps (aligned); }
        static Register loadUnaligned (const float* p) noexcept { return _mm256_loadu_ps (p); }
        static void storeUnaligned (float* p, Register x) noexcept { _mm256_storeu_ps (p, x); }
        static Register add (Register a, Register b) noexcept { return _mm256_add_ps (a, b); }
        static Register mul (Register a, Register b) noexcept { return _mm256_mul_ps (a, b); }

        // a[0], b[0], a[1], b[1] ... into out[0] to out[15]. The unpacks work
        // within each half of the register, so the halves are put back in
        // order afterwards.
        static void storeInterleaved (float* out, Register a, Register b) noexcept
        {
            const Register low = _mm256_unpacklo_ps (a, b);   // a0 b0 a1 b1 | a4 b4 a5 b5
            const Register high = _mm256_unpackhi_ps (a, b);  // a2 b2 a3 b3 | a6 b6 a7 b7
            _mm256_storeu_ps (out, _mm256_permute2f128_ps (low, high, 0x20));
            _mm256_storeu_ps (out + 8, _mm256_permute2f128_ps (low, high, 0x31));
        }
    };
}
