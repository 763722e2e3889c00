/*
 * Merges the terminal's input and single-digit choices into one pipe that takes the place of a
 * given descriptor. start() moves the old descriptor aside, puts the pipe's reading end in its
 * place and starts forward(). forward() polls the terminal and a wake pipe and passes on whole
 * lines, while type_choice() writes under the same mutex. stop() writes to the wake pipe, joins
 * the thread and only then closes the descriptors, so nothing is closed while forward() still uses
 * it.
 */
#include "keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace live_view {

namespace {

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

Keyboard::~Keyboard() {
  stop();
}

bool Keyboard::start(int fd) {
  if (thread_.joinable()) return false;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  if (::pipe2(wake_, O_CLOEXEC) != 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return false;
  }
  // The copy starts at descriptor 3, so it never takes 0 to 2, and it is close-on-exec like the
  // pipes.
  terminal_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (terminal_ < 0 || ::dup2(pipe_fds[0], fd) < 0) {
    close_fd(terminal_);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    close_fd(wake_[0]);
    close_fd(wake_[1]);
    return false;
  }
  pipe_reader_ = pipe_fds[0];
  pipe_in_ = pipe_fds[1];
  ::fcntl(pipe_in_, F_SETFL, ::fcntl(pipe_in_, F_GETFL) | O_NONBLOCK);
  thread_ = std::thread([this] { forward(); });
  return true;
}

bool Keyboard::type_choice(int choice) {
  if (choice < 0 || choice > 9) return false;
  const std::string line{static_cast<char>('0' + choice), '\n'};
  std::lock_guard<std::mutex> lock(mutex_);
  return write_locked(line, false);
}

void Keyboard::stop() {
  if (!thread_.joinable()) return;
  const char byte = 0;
  while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  close_input_locked();
  close_fd(terminal_);
  close_fd(wake_[0]);
  close_fd(wake_[1]);
}

void Keyboard::forward() {
  std::string pending;  // the terminal's line so far
  char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{terminal_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) return;  // stopping: the input stays open until stop() closes it
    const ssize_t n = ::read(terminal_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    // Only text up to the last newline is sent: with "ab\ncd" pending, "ab\n" goes now and "cd"
    // waits for its newline.
    const size_t end = pending.rfind('\n');
    if (end == std::string::npos) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!write_locked(pending.substr(0, end + 1), true)) return;
    pending.erase(0, end + 1);
  }
  // The terminal's input ended: its last, unfinished line goes too, then the end.
  std::lock_guard<std::mutex> lock(mutex_);
  if (!pending.empty()) write_locked(pending, true);
  close_input_locked();
}

bool Keyboard::write_locked(const std::string& text, bool wait) {
  size_t done = 0;
  while (pipe_in_ >= 0 && done < text.size()) {
    const ssize_t n = ::write(pipe_in_, text.data() + done, text.size() - done);
    if (n >= 0) {
      done += static_cast<size_t>(n);
    } else if (errno == EAGAIN && wait) {
      pollfd fds[2] = {{pipe_in_, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
      if (fds[1].revents != 0) return false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  // A pipe that was closed before or during the write gives false, even for empty text.
  return pipe_in_ >= 0;
}

void Keyboard::close_input_locked() {
  close_fd(pipe_in_);
  close_fd(pipe_reader_);
}

}  // namespace live_view
