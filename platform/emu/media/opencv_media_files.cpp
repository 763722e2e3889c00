// Picture and video files through OpenCV's image codecs and video input; installed in
// the emulated board's media functions when the program starts. A build without the
// video input (FASTCORNER_VIDEO_FILES unset) opens no video file.
#include <exception>

#include <opencv2/imgcodecs.hpp>
#if FASTCORNER_VIDEO_FILES
#include <opencv2/videoio.hpp>
#endif

#include "../io/media_files.h"

namespace emu {

namespace {

cv::Mat read_picture(const std::string& path) {
  if (!cv::haveImageReader(path)) return {};
  return cv::imread(path, cv::IMREAD_COLOR);
}

#if FASTCORNER_VIDEO_FILES
class OpenCvVideo final : public VideoReader {
 public:
  explicit OpenCvVideo(cv::VideoCapture capture) : capture_(std::move(capture)) {}
  bool read(cv::Mat& frame) override { return capture_.read(frame) && !frame.empty(); }
  void rewind() override { capture_.set(cv::CAP_PROP_POS_FRAMES, 0); }
  double fps() const override { return capture_.get(cv::CAP_PROP_FPS); }

 private:
  mutable cv::VideoCapture capture_;
};

// Through FFmpeg only: the other back ends probe files with threads of their own and are
// no better at reading them.
std::unique_ptr<VideoReader> open_video(const std::string& path) {
  cv::VideoCapture capture;
  if (!capture.open(path, cv::CAP_FFMPEG)) return nullptr;
  return std::make_unique<OpenCvVideo>(std::move(capture));
}
#else
std::unique_ptr<VideoReader> open_video(const std::string&) {
  return nullptr;
}
#endif

bool write_png(const std::string& path, const cv::Mat& picture) {
  try {
    return cv::imwrite(path, picture);
  } catch (const std::exception&) {
    return false;  // no encoder for the name, or the file cannot be written
  }
}

// Installed early, before the program's own static initialisers, so that a launcher
// that builds its board from the command line can already read pictures and videos.
__attribute__((constructor(101))) void install_media_files() {
  media_files() = MediaFiles{read_picture, open_video, write_png};
}

}  // namespace

}  // namespace emu

#if defined(__SANITIZE_THREAD__)
// OpenCV's image codecs load GDAL, whose create-or-acquire helper takes its global mutex
// and a named one in either order while drivers register; ThreadSanitizer reports that
// as a lock-order inversion inside GDAL.
extern "C" const char* __tsan_default_suppressions() {
  return "deadlock:libgdal.so\n";
}
#endif
