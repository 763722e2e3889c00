// AVX2 kernels for pixel16_rows.h, for processors that have it (the dispatch asks
// the processor first): 32 pixels per block, each 128-bit half doing what the SSSE3
// kernel does for 16, the scalar loop for the tail. Everything in this file is built
// for AVX2, so it includes nothing but the kernel's own header.
#include "pixel/pixel16_rows.h"

#ifdef PIXEL_HAVE_SSSE3_KERNELS

// GCC takes the target for the rest of the file; clang takes it as an attribute of
// every function defined from here on, after its intrinsics are declared.
#if defined(__clang__)
#include <immintrin.h>
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC target("avx2")
#include <immintrin.h>
#endif

namespace pixel {

namespace {

constexpr unsigned char kZero = 0x80;  // a shuffle index that yields 0

struct Mask {
  unsigned char bytes[32];
};

// Byte j of output chunk q (of three 16-byte chunks of 16 triples) taken from lane
// (16q + j) / 3 of the plane of channel ch, or zero; the same in both halves.
constexpr Mask interleaveMask(int q, int ch) {
  Mask m{};
  for (int j = 0; j < 32; ++j) {
    const int g = 16 * q + j % 16;
    m.bytes[j] = g % 3 == ch ? static_cast<unsigned char>(g / 3) : kZero;
  }
  return m;
}

// Lane p of the plane of channel ch taken from input chunk q, or zero.
constexpr Mask deinterleaveMask(int q, int ch) {
  Mask m{};
  for (int j = 0; j < 32; ++j) {
    const int g = 3 * (j % 16) + ch;
    m.bytes[j] = g / 16 == q ? static_cast<unsigned char>(g % 16) : kZero;
  }
  return m;
}

template <int Q, int CH>
struct Interleave {
  static constexpr Mask value = interleaveMask(Q, CH);
};
template <int Q, int CH>
struct Deinterleave {
  static constexpr Mask value = deinterleaveMask(Q, CH);
};

inline __m256i load(const Mask& m) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m.bytes));
}

inline __m256i shuffle3(__m256i a, __m256i b, __m256i c, const Mask& ma, const Mask& mb,
                        const Mask& mc) {
  return _mm256_or_si256(
      _mm256_or_si256(_mm256_shuffle_epi8(a, load(ma)), _mm256_shuffle_epi8(b, load(mb))),
      _mm256_shuffle_epi8(c, load(mc)));
}

// Bytes of two 16-lane vectors of 16-bit values, pixels in order: 0..15 in the low
// half, 16..31 in the high half.
inline __m256i packInOrder(__m256i a, __m256i b) {
  return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), _MM_SHUFFLE(3, 1, 2, 0));
}

}  // namespace

void pixel16UnpackAvx2(const uint16_t* fb, uint8_t* bgr, long n) {
  const __m256i top5 = _mm256_set1_epi16(0x00F8);
  const __m256i top6 = _mm256_set1_epi16(0x00FC);
  long i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fb + i));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fb + i + 16));
    const __m256i b = packInOrder(_mm256_and_si256(_mm256_srli_epi16(v0, 3), top5),
                                  _mm256_and_si256(_mm256_srli_epi16(v1, 3), top5));
    const __m256i g = packInOrder(_mm256_and_si256(_mm256_slli_epi16(v0, 2), top6),
                                  _mm256_and_si256(_mm256_slli_epi16(v1, 2), top6));
    const __m256i r = packInOrder(_mm256_and_si256(_mm256_srli_epi16(v0, 8), top5),
                                  _mm256_and_si256(_mm256_srli_epi16(v1, 8), top5));
    // Chunk q of pixels 0..15 in the low half, of pixels 16..31 in the high half.
    const __m256i c0 = shuffle3(b, g, r, Interleave<0, 0>::value, Interleave<0, 1>::value,
                                Interleave<0, 2>::value);
    const __m256i c1 = shuffle3(b, g, r, Interleave<1, 0>::value, Interleave<1, 1>::value,
                                Interleave<1, 2>::value);
    const __m256i c2 = shuffle3(b, g, r, Interleave<2, 0>::value, Interleave<2, 1>::value,
                                Interleave<2, 2>::value);
    __m256i* out = reinterpret_cast<__m256i*>(bgr + 3 * i);
    _mm256_storeu_si256(out, _mm256_permute2x128_si256(c0, c1, 0x20));
    _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(c2, c0, 0x30));
    _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(c1, c2, 0x31));
  }
  pixel16UnpackScalar(fb + i, bgr + 3 * i, n - i);
}

void pixel16PackAvx2(const uint8_t* bgr, uint16_t* fb, long n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i redMask = _mm256_set1_epi16(static_cast<short>(0xF800));
  const __m256i blueMask = _mm256_set1_epi16(0x07C0);
  long i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i* in = reinterpret_cast<const __m256i*>(bgr + 3 * i);
    const __m256i a = _mm256_loadu_si256(in);
    const __m256i b = _mm256_loadu_si256(in + 1);
    const __m256i c = _mm256_loadu_si256(in + 2);
    // Chunk q of pixels 0..15 in the low half, of pixels 16..31 in the high half.
    const __m256i c0 = _mm256_permute2x128_si256(a, b, 0x30);
    const __m256i c1 = _mm256_permute2x128_si256(a, c, 0x21);
    const __m256i c2 = _mm256_permute2x128_si256(b, c, 0x30);
    const __m256i blue = shuffle3(c0, c1, c2, Deinterleave<0, 0>::value, Deinterleave<1, 0>::value,
                                  Deinterleave<2, 0>::value);
    const __m256i green = shuffle3(c0, c1, c2, Deinterleave<0, 1>::value, Deinterleave<1, 1>::value,
                                   Deinterleave<2, 1>::value);
    const __m256i red = shuffle3(c0, c1, c2, Deinterleave<0, 2>::value, Deinterleave<1, 2>::value,
                                 Deinterleave<2, 2>::value);
    // Red lands in the high byte, blue and green in the low byte of each lane.
    const __m256i lo = _mm256_or_si256(
        _mm256_or_si256(
            _mm256_and_si256(_mm256_unpacklo_epi8(zero, red), redMask),
            _mm256_and_si256(_mm256_slli_epi16(_mm256_unpacklo_epi8(blue, zero), 3), blueMask)),
        _mm256_srli_epi16(_mm256_unpacklo_epi8(green, zero), 2));
    const __m256i hi = _mm256_or_si256(
        _mm256_or_si256(
            _mm256_and_si256(_mm256_unpackhi_epi8(zero, red), redMask),
            _mm256_and_si256(_mm256_slli_epi16(_mm256_unpackhi_epi8(blue, zero), 3), blueMask)),
        _mm256_srli_epi16(_mm256_unpackhi_epi8(green, zero), 2));
    // lo holds pixels 0..7 and 16..23, hi 8..15 and 24..31.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(fb + i),
                        _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(fb + i + 16),
                        _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  pixel16PackScalar(bgr + 3 * i, fb + i, n - i);
}

}  // namespace pixel

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
