// The pictures the page streams. One encoder thread turns the picture a source shows
// into JPEG, at most once a period and only while somebody watches, and keeps the
// latest; every viewer takes the latest when it is ready for one, so a slow viewer
// misses pictures and never holds the encoder. The encoder also rests long enough to
// stay within a share of the process's processor time, so that on a busy machine the
// stream's rate drops before the board's does (down to five pictures a second). When
// the source shows nothing, the last picture stays.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

namespace live_view {

struct EncodedFrame {
  uint64_t number = 0;  // rises by one for each picture encoded
  std::vector<uint8_t> jpeg;
};

class FrameStream {
 public:
  // `grab` returns the picture shown now (BGR), or an empty one; `width` scales it to
  // that many columns (0: as it is); `busy_share` is the most of the process's
  // processor time that grabbing and encoding take (1: no rest beyond the period).
  FrameStream(std::function<cv::Mat()> grab, std::chrono::nanoseconds period, int width = 0,
              double busy_share = 1.0);
  ~FrameStream();  // stops, as stop() does
  FrameStream(const FrameStream&) = delete;
  FrameStream& operator=(const FrameStream&) = delete;

  // A viewer: the encoder runs while at least one is there.
  class Viewer {
   public:
    explicit Viewer(FrameStream& stream);
    ~Viewer();
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // The latest picture newer than the last one this viewer took, waiting up to
    // `timeout`; null on time-out or once the stream stopped and it had the last.
    std::shared_ptr<const EncodedFrame> next(std::chrono::milliseconds timeout);

   private:
    FrameStream& stream_;
    uint64_t last_ = 0;
  };

  // The latest picture, encoding one now if there is none yet or nobody streams (the
  // encoder thread rests then); null when the source never showed one.
  std::shared_ptr<const EncodedFrame> latest();
  // A black picture of the stream's size (number 0), for a stream that has to send
  // something while the source never showed a picture.
  const std::shared_ptr<const EncodedFrame>& blank() const { return blank_; }
  // Encodes no more; viewers get the last picture, then the end. Idempotent.
  void stop();
  bool stopped() const;

 private:
  void run();
  std::shared_ptr<const EncodedFrame> encode_locked(std::unique_lock<std::mutex>& lock);

  const std::function<cv::Mat()> grab_;
  const std::chrono::nanoseconds period_;
  const int width_;
  const double busy_share_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int viewers_ = 0;
  bool stop_ = false;
  bool encoding_ = false;
  std::shared_ptr<const EncodedFrame> latest_;
  std::shared_ptr<const EncodedFrame> blank_;
  uint64_t next_number_ = 1;
  std::thread thread_;  // last: starts once the rest is in place
};

}  // namespace live_view
