// SSSE3 kernels for pixel16_rows.h: 16 pixels per block, the scalar loop for the tail.
#include "pixel/pixel16_rows.h"

#ifdef PIXEL_HAVE_SSSE3_KERNELS

#include <immintrin.h>

#include <array>

namespace pixel {

namespace {

// Bit 7 set is what makes the byte shuffle write zero, so any value from 0x80 up would do; it can
// never be mistaken for a lane index, which stays 0..15.
constexpr uint8_t kZero = 0x80;  // a shuffle index that yields 0

using Mask = std::array<uint8_t, 16>;

// Byte j of output chunk q (of three 16-byte chunks of 16 triples) taken from
// lane (16q + j) / 3 of the plane of channel ch, or zero.
constexpr Mask interleaveMask(int q, int ch) {
  Mask m{};
  for (int j = 0; j < 16; ++j) {
    const int g = 16 * q + j;
    // Example: q = 1, j = 0 gives g = 16, and 16 % 3 = 1 is green, so green's mask takes plane
    // lane 5 into that byte and the blue and red masks give zero there.
    m[j] = g % 3 == ch ? static_cast<uint8_t>(g / 3) : kZero;
  }
  return m;
}

// Lane p of the plane of channel ch taken from input chunk q, or zero.
constexpr Mask deinterleaveMask(int q, int ch) {
  Mask m{};
  for (int p = 0; p < 16; ++p) {
    const int g = 3 * p + ch;
    // Example: ch = 1, p = 5 gives g = 16, so only chunk 1's green mask has an index for lane 5,
    // namely byte 0. The largest g is 3 * 15 + 2 = 47, so q is always 0..2.
    m[p] = g / 16 == q ? static_cast<uint8_t>(g % 16) : kZero;
  }
  return m;
}

// The static constexpr members build each mask once at compile time, one per chunk and channel
// pair.
template <int Q, int CH>
struct Interleave {
  static constexpr Mask value = interleaveMask(Q, CH);
};
template <int Q, int CH>
struct Deinterleave {
  static constexpr Mask value = deinterleaveMask(Q, CH);
};

// std::array of bytes has no 16-byte alignment, so the mask is read with an unaligned load.
__attribute__((target("ssse3"))) inline __m128i load(const Mask& m) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.data()));
}

__attribute__((target("ssse3"))) inline __m128i chunk(__m128i b, __m128i g, __m128i r,
                                                      const Mask& mb, const Mask& mg,
                                                      const Mask& mr) {
  // Each output byte belongs to exactly one channel, so exactly one of the three masks has an
  // index for it and the other two give zero; the OR puts the chunk back together whole.
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, load(mb)), _mm_shuffle_epi8(g, load(mg))),
                      _mm_shuffle_epi8(r, load(mr)));
}

__attribute__((target("ssse3"))) inline __m128i plane(__m128i c0, __m128i c1, __m128i c2,
                                                      const Mask& m0, const Mask& m1,
                                                      const Mask& m2) {
  // Each lane's byte lies in exactly one input chunk, so the OR of three zero-filled shuffles
  // gives the complete plane.
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(c0, load(m0)), _mm_shuffle_epi8(c1, load(m1))),
                      _mm_shuffle_epi8(c2, load(m2)));
}

}  // namespace

__attribute__((target("ssse3"))) void pixel16UnpackSsse3(const uint16_t* fb, uint8_t* bgr, long n) {
  const __m128i top5 = _mm_set1_epi16(0x00F8);
  const __m128i top6 = _mm_set1_epi16(0x00FC);
  long i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fb + i));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fb + i + 8));
    // Each field moved to the top of the low byte of its 16-bit lane.
    const __m128i b = _mm_packus_epi16(_mm_and_si128(_mm_srli_epi16(v0, 3), top5),
                                       _mm_and_si128(_mm_srli_epi16(v1, 3), top5));
    // Every 16-bit value is at most 0xFC, so the pack's unsigned saturation never changes it. v0
    // fills lanes 0..7 and v1 lanes 8..15, so lane k holds pixel i + k. Example: 0x8841 gives blue
    // 0x08, green 0x04 and red 0x88, with the low bits of each byte zero.
    const __m128i g = _mm_packus_epi16(_mm_and_si128(_mm_slli_epi16(v0, 2), top6),
                                       _mm_and_si128(_mm_slli_epi16(v1, 2), top6));
    // The mask clears the top three blue bits, which the shift moves into bits 2..0.
    const __m128i r = _mm_packus_epi16(_mm_and_si128(_mm_srli_epi16(v0, 8), top5),
                                       _mm_and_si128(_mm_srli_epi16(v1, 8), top5));
    // Sixteen triples fill exactly 48 bytes, which is three 16-byte chunks.
    __m128i* out = reinterpret_cast<__m128i*>(bgr + 3 * i);
    _mm_storeu_si128(out, chunk(b, g, r, Interleave<0, 0>::value, Interleave<0, 1>::value,
                                Interleave<0, 2>::value));
    _mm_storeu_si128(out + 1, chunk(b, g, r, Interleave<1, 0>::value, Interleave<1, 1>::value,
                                    Interleave<1, 2>::value));
    _mm_storeu_si128(out + 2, chunk(b, g, r, Interleave<2, 0>::value, Interleave<2, 1>::value,
                                    Interleave<2, 2>::value));
  }
  // The 0..15 pixels that are left over, or the whole row when n < 16.
  pixel16UnpackScalar(fb + i, bgr + 3 * i, n - i);
}

__attribute__((target("ssse3"))) void pixel16PackSsse3(const uint8_t* bgr, uint16_t* fb, long n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i redMask = _mm_set1_epi16(static_cast<short>(0xF800));
  const __m128i blueMask = _mm_set1_epi16(0x07C0);
  long i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i* in = reinterpret_cast<const __m128i*>(bgr + 3 * i);
    const __m128i c0 = _mm_loadu_si128(in);
    const __m128i c1 = _mm_loadu_si128(in + 1);
    const __m128i c2 = _mm_loadu_si128(in + 2);
    // Lane k of each plane holds that channel's byte of pixel i + k.
    const __m128i b = plane(c0, c1, c2, Deinterleave<0, 0>::value, Deinterleave<1, 0>::value,
                            Deinterleave<2, 0>::value);
    const __m128i g = plane(c0, c1, c2, Deinterleave<0, 1>::value, Deinterleave<1, 1>::value,
                            Deinterleave<2, 1>::value);
    const __m128i r = plane(c0, c1, c2, Deinterleave<0, 2>::value, Deinterleave<1, 2>::value,
                            Deinterleave<2, 2>::value);
    // Red lands in the high byte, blue and green in the low byte of each lane.
    const __m128i lo = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(_mm_unpacklo_epi8(zero, r), redMask),
                     _mm_and_si128(_mm_slli_epi16(_mm_unpacklo_epi8(b, zero), 3), blueMask)),
        _mm_srli_epi16(_mm_unpacklo_epi8(g, zero), 2));
    // unpackhi takes pixels 8..15. Example: b = 0x08, g = 0x04, r = 0x88 gives 0x8800 | 0x0040 |
    // 0x0001 = 0x8841, which matches the unpack example. The bits that unpack leaves zero are
    // dropped here, so r = 0x8F packs the same as 0x88.
    const __m128i hi = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(_mm_unpackhi_epi8(zero, r), redMask),
                     _mm_and_si128(_mm_slli_epi16(_mm_unpackhi_epi8(b, zero), 3), blueMask)),
        _mm_srli_epi16(_mm_unpackhi_epi8(g, zero), 2));
    // lo holds pixels 0..7 and hi holds pixels 8..15.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(fb + i), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(fb + i + 8), hi);
  }
  pixel16PackScalar(bgr + 3 * i, fb + i, n - i);
}

}  // namespace pixel

#endif
