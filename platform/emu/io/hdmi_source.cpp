/*
 * Feeds the board's HDMI input: on each tick of its own thread, or on a direct send_frame() call,
 * it prepares the connected source's next frame in a packed buffer and copies it line by line to
 * where the video DMA write channel points. One mutex guards the source state and those writes,
 * and frames_sent_ paces both the pattern's animation and a video.
 */
#include "hdmi_source.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "../devices/gpio.h"
#include "../devices/vdma.h"
#include "frame_pixels.h"
#include "regmap/gpio.h"
#include "regmap/vdma.h"

namespace emu {

namespace {

// 1280 x 720 = 921,600 pixels; a line is 1280 * 2 = 2560 bytes.
constexpr size_t kFramePixels = static_cast<size_t>(kVideoWidth) * kVideoHeight;
constexpr uint32_t kLines = kVideoHeight;
constexpr uint32_t kLineBytes = kVideoWidth * sizeof(uint16_t);

}  // namespace

HdmiSource::HdmiSource(Board& board, const InputConfig& input)
    : board_(board),
      gpio_(board.memory().device_at<Gpio>(regmap::gpio::kPhysical)),
      vdma_(board.memory().device_at<Vdma>(regmap::vdma::kPhysical)),
      packed_(kFramePixels) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first source is opened before the thread starts, so the first tick already sees it.
    open_locked(input);
  }
  // Integer division gives a period of 16,666,666 ns.
  thread_ = PeriodicThread(std::chrono::nanoseconds(1'000'000'000 / kFramesPerSecond),
                           [this] { send_frame(); });
}

HdmiSource::~HdmiSource() {
  thread_.stop();
}

void HdmiSource::stop_pacing() {
  thread_.stop();
}

bool HdmiSource::open_locked(const InputConfig& input) {
  // All state of the previous source is dropped first, so a failed connect leaves nothing
  // connected.
  input_ = input;
  connected_ = false;
  still_ = false;
  video_.reset();
  if (input.kind == InputConfig::Kind::Picture || input.kind == InputConfig::Kind::Video) {
    std::error_code error;
    const char* problem = !std::filesystem::is_regular_file(input.path, error) ? "no such file"
                          : !media_files().installed() ? "this program has no media library"
                                                       : nullptr;
    if (problem != nullptr) {
      std::fprintf(stderr, "emu: HDMI source: cannot read '%s': %s\n", input.path.c_str(), problem);
      if (gpio_ != nullptr) gpio_->set_source_connected(false);
      return false;
    }
  }
  switch (input.kind) {
    case InputConfig::Kind::None:
      break;
    case InputConfig::Kind::Pattern:
      connected_ = true;
      break;
    case InputConfig::Kind::Picture: {
      const cv::Mat picture = media_files().read_picture(input.path);
      if (picture.empty()) {
        std::fprintf(stderr, "emu: HDMI source: cannot read the picture '%s'\n",
                     input.path.c_str());
        break;
      }
      pack_frame(to_input_format(picture), packed_.data());
      still_ = connected_ = true;
      break;
    }
    case InputConfig::Kind::Video:
      video_ = media_files().open_video(input.path);
      if (!video_) {
        std::fprintf(stderr, "emu: HDMI source: cannot open the video '%s'\n", input.path.c_str());
        break;
      }
      video_fps_ = video_->fps();
      // A rate that is missing, NaN, zero or above 60 is taken as 60, so at most one video frame
      // is read per frame sent.
      if (!(video_fps_ > 0.0 && video_fps_ <= kFramesPerSecond)) video_fps_ = kFramesPerSecond;
      video_frames_read_ = 0;
      // The video's clock starts at the current frame count, not at zero.
      video_start_ = frames_sent_;
      connected_ = true;
      break;
  }
  if (gpio_ != nullptr) gpio_->set_source_connected(connected_);
  // Unplugging with Kind::None counts as success.
  return connected_ || input.kind == InputConfig::Kind::None;
}

bool HdmiSource::connect(const InputConfig& input) {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_locked(input);
}

bool HdmiSource::connected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connected_;
}

void HdmiSource::next_frame_locked() {
  // A still picture was packed once when connected; packed_ is sent as it is.
  if (still_) return;
  if (input_.kind == InputConfig::Kind::Pattern) {
    if (!pattern_) pattern_ = std::make_unique<TestPattern>();
    pattern_->render(frames_sent_, canvas_);
    pack_frame(canvas_, packed_.data());
    return;
  }
  // A video plays at its own rate: a new picture only when its time has come.
  const double played = static_cast<double>(frames_sent_ - video_start_);
  // The number of video frames that should have been read by now. At 24 fps, after 5 frames sent:
  // 5 * 24 / 60 = 2, so due is 3.
  const auto due = static_cast<uint64_t>(played * video_fps_ / kFramesPerSecond) + 1;
  bool fresh = false;
  while (video_frames_read_ < due) {
    // At the end the video restarts; if even its first frame cannot be read, packed_ keeps the
    // previous frame.
    if (!video_->read(canvas_)) {
      video_->rewind();  // loop
      if (!video_->read(canvas_)) return;
    }
    ++video_frames_read_;
    fresh = true;
  }
  if (fresh) pack_frame(to_input_format(canvas_), packed_.data());
}

bool HdmiSource::send_frame() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Nothing is written and the count does not move while any of these is missing.
  if (!connected_ || gpio_ == nullptr || vdma_ == nullptr || !gpio_->input_ready()) return false;
  const Vdma::Scan scan = vdma_->scan(Vdma::Channel::Write);
  if (!scan.active) return false;
  // Bytes from the first line's start to the last line's end, e.g. 2560 * 719 + 2560 = 1,843,200
  // for a dense frame.
  const uint64_t span = uint64_t{scan.stride} * (scan.lines - 1) + scan.line_bytes;
  if (!board_.memory().in_ddr(scan.address, span)) return false;

  // The input's frames are 1280 x 720; a channel set up for another size takes none.
  if (scan.lines != kLines || scan.line_bytes != kLineBytes || scan.stride < kLineBytes) {
    // The mismatch is reported only once per source object, however often it repeats.
    if (!said_frame_size_) {
      said_frame_size_ = true;
      std::fprintf(stderr,
                   "emu: HDMI source: the video DMA write channel takes %u lines of %u bytes at a "
                   "stride of %u, not %u lines of %u; no frame is written\n",
                   scan.lines, scan.line_bytes, scan.stride, kLines, kLineBytes);
    }
    return false;
  }

  // Only after all checks, so the pattern and the video advance only with frames actually written.
  next_frame_locked();
  for (uint32_t line = 0; line < kLines; ++line)
    std::memcpy(board_.memory().ddr(scan.address + line * scan.stride),
                packed_.data() + size_t{line} * kVideoWidth, kLineBytes);
  ++frames_sent_;
  sent_.notify_all();
  return true;
}

uint64_t HdmiSource::frames_sent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_sent_;
}

bool HdmiSource::wait_for_frames(uint64_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return sent_.wait_for(lock, timeout, [&] { return frames_sent_ >= count; });
}

cv::Mat HdmiSource::last_frame() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (frames_sent_ == 0) return {};
  return unpack_frame(reinterpret_cast<const uint8_t*>(packed_.data()), kVideoHeight, kVideoWidth,
                      kLineBytes);
}

}  // namespace emu
