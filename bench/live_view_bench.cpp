// fastcorner-live-view-bench [--launcher PATH] [--seconds S] [--rounds N] [--route ROUTE]
//
// What the live view costs the demonstrator. Runs fastcorner-emu with the pattern
// input in mode 2 and the live view on, and counts its accelerated frames (accelerator
// runs, from --frame-counts) in alternating spells without a viewer and with one viewer
// reading the monitor stream; then times the JPEG encoding of the monitor's own frame
// in this process. Prints one value per line:
//   fps mode2_without_viewer X        (mean of the spells)
//   fps mode2_with_viewer Y
//   fps stream_to_viewer Z
//   cpu demonstrator_without_viewer C cores
//   cpu demonstrator_with_viewer D cores
//   ratio mode2_with_viewer_vs_without V   (median of each round's ratio)
//   time jpeg_encode_monitor MS ms
//   bytes jpeg_monitor N (quality Q, PSNR P dB against the lossless frame)
//   time jpeg_encode_input MS ms
//   bytes jpeg_input N
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <CLI/CLI.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "live_view/jpeg_frame.h"
#include "median_time.h"

namespace {

using Clock = std::chrono::steady_clock;

// The demonstrator as a child process: its standard input is ours to write, its
// standard error is read for the live view's address.
class Demonstrator {
 public:
  Demonstrator(const std::string& launcher, const std::string& counts_path) {
    int in[2];
    int err[2];
    if (::pipe(in) != 0 || ::pipe(err) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(err[1], 2);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::close(in[1]);
      ::close(err[0]);
      ::execl(launcher.c_str(), launcher.c_str(), "--http", "127.0.0.1:0", "--frame-counts",
              counts_path.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(err[1]);
    input_ = in[1];
    errors_ = err[0];
  }
  ~Demonstrator() {
    if (pid_ <= 0) return;
    type("4\n");
    ::close(input_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    if (reader_.joinable()) reader_.join();
    ::close(errors_);
  }
  Demonstrator(const Demonstrator&) = delete;
  Demonstrator& operator=(const Demonstrator&) = delete;

  // The port from "live view: http://127.0.0.1:PORT/"; 0 when it never came.
  int port() {
    std::string text;
    char c;
    while (::read(errors_, &c, 1) == 1) {
      if (c != '\n') {
        text += c;
        continue;
      }
      std::smatch match;
      if (std::regex_match(text, match, std::regex(R"(live view: http://127\.0\.0\.1:(\d+)/)"))) {
        // Keep draining its standard error so that it never blocks on it.
        reader_ = std::thread([fd = errors_] {
          char buffer[4096];
          while (::read(fd, buffer, sizeof buffer) > 0) {
          }
        });
        return std::stoi(match[1]);
      }
      text.clear();
    }
    return 0;
  }
  pid_t pid() const { return pid_; }
  void type(const std::string& line) {
    if (::write(input_, line.data(), line.size()) < 0) std::perror("write");
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int errors_ = -1;
  std::thread reader_;
};

uint64_t accelerator_runs(const std::string& counts_path) {
  std::ifstream file(counts_path);
  std::string line;
  while (std::getline(file, line))
    if (line.rfind("accelerator runs: ", 0) == 0) return std::stoull(line.substr(18));
  return 0;
}

// Reads the monitor stream, counting its pictures, until told to stop.
class Viewer {
 public:
  Viewer(int port, const std::string& route)
      : thread_([this, port, route] {
          httplib::Client client("127.0.0.1", port);
          client.set_read_timeout(5, 0);
          client.Get(route.c_str(), [this](const char* data, size_t size) {
            // Each picture starts a part: count the part headers.
            tail_.append(data, size);
            size_t at = 0;
            while ((at = tail_.find("Content-Type: image/jpeg", at)) != std::string::npos) {
              ++pictures_;
              at += 24;
            }
            tail_.erase(0, tail_.size() > 32 ? tail_.size() - 32 : 0);
            return !stop_.load();
          });
        }) {}
  ~Viewer() {
    stop_ = true;
    thread_.join();
  }
  uint64_t pictures() const { return pictures_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> pictures_{0};
  std::string tail_;
  std::thread thread_;
};

double psnr(const cv::Mat& a, const cv::Mat& b) {
  return cv::PSNR(a, b);
}

// Processor time the process has used, in seconds (user and system).
double process_cpu_seconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(file, text);
  const size_t end = text.rfind(')');  // the command name may hold spaces
  if (end == std::string::npos) return 0;
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; fields >> field && i <= 15; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
  return ticks / double(::sysconf(_SC_CLK_TCK));
}

// Accelerator runs per second and processor cores used by the demonstrator over a spell.
struct Spell {
  double fps = 0;
  double cores = 0;
};

template <class Wait>
Spell measure(const std::string& counts_path, pid_t pid, Wait wait) {
  const uint64_t runs = accelerator_runs(counts_path);
  const double cpu = process_cpu_seconds(pid);
  const auto begin = Clock::now();
  wait();
  const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
  return {double(accelerator_runs(counts_path) - runs) / elapsed,
          (process_cpu_seconds(pid) - cpu) / elapsed};
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"What the live view costs the demonstrator in mode 2, and its JPEG encoding."};
  std::string launcher;
  {
    const std::string self = argv[0];
    const size_t slash = self.rfind('/');
    launcher =
        (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/fastcorner-emu";
  }
  double seconds = 3;
  int rounds = 5;
  int encodes = 30;
  std::string route = "/stream/monitor";
  app.add_option("--launcher", launcher, "the demonstrator on the emulated board")
      ->check(CLI::ExistingFile)
      ->capture_default_str();
  app.add_option("--seconds", seconds, "length of each spell")
      ->check(CLI::Range(0.5, 600.0))
      ->capture_default_str();
  app.add_option("--rounds", rounds, "spells without and with a viewer, alternating")
      ->check(CLI::Range(1, 100))
      ->capture_default_str();
  app.add_option("--encodes", encodes, "timed encodings of each picture")
      ->check(CLI::Range(1, 10000))
      ->capture_default_str();
  app.add_option("--route", route,
                 "what the viewer reads (another route than the monitor's stream is a control)")
      ->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  std::string counts_path =
      (std::filesystem::temp_directory_path() / "fastcorner-live-view-bench-XXXXXX").string();
  const int counts_fd = ::mkstemp(counts_path.data());
  if (counts_fd < 0) {
    std::perror("fastcorner-live-view-bench: mkstemp");
    return 1;
  }
  ::close(counts_fd);

  ::signal(SIGPIPE, SIG_IGN);
  Spell without;
  Spell with;
  double stream = 0;
  std::vector<double> ratios;
  cv::Mat monitor;
  cv::Mat input;
  {
    Demonstrator demo(launcher, counts_path);
    const int port = demo.port();
    if (port == 0) {
      std::fprintf(stderr, "fastcorner-live-view-bench: the live view did not start\n");
      return 1;
    }
    demo.type("2\n");
    std::this_thread::sleep_for(std::chrono::seconds(2));  // mode 2 settles
    const auto spell = std::chrono::duration<double>(seconds);
    for (int round = 0; round < rounds; ++round) {
      const Spell alone =
          measure(counts_path, demo.pid(), [&] { std::this_thread::sleep_for(spell); });
      Viewer viewer(port, route);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the stream is up
      const uint64_t first = viewer.pictures();
      const auto begin = Clock::now();
      const Spell watched =
          measure(counts_path, demo.pid(), [&] { std::this_thread::sleep_for(spell); });
      stream += double(viewer.pictures() - first) /
                std::chrono::duration<double>(Clock::now() - begin).count();
      without.fps += alone.fps;
      without.cores += alone.cores;
      with.fps += watched.fps;
      with.cores += watched.cores;
      if (alone.fps > 0) ratios.push_back(watched.fps / alone.fps);
    }
    httplib::Client client("127.0.0.1", port);
    if (auto png = client.Get("/frame/monitor.png"); png && png->status == 200)
      monitor =
          cv::imdecode(std::vector<uint8_t>(png->body.begin(), png->body.end()), cv::IMREAD_COLOR);
  }
  std::remove(counts_path.c_str());
  std::sort(ratios.begin(), ratios.end());
  const double ratio = ratios.empty() ? 0.0
                       : ratios.size() % 2
                           ? ratios[ratios.size() / 2]
                           : (ratios[ratios.size() / 2 - 1] + ratios[ratios.size() / 2]) / 2;
  std::printf("fps mode2_without_viewer %.1f\n", without.fps / rounds);
  std::printf("fps mode2_with_viewer %.1f\n", with.fps / rounds);
  std::printf("fps stream_to_viewer %.1f\n", stream / rounds);
  std::printf("cpu demonstrator_without_viewer %.2f cores\n", without.cores / rounds);
  std::printf("cpu demonstrator_with_viewer %.2f cores\n", with.cores / rounds);
  std::printf("ratio mode2_with_viewer_vs_without %.3f\n", ratio);

  if (monitor.empty()) {
    std::fprintf(stderr, "fastcorner-live-view-bench: no monitor frame to encode\n");
    return 1;
  }
  std::vector<uint8_t> jpeg;
  const double monitor_ms =
      bench::medianMs(encodes, [&] { jpeg = live_view::encode_jpeg(monitor); });
  const cv::Mat decoded = cv::imdecode(jpeg, cv::IMREAD_COLOR);
  std::printf("time jpeg_encode_monitor %.3f ms\n", monitor_ms);
  std::printf("bytes jpeg_monitor %zu (quality %d, PSNR %.1f dB against the lossless frame)\n",
              jpeg.size(), live_view::kJpegQuality, psnr(monitor, decoded));
  cv::resize(monitor, input, cv::Size(640, 360), 0, 0, cv::INTER_AREA);
  const double input_ms = bench::medianMs(encodes, [&] { jpeg = live_view::encode_jpeg(input); });
  std::printf("time jpeg_encode_input %.3f ms\n", input_ms);
  std::printf("bytes jpeg_input %zu\n", jpeg.size());
  return 0;
}
