/*
 * Defines the scalar reference kernels and the dispatchers the rest of the program calls. Which
 * dispatcher is built depends on the target. On x86 it checks processor features once and prefers
 * the AVX-512 VBMI kernel, then AVX2, then SSSE3, then the scalar loop. On NEON targets it calls
 * the NEON kernel directly, and on any other target it uses the scalar loops.
 */
#include "pixel/pixel16_rows.h"

#include "regmap/pixel16.h"

namespace pixel {

void pixel16UnpackScalar(const uint16_t* fb, uint8_t* bgr, long n) {
  for (long i = 0; i < n; ++i) {
    // Triple i sits at bytes 3i, 3i+1 and 3i+2, blue first; for i = 2 those are bytes 6, 7 and 8.
    regmap::pixel16::unpack(fb[i], bgr[3 * i], bgr[3 * i + 1], bgr[3 * i + 2]);
  }
}

void pixel16PackScalar(const uint8_t* bgr, uint16_t* fb, long n) {
  for (long i = 0; i < n; ++i) {
    fb[i] = regmap::pixel16::pack(bgr[3 * i], bgr[3 * i + 1], bgr[3 * i + 2]);
  }
}

#ifdef PIXEL_HAVE_SSSE3_KERNELS

bool ssse3Available() {
  // A function-local static is initialised once and thread-safely, so the feature query runs only
  // on the first call.
  static const bool available = __builtin_cpu_supports("ssse3");
  return available;
}

bool avx2Available() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

bool avx512VbmiAvailable() {
  // All three features must be reported together; a processor that lacks any one of them falls
  // back to the AVX2 check.
  static const bool available = __builtin_cpu_supports("avx512f") &&
                                __builtin_cpu_supports("avx512bw") &&
                                __builtin_cpu_supports("avx512vbmi");
  return available;
}

void pixel16Unpack(const uint16_t* fb, uint8_t* bgr, long n) {
  // The order goes from widest to narrowest, so the first kernel the processor supports is chosen.
  if (avx512VbmiAvailable()) {
    pixel16UnpackAvx512(fb, bgr, n);
  } else if (avx2Available()) {
    pixel16UnpackAvx2(fb, bgr, n);
  } else if (ssse3Available()) {
    pixel16UnpackSsse3(fb, bgr, n);
  } else {
    pixel16UnpackScalar(fb, bgr, n);
  }
}

void pixel16Pack(const uint8_t* bgr, uint16_t* fb, long n) {
  if (avx512VbmiAvailable()) {
    pixel16PackAvx512(bgr, fb, n);
  } else if (avx2Available()) {
    pixel16PackAvx2(bgr, fb, n);
  } else if (ssse3Available()) {
    pixel16PackSsse3(bgr, fb, n);
  } else {
    pixel16PackScalar(bgr, fb, n);
  }
}

#elif defined(PIXEL_HAVE_NEON_KERNELS)

void pixel16Unpack(const uint16_t* fb, uint8_t* bgr, long n) {
  pixel16UnpackNeon(fb, bgr, n);
}
void pixel16Pack(const uint8_t* bgr, uint16_t* fb, long n) {
  pixel16PackNeon(bgr, fb, n);
}

#else

void pixel16Unpack(const uint16_t* fb, uint8_t* bgr, long n) {
  pixel16UnpackScalar(fb, bgr, n);
}
void pixel16Pack(const uint8_t* bgr, uint16_t* fb, long n) {
  pixel16PackScalar(bgr, fb, n);
}

#endif

}  // namespace pixel
