// One keyboard from two: the terminal's lines and the page's clicks, merged into the
// program's standard input. start() puts a pipe in place of descriptor 0 and a thread
// forwards the terminal's input to it a whole line at a time; a click is one write of
// "N\n" under the same lock, so a click never lands inside a terminal line. When the
// terminal's input ends, the pipe is closed after its last line, and the program sees
// the end of its input as before.
#pragma once

#include <mutex>
#include <string>
#include <thread>

namespace live_view {

class Keyboard {
 public:
  Keyboard() = default;
  ~Keyboard();  // stops, as stop() does
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // Replaces `fd` (standard input unless a test gives another) with the merging pipe.
  // False, with nothing changed, when a descriptor or the thread cannot be had.
  bool start(int fd = 0);
  // Writes "N\n" into the program's input as if typed. False once the input ended or
  // the keyboard stopped.
  bool type_choice(int choice);
  // Stops forwarding and joins the thread; the program's input ends. Idempotent.
  void stop();

 private:
  void forward();
  // Writes all of `text` into the pipe; false when the pipe is gone, or when it is full
  // and `wait` is false (a click is dropped rather than hold a server thread), or the
  // keyboard stops while waiting.
  bool write_locked(const std::string& text, bool wait);
  void close_input_locked();

  std::mutex mutex_;        // guards pipe_in_ and the writes into it
  int pipe_in_ = -1;        // the pipe's writing end, non-blocking
  int pipe_reader_ = -1;    // a reading end kept open, so a write never raises SIGPIPE
  int terminal_ = -1;       // the terminal's input, moved off descriptor 0
  int wake_[2] = {-1, -1};  // wakes the thread to stop
  std::thread thread_;
};

}  // namespace live_view
