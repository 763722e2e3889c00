#include "fast_luma.h"

#include <cstddef>

#include "circle.h"
#include "fast_corner_overlay.h"
#include "fast_row.h"
#include "non_max.h"

namespace fabric {

namespace {

constexpr int kScoreRing = 3;

// Scores and candidate lists of three rows, kept by each thread from call to call.
struct ScoreRing {
  std::vector<uint8_t> scores;
  std::vector<uint16_t> columns;
  std::vector<uint16_t> survivors;  // the corners of one row that suppression keeps
  int count[kScoreRing] = {};

  void reset(int cols) {
    scores.assign(static_cast<size_t>(kScoreRing) * cols, 0);
    columns.assign(static_cast<size_t>(kScoreRing) * cols, 0);
    survivors.assign(static_cast<size_t>(cols), 0);
    for (int& c : count) c = 0;
  }
};

}  // namespace

int fast_luma_corners(const uint8_t* luma, int rows, int cols, std::vector<Corner>& corners) {
  corners.clear();
  if (cols > kMaxCols) return -1;
  if (rows <= 2 * kRadius || cols <= 2 * kRadius) return 0;
  thread_local ScoreRing ring;
  ring.reset(cols);
  const auto slot = [](int s) { return s % kScoreRing; };
  const auto scoreRow = [&](int s) { return &ring.scores[static_cast<size_t>(slot(s)) * cols]; };
  const auto columnRow = [&](int s) { return &ring.columns[static_cast<size_t>(slot(s)) * cols]; };
  // The kernels leave a score row non-zero at its corners only: clearing those of
  // the row that had the slot before clears the row. Rows kRadius - 1 and
  // rows - kRadius have no corner: their scores are 0 (the first from the reset).
  const auto clear = [&](int s) {
    uint8_t* row = scoreRow(s);
    const uint16_t* previous = columnRow(s);
    for (int i = 0; i < ring.count[slot(s)]; ++i) row[previous[i]] = 0;
    ring.count[slot(s)] = 0;
    return row;
  };
  for (int s = kRadius; s <= rows - kRadius; ++s) {
    if (s < rows - kRadius) {
      uint8_t* row = clear(s);
      const uint8_t* lines[2 * kRadius + 1];
      for (int k = 0; k <= 2 * kRadius; ++k)
        lines[k] = luma + static_cast<size_t>(s - kRadius + k) * cols;
      ring.count[slot(s)] = fast_row(lines, kRadius, cols - kRadius, kThreshold, row, columnRow(s));
    } else {
      clear(s);
    }
    const int q = s - 1;
    if (q < kRadius) continue;
    uint16_t* list = ring.survivors.data();
    const int kept = suppress_row(scoreRow(q - 1), scoreRow(q), scoreRow(q + 1), columnRow(q),
                                  ring.count[slot(q)], list);
    for (int i = 0; i < kept; ++i) corners.push_back({static_cast<uint16_t>(q), list[i]});
  }
  return static_cast<int>(corners.size());
}

}  // namespace fabric
