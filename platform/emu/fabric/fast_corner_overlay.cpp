// One pass over a band of output rows with rings of lines, as the fabric streams it.
// Reading input row t computes its luma and writes its output row (the round trip);
// then row t - 3 gets its scores, and row t - 4 its corners, each of which paints
// the marker over the 3 x 3 square around it in output rows already written.
#include "fast_corner_overlay.h"

#include <algorithm>
#include <vector>

#include "circle.h"
#include "colour_row.h"
#include "fast_row.h"
#include "non_max.h"

namespace fabric {

namespace {

constexpr int kLumaRing = 8;  // the 7 lines around a centre row and one more
constexpr int kScoreRing = 3;

// A band's rings of lines. Each thread keeps its own from frame to frame, so a frame
// allocates nothing.
struct Rings {
  void reset(int cols) {
    luma.assign(static_cast<size_t>(kLumaRing) * cols, 0);
    scores.assign(static_cast<size_t>(kScoreRing) * cols, 0);
    candidates.assign(static_cast<size_t>(kScoreRing) * cols, 0);
    survivors.assign(static_cast<size_t>(cols), 0);
    scratch.assign(static_cast<size_t>(cols), 0);
  }
  std::vector<uint8_t> luma;         // kLumaRing lines
  std::vector<uint8_t> scores;       // kScoreRing lines, 0 where no corner
  std::vector<uint16_t> candidates;  // kScoreRing lists of corner columns
  std::vector<uint16_t> survivors;   // the corners of one row that suppression keeps
  std::vector<uint16_t> scratch;     // output of rows outside the band, dropped
};

// Output rows [r0, r1) of a frame. Corners of rows r0 - 1 .. r1 paint into the band;
// they need scores of rows r0 - 2 .. r1 + 1, and those luma of rows r0 - 5 .. r1 + 4.
class Band {
 public:
  Band(const uint16_t* in, uint16_t* out, int rows, int cols, int r0, int r1, Rings& rings)
      : in_(in),
        out_(out),
        rows_(rows),
        cols_(cols),
        r0_(r0),
        r1_(r1),
        luma_(rings.luma),
        scores_(rings.scores),
        candidates_(rings.candidates),
        survivors_(rings.survivors),
        scratch_(rings.scratch) {
    rings.reset(cols);
  }

  // Returns the number of corners in the band's rows.
  int run() {
    int nextLuma = std::max(0, r0_ - 2 * kRadius + 1);
    const int lastLuma = std::min(rows_ - 1, r1_ + kRadius + 1);
    for (int s = r0_ - 2; s <= r1_ + 1; ++s) {
      for (; nextLuma <= std::min(lastLuma, s + kRadius); ++nextLuma) colour(nextLuma);
      scores(s);
      if (s - 1 >= r0_ - 1) corners(s - 1);
    }
    return marked_;
  }

 private:
  static int slot(int s) { return (s + kScoreRing) % kScoreRing; }  // rows from -2 on
  uint8_t* lumaRow(int t) { return &luma_[static_cast<size_t>(t % kLumaRing) * cols_]; }
  uint8_t* scoreRow(int s) { return &scores_[static_cast<size_t>(slot(s)) * cols_]; }
  uint16_t* candidateRow(int s) { return &candidates_[static_cast<size_t>(slot(s)) * cols_]; }
  uint16_t* outRow(int r) { return out_ + static_cast<size_t>(r) * cols_; }
  bool inBand(int r) const { return r >= r0_ && r < r1_; }
  bool centreRow(int s) const { return s >= kRadius && s < rows_ - kRadius; }

  void colour(int t) {
    colour_row(in_ + static_cast<size_t>(t) * cols_, lumaRow(t),
               inBand(t) ? outRow(t) : scratch_.data(), cols_);
  }

  // The kernels leave a score row non-zero at its corners only, so clearing those
  // of the row that had the slot before clears the row.
  void scores(int s) {
    uint8_t* row = scoreRow(s);
    const uint16_t* previous = candidateRow(s);
    for (int i = 0; i < candidateCount_[slot(s)]; ++i) row[previous[i]] = 0;
    candidateCount_[slot(s)] = 0;
    if (!centreRow(s) || cols_ <= 2 * kRadius) return;
    const uint8_t* lines[2 * kRadius + 1];
    for (int k = 0; k <= 2 * kRadius; ++k) lines[k] = lumaRow(s - kRadius + k);
    candidateCount_[slot(s)] =
        fast_row(lines, kRadius, cols_ - kRadius, kThreshold, row, candidateRow(s));
  }

  // Candidates of row q whose score is strictly greater than all 8 neighbours'.
  void corners(int q) {
    if (!centreRow(q)) return;
    uint16_t* list = survivors_.data();
    const int kept = suppress_row(scoreRow(q - 1), scoreRow(q), scoreRow(q + 1), candidateRow(q),
                                  candidateCount_[slot(q)], list);
    for (int i = 0; i < kept; ++i) mark(q, list[i]);
  }

  void mark(int q, int c) {
    if (inBand(q)) ++marked_;
    for (int r = q - 1; r <= q + 1; ++r) {
      if (!inBand(r)) continue;
      uint16_t* row = outRow(r);
      row[c - 1] = row[c] = row[c + 1] = kMarkWord;
    }
  }

  const uint16_t* in_;
  uint16_t* out_;
  int rows_, cols_, r0_, r1_;
  std::vector<uint8_t>& luma_;
  std::vector<uint8_t>& scores_;
  std::vector<uint16_t>& candidates_;
  std::vector<uint16_t>& survivors_;
  std::vector<uint16_t>& scratch_;
  int candidateCount_[kScoreRing] = {};
  int marked_ = 0;
};

}  // namespace

int fast_corner_overlay_rows(const uint16_t* in, uint16_t* out, int rows, int cols, int r0,
                             int r1) {
  if (cols > kMaxCols) return -1;
  r0 = std::max(r0, 0);
  r1 = std::min(r1, rows);
  if (r0 >= r1 || cols <= 0) return 0;
  thread_local Rings rings;
  Band band(in, out, rows, cols, r0, r1, rings);
  return band.run();
}

int fast_corner_overlay(const uint16_t* in, uint16_t* out, int rows, int cols) {
  return fast_corner_overlay_rows(in, out, rows, cols, 0, rows);
}

}  // namespace fabric
