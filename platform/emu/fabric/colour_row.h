// The colour path over a run of input words: the luma of each word and its output
// word away from the marks (the round trip through Y, Cr, Cb). The scalar loop, by
// table, is the reference. The SSE2, AVX2 and NEON kernels compute the luma
// arithmetically and take the output words from the table; the AVX-512 kernel
// computes both (colour_arithmetic.h). All give the same result.
#pragma once

#include <cstdint>

namespace fabric {

void colour_row(const uint16_t* in, uint8_t* luma, uint16_t* out, int n);

void colour_row_scalar(const uint16_t* in, uint8_t* luma, uint16_t* out, int n);

#if defined(__x86_64__) || defined(__i386__)
void colour_row_sse2(const uint16_t* in, uint8_t* luma, uint16_t* out, int n);
// Only on processors with AVX2 (x86_has_avx2() of cpu_features.h).
void colour_row_avx2(const uint16_t* in, uint8_t* luma, uint16_t* out, int n);
// Only on processors with AVX-512's word and dot-product instructions
// (x86_has_avx512vnni()).
void colour_row_avx512(const uint16_t* in, uint8_t* luma, uint16_t* out, int n);
#endif

#if defined(__ARM_NEON)
void colour_row_neon(const uint16_t* in, uint8_t* luma, uint16_t* out, int n);
#endif

}  // namespace fabric
