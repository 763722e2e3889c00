// AVX-512 kernels for pixel16_rows.h, for processors with its byte permutes (the
// dispatch asks the processor first): 64 pixels per block, the scalar loop for the
// tail. Each pixel's blue and green bytes are made side by side in a 16-bit lane and
// its red byte at the top of another; one two-table byte permute then lays out 64
// bytes of triples. Everything in this file is built for AVX-512, so it includes
// nothing but the kernel's own header.
#include "pixel/pixel16_rows.h"

#ifdef PIXEL_HAVE_SSSE3_KERNELS

// GCC takes the target for the rest of the file; clang takes it as an attribute of
// every function defined from here on, after its intrinsics are declared.
#if defined(__clang__)
#include <immintrin.h>
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vbmi"))), \
                             apply_to = function)
#else
#pragma GCC target("avx512f,avx512bw,avx512vbmi")
#include <immintrin.h>
#endif

namespace pixel {

namespace {

struct Index {
  unsigned char bytes[64];
};

// Ternary-logic functions of (a, b, c) for vpternlog: the truth table of each.
constexpr int kAAndCOrB = 0xEC;  // (a & c) | b

// Output byte j of chunk q (of three 64-byte chunks of 64 triples) from the two
// tables `first` (pixels 32 * half ..) and `second`: byte 2p of a blue-green table
// is blue, 2p + 1 green; byte 2p + 1 of a red table is red. Chunk 0 needs pixels
// 0..21 (blue-green 0 and red 0), chunk 2 pixels 42..63 (blue-green 1 and red 1),
// chunk 1 both halves: it is permuted once from the two blue-green tables and once
// from the two red tables, and the red bytes taken from the second.
constexpr Index outIndex(int q) {
  Index m{};
  for (int j = 0; j < 64; ++j) {
    const int g = 64 * q + j;
    const int p = g / 3, ch = g % 3;
    int table = 0, byte = 0;
    if (q == 1) {
      table = p / 32;  // blue-green 0 or 1 (red 0 or 1)
      byte = ch == 2 ? 2 * (p % 32) + 1 : 2 * (p % 32) + ch;
    } else {
      table = ch == 2 ? 1 : 0;  // blue-green, then red, of this half
      byte = ch == 2 ? 2 * (p % 32) + 1 : 2 * (p % 32) + ch;
    }
    m.bytes[j] = static_cast<unsigned char>(64 * table + byte);
  }
  return m;
}

// Byte 2p and 2p + 1 of a 16-bit lane p: blue and green of pixel 32 * half + p
// (BlueGreen), or anything and red (Red), from the 128 input bytes starting at
// pixel 32 * half's triple rounded down to the 64-byte chunk.
constexpr Index inIndex(int half, bool red) {
  Index m{};
  const int base = half == 0 ? 0 : 64;
  for (int p = 0; p < 32; ++p) {
    const int g = 3 * (32 * half + p) - base;
    m.bytes[2 * p] = static_cast<unsigned char>(red ? g + 2 : g);
    m.bytes[2 * p + 1] = static_cast<unsigned char>(red ? g + 2 : g + 1);
  }
  return m;
}

template <int Q>
struct Out {
  static constexpr Index value = outIndex(Q);
};
template <int H, bool R>
struct In {
  static constexpr Index value = inIndex(H, R);
};

inline __m512i load(const Index& m) {
  return _mm512_loadu_si512(m.bytes);
}

// Every third byte from 1, 64 bytes: where the middle chunk takes red.
constexpr uint64_t redOfMiddleChunk() {
  uint64_t bits = 0;
  for (int j = 0; j < 64; ++j)
    if ((64 + j) % 3 == 2) bits |= uint64_t{1} << j;
  return bits;
}

}  // namespace

void pixel16UnpackAvx512(const uint16_t* fb, uint8_t* bgr, long n) {
  const __m512i blueTop = _mm512_set1_epi16(0x00F8);
  const __m512i redTop = _mm512_set1_epi16(static_cast<short>(0xF800));
  const __mmask64 middleRed = redOfMiddleChunk();
  long i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i w0 = _mm512_loadu_si512(fb + i);
    const __m512i w1 = _mm512_loadu_si512(fb + i + 32);
    // Blue at the top of the low byte, green at the top of the high byte: the word
    // shifted left by 10 has nothing below bit 10.
    const __m512i bg0 = _mm512_ternarylogic_epi32(_mm512_srli_epi16(w0, 3),
                                                  _mm512_slli_epi16(w0, 10), blueTop, kAAndCOrB);
    const __m512i bg1 = _mm512_ternarylogic_epi32(_mm512_srli_epi16(w1, 3),
                                                  _mm512_slli_epi16(w1, 10), blueTop, kAAndCOrB);
    const __m512i r0 = _mm512_and_si512(w0, redTop);
    const __m512i r1 = _mm512_and_si512(w1, redTop);
    const __m512i c0 = _mm512_permutex2var_epi8(bg0, load(Out<0>::value), r0);
    const __m512i c2 = _mm512_permutex2var_epi8(bg1, load(Out<2>::value), r1);
    const __m512i mid = load(Out<1>::value);
    const __m512i c1 = _mm512_mask_blend_epi8(middleRed, _mm512_permutex2var_epi8(bg0, mid, bg1),
                                              _mm512_permutex2var_epi8(r0, mid, r1));
    _mm512_storeu_si512(bgr + 3 * i, c0);
    _mm512_storeu_si512(bgr + 3 * i + 64, c1);
    _mm512_storeu_si512(bgr + 3 * i + 128, c2);
  }
  pixel16UnpackScalar(fb + i, bgr + 3 * i, n - i);
}

void pixel16PackAvx512(const uint8_t* bgr, uint16_t* fb, long n) {
  const __m512i blueField = _mm512_set1_epi16(0x07C0);
  const __m512i redField = _mm512_set1_epi16(static_cast<short>(0xF800));
  long i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i a = _mm512_loadu_si512(bgr + 3 * i);
    const __m512i b = _mm512_loadu_si512(bgr + 3 * i + 64);
    const __m512i c = _mm512_loadu_si512(bgr + 3 * i + 128);
    // Pixels 0..31 lie in a and b, 32..63 in b and c.
    const __m512i bg0 = _mm512_permutex2var_epi8(a, load(In<0, false>::value), b);
    const __m512i rr0 = _mm512_permutex2var_epi8(a, load(In<0, true>::value), b);
    const __m512i bg1 = _mm512_permutex2var_epi8(b, load(In<1, false>::value), c);
    const __m512i rr1 = _mm512_permutex2var_epi8(b, load(In<1, true>::value), c);
    // Green's top 6 bits from the high byte, blue's top 5 into bits 10..6, red's
    // top 5 from the high byte.
    const __m512i gb0 = _mm512_ternarylogic_epi32(_mm512_slli_epi16(bg0, 3),
                                                  _mm512_srli_epi16(bg0, 10), blueField, kAAndCOrB);
    const __m512i gb1 = _mm512_ternarylogic_epi32(_mm512_slli_epi16(bg1, 3),
                                                  _mm512_srli_epi16(bg1, 10), blueField, kAAndCOrB);
    _mm512_storeu_si512(fb + i, _mm512_ternarylogic_epi32(rr0, gb0, redField, kAAndCOrB));
    _mm512_storeu_si512(fb + i + 32, _mm512_ternarylogic_epi32(rr1, gb1, redField, kAAndCOrB));
  }
  pixel16PackScalar(bgr + 3 * i, fb + i, n - i);
}

}  // namespace pixel

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
