// The colour path with AVX-512 (word and dot-product instructions), for processors
// that have them (colour_row asks the processor before calling): 64 words at a time,
// all by exact integer arithmetic, with no table in memory. Everything in this file
// is built for AVX-512, so it includes nothing but the kernel's own headers.
//
// A word's round trip moves each field down by at most one step (colour_arithmetic.h
// says when), so the output word is the input word less three correction bits:
//   red   when Y + round(1.403 cr) < 8 R,
//   blue  when Y + round(1.773 cb) < 8 B,
//   green when Y + round(-0.714 cr - 0.344 cb) < 4 G,
// each only when its field is above zero, with cr and cb the chroma less 128.
#include "colour_row.h"

#if defined(__x86_64__) || defined(__i386__)

// GCC takes the target for the rest of the file; clang takes it as an attribute of
// every function defined from here on, after its intrinsics are declared.
#if defined(__clang__)
#include <immintrin.h>
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vnni"))), \
                             apply_to = function)
#else
#pragma GCC target("avx512f,avx512bw,avx512vnni")
#include <immintrin.h>
// GCC 12's AVX-512 shifts and permutes pass an undefined vector as the unused merge
// source, which its flow analysis then reports as maybe uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "colour_arithmetic.h"
#include "regmap/pixel16.h"

namespace fabric {

namespace {

namespace px = regmap::pixel16;
namespace ca = colour_arithmetic;

inline __m512i pair(int low, int high) {
  return _mm512_set1_epi32(
      static_cast<int>((static_cast<uint32_t>(low) & 0xFFFF) | static_cast<uint32_t>(high) << 16));
}

inline __m512i set16(int v) {
  return _mm512_set1_epi16(static_cast<short>(v));
}

// The tables the kernel keeps in registers: the luma's 32 words of red, 32 of blue
// and 64 of green, and 8 B for each blue field B, which a permute gives from the
// blue index for one instruction instead of a shift and a mask.
struct Tables {
  __m512i red, blue, greenLow, greenHigh, blueTop;
};

struct BlueTop {
  uint16_t words[32];
};

constexpr BlueTop makeBlueTop() {
  BlueTop t{};
  for (int b = 0; b < 32; ++b) t.words[b] = static_cast<uint16_t>(b << px::kBlueByteShift);
  return t;
}

Tables tables() {
  static constexpr BlueTop kBlueTop = makeBlueTop();
  return {_mm512_loadu_si512(ca::kLuma.red), _mm512_loadu_si512(ca::kLuma.blue),
          _mm512_loadu_si512(ca::kLuma.green), _mm512_loadu_si512(ca::kLuma.green + 32),
          _mm512_loadu_si512(kBlueTop.words)};
}

// Luma of 32 words as 16-bit lanes. The permutes take the low 5 or 6 bits of each
// index lane, which are the field itself once it is shifted down.
inline __m512i luma32(const Tables& t, __m512i w) {
  const __m512i red = _mm512_permutexvar_epi16(_mm512_srli_epi16(w, px::kRedShift), t.red);
  const __m512i blue = _mm512_permutexvar_epi16(_mm512_srli_epi16(w, px::kBlueShift), t.blue);
  const __m512i green = _mm512_permutex2var_epi16(t.greenLow, w, t.greenHigh);
  return _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(red, blue), green), ca::kLumaShift);
}

// The green sum of 8 pixels' chroma pairs (cr, cb) in 32-bit lanes, rounded, exact:
// the pairs times their factors, dotted with the rest of the coefficients.
inline __m512i green8(__m512i crCb) {
  const __m512i scaled = _mm512_mullo_epi16(crCb, pair(ca::kCrFactor, ca::kCbFactor));
  const __m512i sum = _mm512_dpwssd_epi32(_mm512_set1_epi32(ca::kHalf), scaled,
                                          pair(ca::kGreenFromCrRest, ca::kGreenFromCbRest));
  return _mm512_srai_epi32(sum, ca::kFractionBits);
}

// The output words of 32 input words, given their luma.
inline __m512i pass32(const Tables& t, __m512i w, __m512i y) {
  // Each field at the top of its byte: 8 R, 8 B, 4 G.
  constexpr int kGreenUp = 16 - px::kGreenBits;
  const __m512i red8 = _mm512_slli_epi16(_mm512_srli_epi16(w, px::kRedShift), px::kRedByteShift);
  const __m512i blue8 = _mm512_permutexvar_epi16(_mm512_srli_epi16(w, px::kBlueShift), t.blueTop);
  const __m512i green4 =
      _mm512_srli_epi16(_mm512_slli_epi16(w, kGreenUp), kGreenUp - px::kGreenByteShift);
  const __m512i redOff = _mm512_sub_epi16(red8, y);
  const __m512i blueOff = _mm512_sub_epi16(blue8, y);
  const __m512i cr = _mm512_mulhrs_epi16(redOff, set16(ca::kCrFromRedOffset));
  const __m512i cb = _mm512_mulhrs_epi16(blueOff, set16(ca::kCbFromBlueOffset));

  const __m512i redBack =
      _mm512_add_epi16(cr, _mm512_mulhrs_epi16(cr, set16(ca::kRedFromCrExcess)));
  const __m512i blueBack =
      _mm512_add_epi16(cb, _mm512_mulhrs_epi16(cb, set16(ca::kBlueFromCbExcess)));
  const __mmask32 redDown =
      _mm512_mask_cmplt_epi16_mask(_mm512_test_epi16_mask(w, set16(px::kRedMask)), redBack, redOff);
  const __mmask32 blueDown = _mm512_mask_cmplt_epi16_mask(
      _mm512_test_epi16_mask(w, set16(px::kBlueMask)), blueBack, blueOff);

  const __m512i greenBack = _mm512_packs_epi32(green8(_mm512_unpacklo_epi16(cr, cb)),
                                               green8(_mm512_unpackhi_epi16(cr, cb)));
  // Green comes back within a step of 4 G, never below 0 when G > 0: compared
  // without sign, a sum below 0 is never less, which is the clamp's answer for G = 0.
  const __mmask32 greenDown = _mm512_cmplt_epu16_mask(_mm512_add_epi16(y, greenBack), green4);

  // Less one step of red is more its mask, modulo 2^16.
  __m512i out = _mm512_mask_add_epi16(w, redDown, w, set16(px::kRedMask));
  out = _mm512_mask_sub_epi16(out, blueDown, out, set16(1 << px::kBlueShift));
  return _mm512_mask_sub_epi16(out, greenDown, out, set16(1));
}

}  // namespace

void colour_row_avx512(const uint16_t* in, uint8_t* luma, uint16_t* out, int n) {
  const Tables t = tables();
  int i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i w0 = _mm512_loadu_si512(in + i);
    const __m512i w1 = _mm512_loadu_si512(in + i + 32);
    const __m512i y0 = luma32(t, w0);
    const __m512i y1 = luma32(t, w1);
    // Packing works within 128-bit quarters: bytes of quarter 0 of each, then 1 ...
    const __m512i bytes = _mm512_packus_epi16(y0, y1);
    _mm512_storeu_si512(luma + i,
                        _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), bytes));
    _mm512_storeu_si512(out + i, pass32(t, w0, y0));
    _mm512_storeu_si512(out + i + 32, pass32(t, w1, y1));
  }
  colour_row_scalar(in + i, luma + i, out + i, n - i);
}

}  // namespace fabric

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
