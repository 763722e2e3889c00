// The program's standard output and standard error, each still written to where it
// went before (the terminal, a file, a pipe) and also handed, as it comes, to a sink:
// start() puts a pipe in place of each descriptor and one thread copies both. While
// the tee runs, the C library's standard output is line-buffered, as on a terminal, so
// that the page sees each line when it is written.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace live_view {

class ConsoleTee {
 public:
  enum class Stream { Out, Err };
  // Called on the tee's thread, in the order the text was read from each stream.
  using Sink = std::function<void(Stream, const std::string&)>;

  ConsoleTee() = default;
  ~ConsoleTee();  // stops, as stop() does
  ConsoleTee(const ConsoleTee&) = delete;
  ConsoleTee& operator=(const ConsoleTee&) = delete;

  // Tees `out_fd` and `err_fd` (standard output and error unless a test gives others).
  // False, with nothing changed, when a descriptor or the thread cannot be had.
  bool start(Sink sink, int out_fd = 1, int err_fd = 2);
  // Flushes the C library's streams, puts the original descriptors back, copies what
  // is still in the pipes and joins the thread. Idempotent.
  void stop();

 private:
  struct Tee {
    int fd = -1;        // the descriptor the program writes to
    int original = -1;  // where it went before
    int pipe_out = -1;  // the pipe's reading end
  };
  void copy();

  Sink sink_;
  Tee tees_[2];
  // Set by stop(): a pipe still held open elsewhere (a child that inherited it) ends
  // the copy after a short quiet spell instead of holding it forever.
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace live_view
