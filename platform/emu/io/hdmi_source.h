// The device plugged into the board's HDMI input. While the input is enabled and ready
// and the video DMA write channel runs, it writes 60 frames a second into the frame
// store that channel is on, packed to 16-bit pixels. A channel set up for frames of
// another size gets none (the emulator says so once). It plays the test scene, a still
// picture or a looping video, all at 1280 x 720 (pictures and videos need the media
// functions of fc_emu_media).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <opencv2/core.hpp>

#include "../board.h"
#include "../periodic_thread.h"
#include "input_config.h"
#include "media_files.h"
#include "test_pattern.h"

namespace emu {

class Gpio;
class Vdma;

class HdmiSource final : public Component {
 public:
  static constexpr int kFramesPerSecond = 60;

  // Talks to the board's input GPIO and video DMA models, which must stay in place.
  HdmiSource(Board& board, const InputConfig& input);
  ~HdmiSource() override;
  HdmiSource(const HdmiSource&) = delete;
  HdmiSource& operator=(const HdmiSource&) = delete;

  // Plugs in another source (Kind::None unplugs). False when its file cannot be read;
  // nothing is connected then.
  bool connect(const InputConfig& input);
  bool connected() const;

  // Sends one frame now, as the source's own thread does 60 times a second; false
  // when nothing is connected, the input is not ready or the channel does not run.
  bool send_frame();
  // Stops the source's own thread, for a caller that paces frames with send_frame().
  void stop_pacing();
  uint64_t frames_sent() const;
  // Waits (host time) until at least count frames were sent.
  bool wait_for_frames(uint64_t count, std::chrono::milliseconds timeout) const;
  // The last frame sent, unpacked to BGR; empty before the first.
  cv::Mat last_frame() const;

  // Held while a frame is written into memory; the monitor reads frames under it.
  std::mutex& frame_mutex() const { return mutex_; }

 private:
  bool open_locked(const InputConfig& input);
  // Prepares the frame to send in packed_.
  void next_frame_locked();

  Board& board_;
  Gpio* gpio_;
  Vdma* vdma_;

  mutable std::mutex mutex_;  // guards what follows and the writes into the frame stores
  mutable std::condition_variable sent_;
  InputConfig input_;
  bool connected_ = false;
  bool still_ = false;  // packed_ holds a still picture, packed once
  std::vector<uint16_t> packed_;
  std::unique_ptr<TestPattern> pattern_;  // drawn on first use
  cv::Mat canvas_;
  std::unique_ptr<VideoReader> video_;
  double video_fps_ = 0.0;
  uint64_t video_frames_read_ = 0;
  uint64_t video_start_ = 0;  // frames sent before the video was connected
  uint64_t frames_sent_ = 0;
  bool said_frame_size_ = false;

  PeriodicThread thread_;  // last: stops before the rest goes
};

}  // namespace emu
