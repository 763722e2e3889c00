// The FAST kernels of the fabric against the scalar loop, bit for bit: corner
// columns and scores, on random rows of every length and on rows of real pictures.
#include "emu/fabric/fast_row.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "emu/fabric/colour_tables.h"
#include "emu/fabric/cpu_features.h"
#include "pixel/frame_picture.h"
#include "support/test_data.h"

namespace {

using Kernel = int (*)(fabric::Lines, int, int, int, uint8_t*, uint16_t*);

struct Result {
  std::vector<uint16_t> columns;
  std::vector<uint8_t> scores;
};

// Runs the kernel on centre row 3 of 7 rows `cols` wide, over [c0, c1).
Result run(Kernel kernel, const std::vector<uint8_t>& rows, int cols, int c0, int c1,
           int threshold) {
  const uint8_t* lines[7];
  for (int k = 0; k < 7; ++k) lines[k] = rows.data() + k * cols;
  Result r{std::vector<uint16_t>(cols), std::vector<uint8_t>(cols, 0)};
  const int n = kernel(lines, c0, c1, threshold, r.scores.data(), r.columns.data());
  r.columns.resize(n);
  return r;
}

void expectSame(Kernel kernel, const std::vector<uint8_t>& rows, int cols, int threshold,
                const std::string& what) {
  const int c0 = fabric::kRadius, c1 = cols - fabric::kRadius;
  const Result simd = run(kernel, rows, cols, c0, c1, threshold);
  const Result scalar = run(fabric::fast_row_scalar, rows, cols, c0, c1, threshold);
  EXPECT_EQ(simd.columns, scalar.columns) << what;
  EXPECT_EQ(simd.scores, scalar.scores) << what;
}

// Rows of few levels far apart make many corners, many of them side by side.
std::vector<uint8_t> randomRows(std::mt19937& random, int cols) {
  std::vector<uint8_t> rows(7 * cols);
  for (auto& v : rows) v = static_cast<uint8_t>((random() % 4) * 60 + random() % 30);
  return rows;
}

// One block holding a corner of each class and a centre whose circle is half
// darker and half brighter: every opposite pair has a point of each class, so it
// passes both quick tests, yet it has no arc of 9 of either.
std::vector<uint8_t> mixedBlockRows(int cols) {
  std::vector<uint8_t> rows(7 * cols, 128);
  auto circle = [&](int c, uint8_t centre, uint8_t first, uint8_t second) {
    rows[3 * cols + c] = centre;
    for (int k = 0; k < fabric::kCirclePoints; ++k)
      rows[(3 + fabric::kCircle[k].dy) * cols + c + fabric::kCircle[k].dx] =
          k < fabric::kCirclePoints / 2 ? first : second;
  };
  circle(10, 250, 0, 0);    // darker all round
  circle(20, 5, 255, 255);  // brighter all round
  circle(30, 128, 0, 255);  // half and half
  circle(40, 128, 255, 0);
  return rows;
}

void expectSameAsScalar(Kernel kernel) {
  expectSame(kernel, mixedBlockRows(80), 80, 20, "one block of both classes");
  const Result mixed =
      run(kernel, mixedBlockRows(80), 80, fabric::kRadius, 80 - fabric::kRadius, 20);
  auto found = [&](uint16_t c) {
    return std::find(mixed.columns.begin(), mixed.columns.end(), c) != mixed.columns.end();
  };
  EXPECT_TRUE(found(10) && found(20));
  EXPECT_FALSE(found(30) || found(40));

  std::mt19937 random(5);
  for (int cols = 7; cols <= 110; ++cols)
    for (int threshold : {0, 20, 60})
      expectSame(kernel, randomRows(random, cols), cols, threshold,
                 "cols " + std::to_string(cols) + " threshold " + std::to_string(threshold));

  // Every centre row of a real picture's luma.
  std::vector<uint16_t> frame;
  ASSERT_TRUE(pixel::loadFrame(fctest::sample("board.jpg"), frame));
  const fabric::ColourTables& t = fabric::colour_tables();
  std::vector<uint8_t> luma(frame.size());
  for (size_t i = 0; i < frame.size(); ++i) luma[i] = t.luma[frame[i]];
  for (int s = 3; s < 717; ++s) {
    const std::vector<uint8_t> rows(luma.begin() + (s - 3) * 1280, luma.begin() + (s + 4) * 1280);
    expectSame(kernel, rows, 1280, 20, "row " + std::to_string(s));
  }
}

TEST(FastRowScalar, ScoresTheCornersItFinds) {
  std::vector<uint8_t> rows(7 * 16, 0);
  rows[3 * 16 + 8] = 250;  // a white centre on black
  const Result r = run(fabric::fast_row_scalar, rows, 16, 3, 13, 20);
  ASSERT_EQ(r.columns, std::vector<uint16_t>{8});
  EXPECT_EQ(r.scores[8], 249);
}

#ifdef FABRIC_HAVE_X86_KERNELS
TEST(FastRowSimd, Sse2_SameAsScalar) {
  expectSameAsScalar(fabric::fast_row_sse2);
}

TEST(FastRowSimd, Avx2_SameAsScalar) {
  if (!fabric::x86_has_avx2()) GTEST_SKIP() << "the processor has no AVX2";
  expectSameAsScalar(fabric::fast_row_avx2);
}

TEST(FastRowSimd, Avx512_SameAsScalar) {
  if (!fabric::x86_has_avx512bw()) GTEST_SKIP() << "the processor has no AVX-512";
  expectSameAsScalar(fabric::fast_row_avx512);
}
#endif

#ifdef FABRIC_HAVE_NEON_KERNELS
TEST(FastRowSimd, Neon_SameAsScalar) {
  expectSameAsScalar(fabric::fast_row_neon);
}
#endif

}  // namespace
