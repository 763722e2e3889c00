// The corner overlay on two cores: the calling thread and a worker thread that the
// object owns compute bands of the frame side by side.
#pragma once

#include <cstdint>
#include <memory>

#include "fast_corner_overlay.h"

namespace fabric {

class ParallelOverlay {
 public:
  ParallelOverlay();   // starts the worker
  ~ParallelOverlay();  // stops and joins it
  ParallelOverlay(ParallelOverlay&&) noexcept;
  ParallelOverlay& operator=(ParallelOverlay&&) noexcept;
  ParallelOverlay(const ParallelOverlay&) = delete;
  ParallelOverlay& operator=(const ParallelOverlay&) = delete;

  // Same result as fast_corner_overlay(). A frame whose input and output overlap, a
  // small frame, or a moved-from object computes on the calling thread alone.
  int run(const uint16_t* in, uint16_t* out, int rows = kFrameRows, int cols = kFrameCols);

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace fabric
