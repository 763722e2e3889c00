// The accelerator's computation: the corner-overlay frame, word for word, from one
// input frame of Pixel16 words. Every pixel passes through the colour round trip;
// FAST corners (threshold 20) on the luma whose score is strictly greater than
// their 8 neighbours' get a 3 x 3 square of the marker word centred on them.
#pragma once

#include <cstdint>
#include <memory>

namespace fabric {

constexpr int kFrameRows = 720;
constexpr int kFrameCols = 1280;
constexpr uint16_t kMarkWord = 0x003F;  // the marker colour, packed

// Computes the output frame of `in` (rows x cols words, rows following each other
// without a gap) into `out` on the calling thread, and returns the number of corners
// marked. `out` may be `in` itself: as in the fabric's stream, an output row is
// written only after the input row it replaces was read.
int fast_corner_overlay(const uint16_t* in, uint16_t* out, int rows = kFrameRows,
                        int cols = kFrameCols);

// The same computation on two cores: the calling thread does the upper half of the
// frame while a worker thread that this object owns does the lower half. A frame
// whose input and output overlap is computed on the calling thread alone.
class ParallelOverlay {
 public:
  ParallelOverlay();
  ~ParallelOverlay();
  ParallelOverlay(ParallelOverlay&&) noexcept;
  ParallelOverlay& operator=(ParallelOverlay&&) noexcept;
  ParallelOverlay(const ParallelOverlay&) = delete;
  ParallelOverlay& operator=(const ParallelOverlay&) = delete;

  int run(const uint16_t* in, uint16_t* out, int rows = kFrameRows, int cols = kFrameCols);

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace fabric
