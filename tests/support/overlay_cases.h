// Small frames that each show one rule of the corner overlay, with the frame the
// overlay must give for them. Shared by the tests of the hardware function built for
// the processor and of the fabric, which must both meet them.
#pragma once

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace fctest {

constexpr int kFrameRows = 720;
constexpr int kFrameCols = 1280;
constexpr uint16_t kMarkWord = 0x003F;

struct Spot {
  int row, col;
};

struct OverlayCase {
  const char* name;
  uint16_t background;     // every pixel but the spots
  uint16_t backgroundOut;  // the background after the colour round trip
  uint16_t spot;
  uint16_t spotOut;
  std::vector<Spot> spots;
  std::vector<Spot> corners;  // centres of the squares the overlay must paint
};

inline void PrintTo(const OverlayCase& c, std::ostream* os) {
  *os << c.name;
}

// Words of known luma that the colour round trip leaves unchanged.
constexpr uint16_t kLuma79 = 0x5254;
constexpr uint16_t kLuma80 = 0x5294;
constexpr uint16_t kLuma100 = 0x6399;
constexpr uint16_t kLuma120 = 0x7BDE;
constexpr uint16_t kLuma121 = 0x7C1E;

inline const std::vector<OverlayCase>& overlayCases() {
  static const std::vector<OverlayCase> cases = {
      {"BlackFrame_StaysBlack", 0x0000, 0x0000, 0, 0, {}, {}},
      // Y 250, Cr 127, Cb 127 come back with green 251, which packs to 62.
      {"WhiteFrame_ComesBackAs0xFFFE", 0xFFFF, 0xFFFE, 0, 0, {}, {}},
      // A white pixel is a corner 3 or more pixels from every edge, not 2; its
      // square reaches row or column 2 but is never clipped.
      {"WhitePixelsOnBlack_CornersFrom3PixelsOfTheEdges",
       0x0000,
       0x0000,
       0xFFFF,
       0xFFFE,
       {{3, 3},
        {3, 1276},
        {716, 3},
        {716, 1276},
        {360, 640},
        {2, 300},
        {717, 300},
        {300, 2},
        {300, 1277}},
       {{3, 3}, {3, 1276}, {716, 3}, {716, 1276}, {360, 640}}},
      // Both are corners of score 249 and suppress each other.
      {"AdjacentWhitePixels_EqualScores_NoMark",
       0x0000,
       0x0000,
       0xFFFF,
       0xFFFE,
       {{360, 640}, {360, 641}},
       {}},
      // A circle more than 20 brighter or darker than the centre makes a corner.
      {"Luma100OnLuma120_NotACorner", kLuma120, kLuma120, kLuma100, kLuma100, {{360, 640}}, {}},
      {"Luma100OnLuma121_Corner",
       kLuma121,
       kLuma121,
       kLuma100,
       kLuma100,
       {{360, 640}},
       {{360, 640}}},
      {"Luma100OnLuma80_NotACorner", kLuma80, kLuma80, kLuma100, kLuma100, {{360, 640}}, {}},
      {"Luma100OnLuma79_Corner", kLuma79, kLuma79, kLuma100, kLuma100, {{360, 640}}, {{360, 640}}},
  };
  return cases;
}

inline std::vector<uint16_t> makeFrame(const OverlayCase& c) {
  std::vector<uint16_t> frame(static_cast<size_t>(kFrameRows) * kFrameCols, c.background);
  for (const Spot& s : c.spots) frame[s.row * kFrameCols + s.col] = c.spot;
  return frame;
}

inline std::vector<uint16_t> expectedFrame(const OverlayCase& c) {
  std::vector<uint16_t> frame(static_cast<size_t>(kFrameRows) * kFrameCols, c.backgroundOut);
  for (const Spot& s : c.spots) frame[s.row * kFrameCols + s.col] = c.spotOut;
  for (const Spot& s : c.corners)
    for (int r = s.row - 1; r <= s.row + 1; ++r)
      for (int col = s.col - 1; col <= s.col + 1; ++col) frame[r * kFrameCols + col] = kMarkWord;
  return frame;
}

// Empty when the frames agree, else how many words differ and where the first do.
inline std::string frameDifferences(const std::vector<uint16_t>& actual,
                                    const std::vector<uint16_t>& expected) {
  if (actual.size() != expected.size()) return "frames of different sizes";
  std::ostringstream out;
  size_t differing = 0;
  for (size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] == expected[i]) continue;
    if (++differing <= 5)
      out << " (" << i / kFrameCols << "," << i % kFrameCols << "): 0x" << std::hex << actual[i]
          << " not 0x" << expected[i] << std::dec;
  }
  if (differing == 0) return "";
  return std::to_string(differing) + " words differ;" + out.str();
}

}  // namespace fctest
