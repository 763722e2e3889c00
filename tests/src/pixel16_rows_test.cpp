// The row kernels between frame words and blue-green-red bytes: the SIMD kernels
// against the scalar loops, byte for byte, on every word and on run lengths that
// leave every possible tail.
#include "pixel/pixel16_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Returns all 65,536 word values in ascending order.
std::vector<uint16_t> everyWord() {
  std::vector<uint16_t> words(65536);
  for (uint32_t w = 0; w < words.size(); ++w) words[w] = static_cast<uint16_t>(w);
  return words;
}

// The scalar pack inverts the scalar unpack for every word, so unpacking loses nothing.
TEST(Pixel16Rows, ScalarUnpackThenPack_GivesBackEveryWord) {
  const std::vector<uint16_t> words = everyWord();
  std::vector<uint8_t> bgr(3 * words.size());
  std::vector<uint16_t> back(words.size());
  pixel::pixel16UnpackScalar(words.data(), bgr.data(), static_cast<long>(words.size()));
  pixel::pixel16PackScalar(bgr.data(), back.data(), static_cast<long>(words.size()));
  EXPECT_EQ(back, words);
}

#if defined(PIXEL_HAVE_SSSE3_KERNELS) || defined(PIXEL_HAVE_NEON_KERNELS)

// One instruction-set variant. It holds a name for test names and messages, a run-time check that
// the processor supports it, and its two row kernels, which take the same arguments as the scalar
// ones.
struct SimdKernels {
  const char* name;
  bool (*available)();
  void (*unpack)(const uint16_t*, uint8_t*, long);
  void (*pack)(const uint8_t*, uint16_t*, long);
};

// Lets googletest print the parameter by its name rather than as raw bytes.
void PrintTo(const SimdKernels& k, std::ostream* os) {
  *os << k.name;
}

class Pixel16RowsSimd : public testing::TestWithParam<SimdKernels> {
 protected:
  void SetUp() override {
    // A variant built in but unsupported by the running processor is skipped, not failed, because
    // its instructions cannot run there.
    if (!GetParam().available()) GTEST_SKIP() << "the processor lacks " << GetParam().name;
  }
};

TEST_P(Pixel16RowsSimd, UnpackEveryWord_MatchesScalar) {
  const std::vector<uint16_t> words = everyWord();
  std::vector<uint8_t> simd(3 * words.size()), scalar(3 * words.size());
  GetParam().unpack(words.data(), simd.data(), static_cast<long>(words.size()));
  pixel::pixel16UnpackScalar(words.data(), scalar.data(), static_cast<long>(words.size()));
  EXPECT_EQ(simd, scalar);
}

TEST_P(Pixel16RowsSimd, PackRandomBytes_MatchesScalar) {
  // Random bytes set the low bits that packing drops, which no word-based input can produce.
  std::mt19937 random(7);
  std::vector<uint8_t> bgr(3 * 4096);
  for (auto& b : bgr) b = static_cast<uint8_t>(random());
  std::vector<uint16_t> simd(4096), scalar(4096);
  GetParam().pack(bgr.data(), simd.data(), 4096);
  pixel::pixel16PackScalar(bgr.data(), scalar.data(), 4096);
  EXPECT_EQ(simd, scalar);
}

// Runs of 0 to 140 pixels: one and two whole blocks and every tail. Nothing beyond the run is
// written.
TEST_P(Pixel16RowsSimd, EveryRunLength_WritesTheRunOnly) {
  std::mt19937 random(11);
  // Each buffer has one element past the run, prefilled with 0xAA or 0xAAAA. A kernel that writes
  // beyond n changes that element and no longer matches the scalar result. With n = 0, nothing at
  // all may be written.
  for (long n = 0; n <= 140; ++n) {
    std::vector<uint16_t> words(n + 1);
    std::vector<uint8_t> bytes(3 * (n + 1));
    for (auto& w : words) w = static_cast<uint16_t>(random());
    for (auto& b : bytes) b = static_cast<uint8_t>(random());

    std::vector<uint8_t> unpacked(3 * (n + 1), 0xAA), unpackedScalar(3 * (n + 1), 0xAA);
    GetParam().unpack(words.data(), unpacked.data(), n);
    pixel::pixel16UnpackScalar(words.data(), unpackedScalar.data(), n);
    EXPECT_EQ(unpacked, unpackedScalar) << "run of " << n;

    std::vector<uint16_t> packed(n + 1, 0xAAAA), packedScalar(n + 1, 0xAAAA);
    GetParam().pack(bytes.data(), packed.data(), n);
    pixel::pixel16PackScalar(bytes.data(), packedScalar.data(), n);
    EXPECT_EQ(packed, packedScalar) << "run of " << n;
  }
}

#ifdef PIXEL_HAVE_SSSE3_KERNELS
// The three x86 variants share one suite, and each is skipped separately when its own check fails.
INSTANTIATE_TEST_SUITE_P(
    Kernels, Pixel16RowsSimd,
    testing::Values(SimdKernels{"SSSE3", pixel::ssse3Available, pixel::pixel16UnpackSsse3,
                                pixel::pixel16PackSsse3},
                    SimdKernels{"AVX2", pixel::avx2Available, pixel::pixel16UnpackAvx2,
                                pixel::pixel16PackAvx2},
                    SimdKernels{"AVX512", pixel::avx512VbmiAvailable, pixel::pixel16UnpackAvx512,
                                pixel::pixel16PackAvx512}),
    [](const testing::TestParamInfo<SimdKernels>& param) { return std::string(param.param.name); });
#endif

#ifdef PIXEL_HAVE_NEON_KERNELS
bool neonAvailable() {
  return true;  // the build assumes it
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, Pixel16RowsSimd,
    testing::Values(SimdKernels{"NEON", neonAvailable, pixel::pixel16UnpackNeon,
                                pixel::pixel16PackNeon}),
    [](const testing::TestParamInfo<SimdKernels>& param) { return std::string(param.param.name); });
#endif

#endif

}  // namespace
