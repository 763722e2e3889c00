#include "monitor.h"

#include <cstdio>
#include <mutex>

#include "../devices/clock_generator.h"
#include "../devices/timing_controller.h"
#include "../devices/vdma.h"
#include "frame_pixels.h"
#include "hdmi_source.h"
#include "media_files.h"
#include "regmap/clk_gen.h"
#include "regmap/vdma.h"
#include "regmap/vtc.h"

namespace emu {

struct Monitor::Signal {
  const char* missing = nullptr;  // why there is no picture
  double refresh_hz = 0.0;
  Vdma::Scan scan;
};

Monitor::Monitor(Board& board)
    : board_(board),
      clock_(board.memory().device_at<ClockGenerator>(regmap::clk_gen::kPhysical)),
      timing_(board.memory().device_at<TimingController>(regmap::vtc::kOutputPhysical)),
      vdma_(board.memory().device_at<Vdma>(regmap::vdma::kPhysical)) {}

Monitor::Signal Monitor::signal() const {
  Signal s;
  if (clock_ == nullptr || timing_ == nullptr || vdma_ == nullptr) {
    s.missing = "the board has no video output";
    return s;
  }
  const double pixel_mhz = clock_->pixel_mhz();
  if (pixel_mhz <= 0.0) {
    s.missing = "no pixel clock";
    return s;
  }
  const TimingController::Output out = timing_->output();
  if (!out.running) {
    s.missing = "the timing generator is stopped";
    return s;
  }
  if (out.width != kVideoWidth || out.height != kVideoHeight) {
    s.missing = "the timing generator's active video is not 1280x720";
    return s;
  }
  s.refresh_hz = out.h_total > 0 && out.v_total > 0
                     ? pixel_mhz * 1e6 / (static_cast<double>(out.h_total) * out.v_total)
                     : 0.0;
  s.scan = vdma_->scan(Vdma::Channel::Read);
  if (!s.scan.active) {
    s.missing = "the video DMA read channel is not scanning out";
    return s;
  }
  if (s.scan.lines != out.height || s.scan.line_bytes != out.width * sizeof(uint16_t) ||
      s.scan.stride < s.scan.line_bytes) {
    s.missing = "the video DMA frame does not match the active video";
    return s;
  }
  const uint64_t span = uint64_t{s.scan.stride} * (s.scan.lines - 1) + s.scan.line_bytes;
  if (!board_.memory().in_ddr(s.scan.address, span)) {
    s.missing = "the video DMA frame lies outside memory";
    return s;
  }
  return s;
}

cv::Mat Monitor::snapshot() const {
  const Signal s = signal();
  if (s.missing != nullptr) return {};
  // The HDMI source may be writing the same frame store.
  HdmiSource* source = board_.component<HdmiSource>();
  std::unique_lock<std::mutex> lock;
  if (source != nullptr) lock = std::unique_lock<std::mutex>(source->frame_mutex());
  return unpack_frame(board_.memory().ddr(s.scan.address), kVideoHeight, kVideoWidth,
                      s.scan.stride);
}

bool Monitor::write_png(const std::string& path) const {
  if (!media_files().installed()) return false;
  const cv::Mat picture = snapshot();
  return !picture.empty() && media_files().write_png(path, picture);
}

std::string Monitor::status() const {
  const Signal s = signal();
  if (s.missing != nullptr) return std::string("no signal: ") + s.missing;
  char text[80];
  std::snprintf(text, sizeof text, "1280x720 at %.2f Hz, frame store %u", s.refresh_hz,
                s.scan.frame);
  return text;
}

}  // namespace emu
