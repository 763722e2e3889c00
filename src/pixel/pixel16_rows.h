// Row kernels between frame words (Pixel16) and blue-green-red byte triples. The
// scalar loops are the reference; the SIMD versions cover whole blocks and must give
// the same bytes. pixel16Unpack/pixel16Pack pick the fastest kernel the processor has.
#pragma once

#include <cstdint>

namespace pixel {

// n frame words into n blue-green-red triples (3 * n bytes).
void pixel16Unpack(const uint16_t* fb, uint8_t* bgr, long n);
// n blue-green-red triples into n frame words.
void pixel16Pack(const uint8_t* bgr, uint16_t* fb, long n);

void pixel16UnpackScalar(const uint16_t* fb, uint8_t* bgr, long n);
void pixel16PackScalar(const uint8_t* bgr, uint16_t* fb, long n);

#if defined(__x86_64__) || defined(__i386__)
#define PIXEL_HAVE_SSSE3_KERNELS 1
// Only to be called when ssse3Available() says so.
void pixel16UnpackSsse3(const uint16_t* fb, uint8_t* bgr, long n);
void pixel16PackSsse3(const uint8_t* bgr, uint16_t* fb, long n);
bool ssse3Available();
// Only to be called when avx2Available() says so.
void pixel16UnpackAvx2(const uint16_t* fb, uint8_t* bgr, long n);
void pixel16PackAvx2(const uint8_t* bgr, uint16_t* fb, long n);
bool avx2Available();
// Only to be called when avx512VbmiAvailable() says so.
void pixel16UnpackAvx512(const uint16_t* fb, uint8_t* bgr, long n);
void pixel16PackAvx512(const uint8_t* bgr, uint16_t* fb, long n);
bool avx512VbmiAvailable();
#endif

#if defined(__ARM_NEON)
#define PIXEL_HAVE_NEON_KERNELS 1
// The board's processor always has NEON: the build assumes it.
void pixel16UnpackNeon(const uint16_t* fb, uint8_t* bgr, long n);
void pixel16PackNeon(const uint8_t* bgr, uint16_t* fb, long n);
#endif

}  // namespace pixel
