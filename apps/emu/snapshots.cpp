/*
 * Keeps PNG files current from a periodic thread and a VDMA stop hook. The hook copies the read
 * channel's active scan under the mutex and marks the display stopped. Each one-second tick writes
 * the monitor's picture until then and afterwards only the copied frame, once, while the HDMI
 * source's frame is written throughout. The destructor stops the thread, removes the hook, then
 * writes a frame still pending.
 */
#include "snapshots.h"

#include <cstdio>
#include <cstring>

#include "emu/devices/vdma.h"
#include "emu/io/frame_pixels.h"
#include "emu/io/hdmi_source.h"
#include "emu/io/media_files.h"
#include "emu/io/monitor.h"

namespace {

constexpr uint32_t kVdmaBase = 0x43000000;

}  // namespace

Snapshots::Snapshots(emu::Board& board, std::string folder)
    : board_(board), folder_(std::move(folder)) {
  if (auto* vdma = board_.memory().device_at<emu::Vdma>(kVdmaBase)) {
    vdma->set_stop_observer([this](emu::Vdma::Channel channel, const emu::Vdma::Scan& scan) {
      if (channel != emu::Vdma::Channel::Read || !scan.active) return;
      // Runs while the product stops the display: copy the frame, encode it later.
      std::lock_guard<std::mutex> lock(mutex_);
      final_rows_ = static_cast<int>(scan.lines);
      // Two bytes a pixel; rows are copied tightly without the stride padding, so the later unpack
      // uses cols * 2 as its stride.
      final_cols_ = static_cast<int>(scan.line_bytes / 2);
      final_frame_.resize(size_t{scan.lines} * scan.line_bytes);
      for (uint32_t row = 0; row < scan.lines; ++row)
        std::memcpy(final_frame_.data() + size_t{row} * scan.line_bytes,
                    board_.memory().ddr(scan.address + row * scan.stride), scan.line_bytes);
      final_pending_ = true;
      display_stopped_ = true;
    });
  }
  thread_ = emu::PeriodicThread(std::chrono::seconds(1), [this] { tick(); });
}

Snapshots::~Snapshots() {
  // Thread and hook go first, so no tick and no new stop can run after the last write below.
  thread_.stop();
  if (auto* vdma = board_.memory().device_at<emu::Vdma>(kVdmaBase)) vdma->set_stop_observer({});
  write_pending_final();
}

void Snapshots::tick() {
  bool stopped = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped = display_stopped_;
  }
  // Once stopped, display.png is never overwritten from the monitor again; later ticks find
  // nothing pending and leave the last picture.
  if (stopped) {
    write_pending_final();
  } else if (auto* monitor = board_.component<emu::Monitor>()) {
    const cv::Mat shown = monitor->snapshot();
    if (!shown.empty()) write("display.png", shown);
  }
  if (auto* source = board_.component<emu::HdmiSource>()) {
    const cv::Mat sent = source->last_frame();
    if (!sent.empty()) write("input.png", sent);
  }
}

void Snapshots::write_pending_final() {
  std::vector<uint8_t> frame;
  int rows = 0;
  int cols = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!final_pending_) return;
    final_pending_ = false;
    // The swap takes the buffer out, so encoding runs without holding the lock the observer needs.
    frame.swap(final_frame_);
    rows = final_rows_;
    cols = final_cols_;
  }
  write("display.png", emu::unpack_frame(frame.data(), rows, cols, size_t(cols) * 2));
}

void Snapshots::write(const std::string& name, const cv::Mat& picture) const {
  auto write_png = emu::media_files().write_png;
  if (write_png == nullptr) return;
  const std::string path = folder_ + "/" + name;
  const std::string partial = folder_ + "/." + name;  // same extension: the encoder follows it
  // The temporary sits in the same folder, so rename replaces the old file in one step; a failed
  // encode leaves the old file as it was.
  if (write_png(partial, picture)) std::rename(partial.c_str(), path.c_str());
}
