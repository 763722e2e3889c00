// The screen on the board's HDMI output. It shows one mode, 1280 x 720 at 60 Hz: a
// picture when the pixel clock runs near 74.25 MHz, the timing generator produces
// that mode from its own registers (active size, sync positions, totals and
// polarities), and the video DMA read channel scans a frame of that size out of
// memory; the picture is that frame, unpacked from its 16-bit pixels. Anything else
// is "no signal", with the reason in status().
#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "../board.h"

namespace emu {

class ClockGenerator;
class TimingController;
class Vdma;

class Monitor final : public Component {
 public:
  explicit Monitor(Board& board);

  // The picture shown, BGR; empty when there is none.
  cv::Mat snapshot() const;
  // Writes the picture shown as a PNG file; false when there is none or it cannot be
  // written (which takes the media functions of fc_emu_media).
  bool write_png(const std::string& path) const;
  // "1280x720 at 60.03 Hz, frame store 0" or "no signal: <why>".
  std::string status() const;

 private:
  struct Signal;
  Signal signal() const;

  Board& board_;
  ClockGenerator* clock_;
  TimingController* timing_;
  Vdma* vdma_;
};

}  // namespace emu
