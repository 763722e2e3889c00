// The demonstrator on the emulated board with its live view on, as a child process:
// its output collected as it comes, its standard input open for menu lines, its
// address read from the line it prints. The child is killed if the test ends first.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fctest {

class LiveProgram {
 public:
  // Runs fastcorner-emu with --sleep-scale=0 --http 127.0.0.1:0 and args.
  explicit LiveProgram(const std::vector<std::string>& args);
  ~LiveProgram();
  LiveProgram(const LiveProgram&) = delete;
  LiveProgram& operator=(const LiveProgram&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for the "live view: http://ADDR:PORT/" line; the port, or 0.
  int wait_for_port(std::chrono::milliseconds limit = std::chrono::seconds(30));
  // "http://ADDR:PORT" as printed, "" before wait_for_port found it.
  const std::string& origin() const { return origin_; }

  bool wait_for_out(const std::string& text,
                    std::chrono::milliseconds limit = std::chrono::seconds(20));
  std::string out();
  std::string err();
  void write_line(const std::string& text);
  void close_input();
  // The exit status once the program has ended, by itself, within limit.
  std::optional<int> wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(20));

 private:
  void collect();
  bool wait_for(bool error_stream, const std::string& text, std::chrono::milliseconds limit);

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string origin_;
  std::mutex lock_;
  std::string out_text_;
  std::string err_text_;
  bool reaped_ = false;
  int status_ = 0;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

}  // namespace fctest
