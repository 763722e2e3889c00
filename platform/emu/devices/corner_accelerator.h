// The accelerator in the programmable logic: the corner overlay of one frame of
// Pixel16 words, computed by the fabric model on two cores.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace fabric {
class ParallelOverlay;
}

namespace emu {

class CornerAccelerator {
 public:
  static constexpr int kRows = 720;
  static constexpr int kCols = 1280;
  static constexpr uint32_t kFrameBytes = kRows * kCols * 2;

  CornerAccelerator();
  ~CornerAccelerator();
  CornerAccelerator(const CornerAccelerator&) = delete;
  CornerAccelerator& operator=(const CornerAccelerator&) = delete;

  // Computes the output frame of the input frame, kFrameBytes each. The two may be
  // the same buffer; a buffer at an odd address, or one that overlaps the other in
  // part, goes through a copy.
  void run(const uint8_t* in, uint8_t* out);

 private:
  std::unique_ptr<fabric::ParallelOverlay> overlay_;  // its worker starts on first use
  std::vector<uint16_t> staging_in_;
  std::vector<uint16_t> staging_out_;
};

}  // namespace emu
