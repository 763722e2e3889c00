/*
 * Runs the accelerated stub once per frame() call from frame 0 to frame 1 of a fresh emulated
 * board with nothing on its HDMI input. The constructor builds the board, opens the runtime, maps
 * both frames and copies the input into frame 0; the destructor reverses this.
 */
#include "mode2_frame.h"

#include <algorithm>

#include "cvHwFastCorner_stub.h"
#include "emu/board.h"
#include "emu/kernel/fbpool.h"
#include "portinfo.h"
#include "sds_lib.h"

EmulatedMode2::EmulatedMode2(const std::vector<uint16_t>& frame) {
  emu::BoardConfig config;
  config.input = {emu::InputConfig::Kind::None, {}};
  board_ = std::make_unique<emu::Board>(config);
  init_first_partition();
  in_ = static_cast<unsigned short*>(
      sds_mmap(emu::Fbpool::frame_physical(0), P0_CVHWFASTCORNER_FRAME_BYTES, nullptr));
  out_ = static_cast<unsigned short*>(
      sds_mmap(emu::Fbpool::frame_physical(1), P0_CVHWFASTCORNER_FRAME_BYTES, nullptr));
  std::copy(frame.begin(), frame.end(), in_);
}

// The frames are unmapped and the runtime closed while board_ still exists, since members are
// destroyed only after this body.
EmulatedMode2::~EmulatedMode2() {
  sds_munmap(in_);
  sds_munmap(out_);
  close_last_partition();
}

uint32_t EmulatedMode2::frame() {
  _p0_cvHwFastCorner_0(in_, out_);
  return _p0_cvHwFastCorner_0_num_video_out;
}
