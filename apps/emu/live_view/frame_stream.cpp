#include "frame_stream.h"

#include <time.h>

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "jpeg_frame.h"

namespace live_view {

namespace {

// The processor time the calling thread has used: a busy machine that delays the
// encoder does not make it rest longer.
std::chrono::nanoseconds thread_cpu_time() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

FrameStream::FrameStream(std::function<cv::Mat()> grab, std::chrono::nanoseconds period, int width,
                         double busy_share)
    : grab_(std::move(grab)),
      period_(period),
      width_(width),
      busy_share_(busy_share),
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
  if (latest_ == nullptr && !stop_) {
    changed_.wait(lock, [this] { return !encoding_; });  // one encoder at a time
    if (latest_ == nullptr) encode_locked(lock);
  }
  return latest_;
}

void FrameStream::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || viewers_ > 0; });
    if (stop_) return;
    if (changed_.wait_until(lock, next, [this] { return stop_; })) return;
    const auto began = std::chrono::steady_clock::now();
    const auto cpu_began = thread_cpu_time();
    if (!encoding_) encode_locked(lock);
    const auto busy = thread_cpu_time() - cpu_began;
    const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(busy / busy_share_);
    next = began + std::max(period_, rest);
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
