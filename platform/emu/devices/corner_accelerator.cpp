/*
 * Runs the fabric overlay on one frame, fitting byte pointers to the 16-bit buffers it takes. The
 * overlay is made on first run, and input or output goes through a staging vector when misaligned
 * or when the two buffers overlap in part.
 */
#include "corner_accelerator.h"

#include <cstring>
#include <functional>

#include "../fabric/parallel_overlay.h"

namespace emu {

namespace {

bool aligned(const void* p) {
  return reinterpret_cast<uintptr_t>(p) % alignof(uint16_t) == 0;
}

}  // namespace

CornerAccelerator::CornerAccelerator() = default;
CornerAccelerator::~CornerAccelerator() = default;

void CornerAccelerator::run(const uint8_t* in, uint8_t* out) {
  if (!overlay_) overlay_ = std::make_unique<fabric::ParallelOverlay>();
  const std::less<const uint8_t*> before;
  const bool same = in == out;
  // std::less orders pointers into different buffers where < need not; the ranges overlap when
  // each starts before the other ends, and the identical buffer is left to go straight through.
  const bool overlap = !same && before(in, out + kFrameBytes) && before(out, in + kFrameBytes);
  const auto* source = static_cast<const uint16_t*>(static_cast<const void*>(in));
  if (overlap || !aligned(in)) {
    staging_in_.resize(kFrameBytes / 2);
    std::memcpy(staging_in_.data(), in, kFrameBytes);
    source = staging_in_.data();
  }
  if (aligned(out)) {
    overlay_->run(source, static_cast<uint16_t*>(static_cast<void*>(out)), kRows, kCols);
    return;
  }
  staging_out_.resize(kFrameBytes / 2);
  overlay_->run(source, staging_out_.data(), kRows, kCols);
  std::memcpy(out, staging_out_.data(), kFrameBytes);
}

}  // namespace emu
