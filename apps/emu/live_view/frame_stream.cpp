#include "frame_stream.h"

#include <time.h>

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "emu/io/frame_pixels.h"
#include "jpeg_frame.h"

namespace live_view {

namespace {

// How often a resting encoder looks at the process's processor time, and the longest
// it rests (the slowest the stream goes while somebody watches).
constexpr auto kPoll = std::chrono::milliseconds(5);
constexpr std::chrono::nanoseconds kLongestRest = std::chrono::milliseconds(200);

std::chrono::nanoseconds cpu_time(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Processor time rather than wall time: on a machine shared with other work, what the
// board loses to the encoder is what the encoder takes from the process's time.
std::chrono::nanoseconds thread_cpu_time() {
  return cpu_time(CLOCK_THREAD_CPUTIME_ID);
}
std::chrono::nanoseconds process_cpu_time() {
  return cpu_time(CLOCK_PROCESS_CPUTIME_ID);
}

}  // namespace

FrameStream::FrameStream(std::function<cv::Mat()> grab, std::chrono::nanoseconds period, int width,
                         double busy_share)
    : grab_(std::move(grab)),
      period_(period),
      width_(width),
      busy_share_(busy_share),
      blank_(std::make_shared<EncodedFrame>(EncodedFrame{
          0, encode_jpeg(cv::Mat(
                 width > 0 ? emu::kVideoHeight * width / emu::kVideoWidth : emu::kVideoHeight,
                 width > 0 ? width : emu::kVideoWidth, CV_8UC3, cv::Scalar(0, 0, 0)))})),
      thread_([this] { run(); }) {}

FrameStream::~FrameStream() {
  stop();
}

void FrameStream::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool FrameStream::stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_;
}

std::shared_ptr<const EncodedFrame> FrameStream::latest() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Nobody streams, so nothing keeps the latest picture fresh: make one now.
  if ((latest_ == nullptr || viewers_ == 0) && !stop_) {
    changed_.wait(lock, [this] { return !encoding_; });  // one encoder at a time
    if (latest_ == nullptr || viewers_ == 0) encode_locked(lock);
  }
  return latest_;
}

void FrameStream::run() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || viewers_ > 0; });
    if (stop_) return;
    const auto began = Clock::now();
    const auto process_began = process_cpu_time();
    const auto thread_began = thread_cpu_time();
    if (!encoding_) encode_locked(lock);
    // Rest for the period, and until the process has spent enough processor time for
    // this encoding to be its share of it; at most for the longest rest.
    const auto budget = std::chrono::duration_cast<std::chrono::nanoseconds>(
        (thread_cpu_time() - thread_began) / busy_share_);
    const auto earliest = began + period_;
    const auto latest = began + std::max(period_, kLongestRest);
    while (!changed_.wait_until(lock, std::min(latest, std::max(earliest, Clock::now() + kPoll)),
                                [this] { return stop_; })) {
      const auto now = Clock::now();
      if (now >= latest || (now >= earliest && process_cpu_time() - process_began >= budget)) break;
    }
    if (stop_) return;
  }
}

std::shared_ptr<const EncodedFrame> FrameStream::encode_locked(std::unique_lock<std::mutex>& lock) {
  encoding_ = true;
  lock.unlock();
  cv::Mat picture = grab_();
  std::vector<uint8_t> jpeg;
  if (!picture.empty()) {
    if (width_ > 0 && picture.cols != width_) {
      cv::Mat scaled;
      cv::resize(picture, scaled, cv::Size(width_, picture.rows * width_ / picture.cols), 0, 0,
                 cv::INTER_AREA);
      picture = scaled;
    }
    jpeg = encode_jpeg(picture);
  }
  lock.lock();
  encoding_ = false;
  if (!jpeg.empty()) {
    auto frame = std::make_shared<EncodedFrame>();
    frame->number = next_number_++;
    frame->jpeg = std::move(jpeg);
    latest_ = std::move(frame);
  }
  changed_.notify_all();
  return latest_;
}

FrameStream::Viewer::Viewer(FrameStream& stream) : stream_(stream) {
  {
    std::lock_guard<std::mutex> lock(stream_.mutex_);
    ++stream_.viewers_;
  }
  stream_.changed_.notify_all();
}

FrameStream::Viewer::~Viewer() {
  std::lock_guard<std::mutex> lock(stream_.mutex_);
  --stream_.viewers_;
}

std::shared_ptr<const EncodedFrame> FrameStream::Viewer::next(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(stream_.mutex_);
  const auto fresh = [this] {
    return stream_.latest_ != nullptr && stream_.latest_->number > last_;
  };
  stream_.changed_.wait_for(lock, timeout, [&] { return fresh() || stream_.stop_; });
  if (!fresh()) return nullptr;
  last_ = stream_.latest_->number;
  return stream_.latest_;
}

}  // namespace live_view
