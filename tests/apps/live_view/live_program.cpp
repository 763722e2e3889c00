/*
 * Runs the emulator as a child with its live-view HTTP server on a loopback port and gathers its
 * output for tests. The constructor spawns the child with piped standard input, output and error,
 * and starts a reader thread that polls both output pipes and appends to two strings under lock_.
 * out() and err() return copies, and the wait methods re-read those copies every 20 ms until a
 * deadline. wait_for_port takes the server's address from standard error, write_line and
 * close_input drive standard input, and wait_exit reaps the child; the destructor kills and reaps
 * it if that has not happened, then stops and joins the reader.
 */
#include "live_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "session.h"
#include "support/test_data.h"

namespace fctest {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

LiveProgram::LiveProgram(const std::vector<std::string>& args) {
  // Port 0 lets the system choose a free port, which is why wait_for_port reads it from the
  // program's output.
  std::vector<std::string> words = {"--sleep-scale=0", "--http", "127.0.0.1:0"};
  words.insert(words.end(), args.begin(), args.end());
  const PipedChild child = spawn_piped(binary("fastcorner-emu"), words);
  if (child.pid <= 0) return;
  pid_ = child.pid;
  in_ = child.in;
  out_ = child.out;
  err_ = child.err;
  reader_ = std::thread([this] { collect(); });
}

LiveProgram::~LiveProgram() {
  close_input();
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
  }
  stop_ = true;
  if (reader_.joinable()) reader_.join();
}

void LiveProgram::collect() {
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  char buffer[65536];
  while ((fds[0].fd >= 0 || fds[1].fd >= 0) && !stop_) {
    // The 100 ms timeout lets the loop see stop_ even when neither pipe has output.
    if (::poll(fds, 2, 100) <= 0) continue;
    for (pollfd& fd : fds) {
      if (fd.fd < 0 || (fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
      if (n > 0) {
        std::lock_guard<std::mutex> hold(lock_);
        (&fd == &fds[0] ? out_text_ : err_text_).append(buffer, static_cast<size_t>(n));
      } else {
        ::close(fd.fd);
        // End of file or a read error drops the pipe; poll ignores a negative descriptor, and the
        // loop ends once both are dropped.
        fd.fd = -1;
      }
    }
  }
  for (const pollfd& fd : fds)
    if (fd.fd >= 0) ::close(fd.fd);
}

std::string LiveProgram::out() {
  std::lock_guard<std::mutex> hold(lock_);
  return out_text_;
}

std::string LiveProgram::err() {
  std::lock_guard<std::mutex> hold(lock_);
  return err_text_;
}

bool LiveProgram::wait_for(bool error_stream, const std::string& text,
                           std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if ((error_stream ? err() : out()).find(text) != std::string::npos) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool LiveProgram::wait_for_out(const std::string& text, std::chrono::milliseconds limit) {
  return wait_for(false, text, limit);
}

int LiveProgram::wait_for_port(std::chrono::milliseconds limit) {
  static const std::regex kLine("live view: (http://[0-9.]+:([0-9]+))/\n");
  if (!wait_for(true, "live view: http://", limit)) return 0;
  // A fresh deadline, since the address line may still be arriving in parts when its start is
  // first seen.
  const auto deadline = Clock::now() + limit;
  std::smatch match;
  std::string text = err();
  while (!std::regex_search(text, match, kLine)) {
    if (Clock::now() > deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    text = err();
  }
  origin_ = match[1];
  return std::stoi(match[2]);
}

void LiveProgram::write_line(const std::string& text) {
  const std::string bytes = text + "\n";
  // A failed write closes standard input, so later writes are skipped.
  if (in_ >= 0 && ::write(in_, bytes.data(), bytes.size()) < 0) close_input();
}

void LiveProgram::close_input() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

std::optional<int> LiveProgram::wait_exit(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!reaped_ && pid_ > 0) {
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
      reaped_ = true;
      break;
    }
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A child ended by a signal, or not reaped in time, gives no status.
  if (!reaped_ || !WIFEXITED(status_)) return std::nullopt;
  return WEXITSTATUS(status_);
}

}  // namespace fctest
