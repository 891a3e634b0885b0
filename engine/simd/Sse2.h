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
