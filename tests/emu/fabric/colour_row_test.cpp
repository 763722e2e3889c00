// The colour kernels of the fabric against the scalar table loop, on every word and
// on run lengths that leave every tail.
#include "emu/fabric/colour_row.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "emu/fabric/colour_tables.h"
#include "emu/fabric/cpu_features.h"

namespace {

using Kernel = void (*)(const uint16_t*, uint8_t*, uint16_t*, int);

// Holds the luma and colour output buffers from one kernel call.
struct Run {
  std::vector<uint8_t> luma;
  std::vector<uint16_t> out;
};

// Both buffers are the size of the whole input and filled with 0xAA and 0xAAAA first. A kernel
// that writes outside the range from offset to offset + n therefore changes filler that the scalar
// run leaves alone, and the comparison catches it.
Run apply(Kernel kernel, const std::vector<uint16_t>& in, int offset, int n) {
  Run r{std::vector<uint8_t>(in.size(), 0xAA), std::vector<uint16_t>(in.size(), 0xAAAA)};
  kernel(in.data() + offset, r.luma.data() + offset, r.out.data() + offset, n);
  return r;
}

void expectSameAsScalar(Kernel kernel) {
  std::vector<uint16_t> words(65536 + 64);
  // 40503 is odd, so i * 40503 modulo 65536 visits every 16-bit word once in the first 65536
  // entries. The 64 extra words give the offset runs room.
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(i * 40503u);
  const Run whole = apply(kernel, words, 0, 65536);
  const Run reference = apply(fabric::colour_row_scalar, words, 0, 65536);
  EXPECT_EQ(whole.luma, reference.luma);
  EXPECT_EQ(whole.out, reference.out);
  // Runs of 0 to 70 words starting at index 3 give every tail length after the vector blocks, from
  // a start that is not aligned.
  for (int n = 0; n <= 70; ++n) {
    const Run part = apply(kernel, words, 3, n);
    const Run partReference = apply(fabric::colour_row_scalar, words, 3, n);
    EXPECT_EQ(part.luma, partReference.luma) << "run of " << n;
    EXPECT_EQ(part.out, partReference.out) << "run of " << n;
  }
}

// The lookup tables must agree with the per-word functions on all 65536 words. The round trip maps
// 0xFFFF to 0xFFFE and keeps 0.
TEST(ColourRowScalar, TablesMatchTheWordByWordPath) {
  const fabric::ColourTables& t = fabric::colour_tables();
  for (uint32_t w = 0; w < 65536; ++w) {
    ASSERT_EQ(t.luma[w], fabric::luma_of_word(static_cast<uint16_t>(w))) << w;
    ASSERT_EQ(t.pass[w], fabric::round_trip_word(static_cast<uint16_t>(w))) << w;
  }
  EXPECT_EQ(t.pass[0xFFFF], 0xFFFE);
  EXPECT_EQ(t.pass[0x0000], 0x0000);
}

#if defined(__x86_64__) || defined(__i386__)
TEST(ColourRowSimd, Sse2_SameAsScalar) {
  expectSameAsScalar(fabric::colour_row_sse2);
}

TEST(ColourRowSimd, Avx2_SameAsScalar) {
  // The kernel runs only where the processor reports AVX2, and the test is skipped otherwise.
  if (!fabric::x86_has_avx2()) GTEST_SKIP() << "the processor has no AVX2";
  expectSameAsScalar(fabric::colour_row_avx2);
}

TEST(ColourRowSimd, Avx512_SameAsScalar) {
  if (!fabric::x86_has_avx512vnni()) GTEST_SKIP() << "the processor has no AVX-512 VNNI";
  expectSameAsScalar(fabric::colour_row_avx512);
}
#endif

#if defined(__ARM_NEON)
TEST(ColourRowSimd, Neon_SameAsScalar) {
  expectSameAsScalar(fabric::colour_row_neon);
}
#endif

// As in the stream, the output may replace the input it was made from.
TEST(ColourRow, OutputOverInput) {
  // An in-place call, with output over input, must give the same words and luma as a call into a
  // separate output.
  std::vector<uint16_t> words(1000);
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(i * 977u);
  std::vector<uint8_t> luma(words.size()), lumaApart(words.size());
  std::vector<uint16_t> apart(words.size());
  fabric::colour_row(words.data(), lumaApart.data(), apart.data(), 1000);
  fabric::colour_row(words.data(), luma.data(), words.data(), 1000);
  EXPECT_EQ(words, apart);
  EXPECT_EQ(luma, lumaApart);
}

}  // namespace
