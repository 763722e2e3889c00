/*
 * start() swaps each of two descriptors for the writing end of a new pipe and keeps a
 * close-on-exec duplicate of where it pointed. One thread polls both pipes, writes each chunk back
 * to that duplicate and passes it to the sink. stop() restores the descriptors, which drops this
 * process's last writing ends, so the thread reads to end of file and is joined.
 */
#include "console_tee.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace live_view {

namespace {

// How long poll waits. Once stopping_ is set, one silent wait of this length ends the copy.
constexpr int kQuietMs = 100;

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the original place is gone: the page still gets the text
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

ConsoleTee::~ConsoleTee() {
  stop();
}

bool ConsoleTee::start(Sink sink, int out_fd, int err_fd) {
  // A start while the thread runs is refused.
  if (thread_.joinable()) return false;
  const int fds[2] = {out_fd, err_fd};
  int made = 0;
  for (; made < 2; ++made) {
    Tee& tee = tees_[made];
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) break;
    // The copy lands on descriptor 3 or above, never on 0, 1 or 2.
    tee.original = ::fcntl(fds[made], F_DUPFD_CLOEXEC, 3);
    if (tee.original < 0 || ::dup2(pipe_fds[1], fds[made]) < 0) {
      close_fd(tee.original);
      ::close(pipe_fds[0]);
      ::close(pipe_fds[1]);
      break;
    }
    ::close(pipe_fds[1]);
    tee.fd = fds[made];
    tee.pipe_out = pipe_fds[0];
  }
  // If the second descriptor fails, the first one's swap is undone, so a failed start leaves both
  // as they were.
  if (made < 2) {
    for (int i = 0; i < made; ++i) {
      ::dup2(tees_[i].original, tees_[i].fd);
      close_fd(tees_[i].original);
      close_fd(tees_[i].pipe_out);
      tees_[i].fd = -1;
    }
    return false;
  }
  stopping_ = false;
  if (out_fd == STDOUT_FILENO) std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  sink_ = std::move(sink);
  thread_ = std::thread([this] { copy(); });
  return true;
}

void ConsoleTee::stop() {
  if (!thread_.joinable()) return;
  std::fflush(stdout);
  std::fflush(stderr);
  // With the original descriptors back, no writing end of the pipes is left: the
  // thread reads them to their end.
  for (Tee& tee : tees_) ::dup2(tee.original, tee.fd);
  // Set only after the descriptors are restored, so the quiet-spell exit in copy() cannot cut off
  // this process's output.
  stopping_ = true;
  thread_.join();
  for (Tee& tee : tees_) {
    close_fd(tee.original);
    close_fd(tee.pipe_out);
    tee.fd = -1;
  }
}

void ConsoleTee::copy() {
  char buffer[4096];
  int open = 2;
  bool done[2] = {false, false};
  while (open > 0) {
    // A finished pipe is given as -1, which poll skips.
    pollfd fds[2] = {{done[0] ? -1 : tees_[0].pipe_out, POLLIN, 0},
                     {done[1] ? -1 : tees_[1].pipe_out, POLLIN, 0}};
    const int ready = ::poll(fds, 2, kQuietMs);
    // A poll error other than EINTR ends the copy at once.
    if (ready < 0 && errno != EINTR) return;
    if (ready == 0 && stopping_) return;
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (done[i] || fds[i].revents == 0) continue;
      const ssize_t n = ::read(tees_[i].pipe_out, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // End of file or a read error finishes that stream; the loop ends when both have finished.
      if (n <= 0) {
        done[i] = true;
        --open;
        continue;
      }
      // The bytes reach the original place before the sink, and index 0 is always standard output.
      write_all(tees_[i].original, buffer, static_cast<size_t>(n));
      sink_(i == 0 ? Stream::Out : Stream::Err, std::string(buffer, static_cast<size_t>(n)));
    }
  }
}

}  // namespace live_view
