// Runs a program as a child process with a script of input lines, pauses and signals,
// and collects what it wrote and how it ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace fctest {

struct Step {
  enum class Kind { Write, Pause, Signal, CloseInput, WaitForOutput, Call };
  Kind kind;
  std::string text;  // Write: the bytes; WaitForOutput: what standard output must contain
  std::chrono::milliseconds duration{0};  // Pause; the time-out of WaitForOutput, Call
  int signal = 0;
  std::function<bool(pid_t)> check;  // Call: looks at the child by its process id
};

Step line(const std::string& text);  // text and a newline
Step pause(int milliseconds);
Step send_signal(int signal);
Step close_input();
// Waits until standard output contains text (at most the given time).
Step wait_for(const std::string& text, int milliseconds = 20000);
// Calls check with the child's process id, every 50 ms until it returns true (at most
// the given time), reading the child's output meanwhile.
Step call(std::function<bool(pid_t)> check, int milliseconds = 0);

struct SessionResult {
  std::string out;
  std::string err;
  bool exited = false;  // false: killed by a signal, or timed out
  int status = -1;      // exit status when exited
  bool timed_out = false;
};

// A child process with its standard input, output and error on pipes (this side's
// ends); a pid of -1 when it could not be started.
struct PipedChild {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  int err = -1;
};

// Starts program with args, behind the build's program runner (an emulator, if any),
// on pipes; a broken pipe then ends a write instead of this process.
PipedChild spawn_piped(const std::string& program, const std::vector<std::string>& args);

// Runs program with args; after the script, closes standard input unless the script
// did, and waits for the end (killing the child after `limit`).
SessionResult run_session(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<Step>& script,
                          std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace fctest
