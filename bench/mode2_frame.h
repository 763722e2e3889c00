// The accelerated frame of the demonstrator on the emulated board: the stub
// _p0_cvHwFastCorner_0 from frame 0 to frame 1, as mode 2 runs it, with the runtime
// opened as the start hook opens it and the frames mapped as the program maps them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace emu {
class Board;
}

class EmulatedMode2 {
 public:
  // Puts `frame` into frame 0 of a fresh emulated board.
  explicit EmulatedMode2(const std::vector<uint16_t>& frame);
  ~EmulatedMode2();
  EmulatedMode2(const EmulatedMode2&) = delete;
  EmulatedMode2& operator=(const EmulatedMode2&) = delete;

  // One accelerated frame; the byte count the output engine reported.
  uint32_t frame();
  const uint16_t* output() const { return out_; }

 private:
  std::unique_ptr<emu::Board> board_;
  unsigned short* in_ = nullptr;
  unsigned short* out_ = nullptr;
};
