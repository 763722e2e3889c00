// fastcorner-kernel-bench [--input PICTURE] [--frames N]
//
// Times the pixel kernels that have a SIMD form (SSSE3/AVX2 on the PC, NEON on the
// board) against their scalar references over one 1280 x 720 frame made from a real
// picture, and prints the median of each, then how many times faster the SIMD form
// is, one per line:
//   time NAME MILLISECONDS ms
//   ratio NAME_scalar_vs_simd VALUE
// where simd is the kernel the processor gets; on the PC the fabric's kernels for
// each instruction set the processor has follow, as NAME_scalar_vs_SET.
// It needs no device: it runs on the board as it is, where it measures the NEON
// kernels on the Cortex-A9 itself.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "emu/fabric/circle.h"
#include "emu/fabric/colour_row.h"
#include "emu/fabric/colour_tables.h"
#include "emu/fabric/cpu_features.h"
#include "emu/fabric/fast_row.h"
#include "median_time.h"
#include "pixel/frame_picture.h"
#include "pixel/pixel16_rows.h"

namespace {

constexpr int kRows = pixel::kFrameRows;
constexpr int kCols = pixel::kFrameCols;

using FastRow = int (*)(fabric::Lines, int, int, int, uint8_t*, uint16_t*);

// FAST over every centre row of a luma frame; the corners found.
int fastFrame(FastRow kernel, const std::vector<uint8_t>& luma, std::vector<uint8_t>& scores,
              std::vector<uint16_t>& columns) {
  int corners = 0;
  for (int s = fabric::kRadius; s < kRows - fabric::kRadius; ++s) {
    const uint8_t* lines[2 * fabric::kRadius + 1];
    for (int k = 0; k < 2 * fabric::kRadius + 1; ++k)
      lines[k] = luma.data() + static_cast<size_t>(s - fabric::kRadius + k) * kCols;
    corners += kernel(lines, fabric::kRadius, kCols - fabric::kRadius, fabric::kThreshold,
                      scores.data() + static_cast<size_t>(s) * kCols, columns.data());
  }
  return corners;
}

struct Pair {
  const char* name;
  std::function<void()> scalar;
  std::function<void()> simd;
  const char* simdName = "simd";
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Times the SIMD pixel kernels against their scalar references"};
  std::string input = std::string(FASTCORNER_SAMPLE_DATA) + "/building.jpg";
  int frames = 21;
  app.add_option("--input", input, "picture to make the frame from")->capture_default_str();
  app.add_option("--frames", frames, "timed runs of each kernel")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  std::vector<uint16_t> frame;
  if (!pixel::loadFrame(input, frame)) {
    std::fprintf(stderr, "fastcorner-kernel-bench: cannot read '%s' as a picture\n", input.c_str());
    return 1;
  }
  const long pixels = static_cast<long>(frame.size());
  std::vector<uint8_t> bgr(3 * frame.size());
  std::vector<uint16_t> words(frame.size());
  std::vector<uint8_t> luma(frame.size());
  std::vector<uint8_t> scores(frame.size());
  std::vector<uint16_t> columns(kCols);
  pixel::pixel16UnpackScalar(frame.data(), bgr.data(), pixels);
  fabric::colour_row_scalar(frame.data(), luma.data(), words.data(), static_cast<int>(pixels));
  fabric::colour_tables();  // built before timing

  std::vector<Pair> pairs = {
      {"unpack", [&] { pixel::pixel16UnpackScalar(frame.data(), bgr.data(), pixels); },
       [&] { pixel::pixel16Unpack(frame.data(), bgr.data(), pixels); }},
      {"pack", [&] { pixel::pixel16PackScalar(bgr.data(), words.data(), pixels); },
       [&] { pixel::pixel16Pack(bgr.data(), words.data(), pixels); }},
      {"colour_row",
       [&] {
         fabric::colour_row_scalar(frame.data(), luma.data(), words.data(),
                                   static_cast<int>(pixels));
       },
       [&] {
         fabric::colour_row(frame.data(), luma.data(), words.data(), static_cast<int>(pixels));
       }},
      {"fast_rows", [&] { fastFrame(fabric::fast_row_scalar, luma, scores, columns); },
       [&] { fastFrame(fabric::fast_row, luma, scores, columns); }},
  };
#ifdef FABRIC_HAVE_X86_KERNELS
  using ColourRow = void (*)(const uint16_t*, uint8_t*, uint16_t*, int);
  struct Set {
    const char* name;
    bool available;
    ColourRow colour;  // null where the set has no colour kernel of its own
    FastRow fast;
  };
  const Set sets[] = {
      {"sse2", true, fabric::colour_row_sse2, fabric::fast_row_sse2},
      {"avx2", fabric::x86_has_avx2(), fabric::colour_row_avx2, fabric::fast_row_avx2},
      {"avx512", fabric::x86_has_avx512bw(),
       fabric::x86_has_avx512vnni() ? fabric::colour_row_avx512 : nullptr, fabric::fast_row_avx512},
  };
  for (const Set& set : sets) {
    if (!set.available) continue;
    const ColourRow colour = set.colour;
    const FastRow fast = set.fast;
    if (colour != nullptr)
      pairs.push_back({"colour_row", pairs[2].scalar,
                       [&, colour] {
                         colour(frame.data(), luma.data(), words.data(), static_cast<int>(pixels));
                       },
                       set.name});
    pairs.push_back({"fast_rows", pairs[3].scalar,
                     [&, fast] { fastFrame(fast, luma, scores, columns); }, set.name});
  }
#endif

  std::printf("picture %s\n", input.c_str());
  std::printf("frame %dx%d, %d runs, median times\n", kCols, kRows, frames);
  std::vector<std::pair<std::string, double>> ratios;
  for (const Pair& p : pairs) {
    const double scalar = bench::medianMs(frames, p.scalar);
    const double simd = bench::medianMs(frames, p.simd);
    std::printf("time %-18s %9.3f ms\n", (std::string(p.name) + "_scalar").c_str(), scalar);
    std::printf("time %-18s %9.3f ms\n", (std::string(p.name) + "_" + p.simdName).c_str(), simd);
    ratios.emplace_back(std::string(p.name) + "_scalar_vs_" + p.simdName, scalar / simd);
  }
  for (const auto& [name, value] : ratios) std::printf("ratio %s %.3f\n", name.c_str(), value);
  return 0;
}
