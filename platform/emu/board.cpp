/*
 * Routes the seam's calls to the board's file namespace, shell and physical memory, and keeps at
 * most one installed board in a process-wide atomic pointer. Each descriptor call looks the file
 * up and forwards to its node. A node result below zero is a negated error code, which becomes
 * errno with a -1 return. Open, close, mmap and sleep are recorded in the event log only when
 * logging is enabled.
 */
#include "board.h"

#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace emu {

namespace {

// Set by the constructor's compare-exchange, which aborts if a board is already installed; cleared
// by the destructor.
std::atomic<Board*> g_current{nullptr};

}  // namespace

Board::Board(BoardConfig config)
    : config_(std::move(config)),
      clock_(config_.clock ? config_.clock : std::make_shared<SteadyClock>()),
      memory_(log_),
      shell_(files_, log_),
      allocations_left_(config_.faults.request_allocations) {
  log_.enable(config_.log_events);
  Board* expected = nullptr;
  if (!g_current.compare_exchange_strong(expected, this)) {
    std::fprintf(stderr, "emu: a second board was created while one is installed\n");
    std::abort();
  }
  assemble_standard_board(*this);
}

Board::~Board() {
  // Components own threads that look at memory and devices: stop them first.
  components_.clear();
  // Cleared only after every component has been destroyed; the remaining members are destroyed
  // after this body runs.
  g_current.store(nullptr);
}

Board* Board::current() {
  return g_current.load();
}

void Board::add_component(std::unique_ptr<Component> component) {
  components_.push_back(std::move(component));
}

int Board::open(const char* path, int flags) {
  const int fd = files_.open(path, flags);
  if (log_.enabled())
    log_.add(Event{EventKind::Open, 0, static_cast<uint32_t>(fd < 0 ? -errno : fd), path, {}});
  return fd;
}

int Board::close(int fd) {
  auto file = files_.file(fd);
  // The path is taken before closing, because the descriptor no longer names a file afterwards.
  if (file && log_.enabled()) log_.add(Event{EventKind::Close, 0, 0, file->path, {}});
  return files_.close(fd);
}

ssize_t Board::read(int fd, void* buffer, size_t count) {
  auto file = files_.file(fd);
  if (!file) {
    errno = EBADF;
    return -1;
  }
  const ssize_t n = file->node->read(*file, buffer, count);
  // For example, a node returning -EINVAL sets errno to EINVAL and the call returns -1.
  if (n < 0) {
    errno = static_cast<int>(-n);
    return -1;
  }
  return n;
}

ssize_t Board::write(int fd, const void* buffer, size_t count) {
  auto file = files_.file(fd);
  if (!file) {
    errno = EBADF;
    return -1;
  }
  const ssize_t n = file->node->write(*file, buffer, count);
  if (n < 0) {
    errno = static_cast<int>(-n);
    return -1;
  }
  return n;
}

void* Board::mmap(size_t length, int prot, int flags, int fd, off_t offset) {
  auto file = files_.file(fd);
  if (!file) {
    errno = EBADF;
    return MAP_FAILED;
  }
  void* address = file->node->mmap(*file, length, prot, flags, offset);
  if (log_.enabled()) {
    log_.add(Event{EventKind::Mmap,
                   mapping_offset(offset),
                   static_cast<uint32_t>(address == MAP_FAILED ? 0 : length),
                   file->path,
                   {}});
  }
  return address;
}

int Board::ioctl(int fd, unsigned long request, void* argument) {
  auto file = files_.file(fd);
  if (!file) {
    errno = EBADF;
    return -1;
  }
  const int rc = file->node->ioctl(*file, request, argument);
  if (rc < 0) {
    errno = -rc;
    return -1;
  }
  return rc;
}

int Board::system(const char* command) {
  // A null command runs as the empty string.
  return shell_.run(command == nullptr ? "" : command);
}

unsigned Board::sleep(unsigned seconds) {
  if (log_.enabled()) log_.add(Event{EventKind::Sleep, 0, seconds, {}, {}});
  // For example, 4 seconds at sleep_scale 0.5 waits 2 seconds; a scale of 0 logs the sleep but
  // does not wait.
  const double scaled = seconds * config_.sleep_scale;
  if (scaled > 0) std::this_thread::sleep_for(std::chrono::duration<double>(scaled));
  return 0;
}

void* Board::malloc(size_t size) {
  // With -1 (no limit) the loop is skipped. With 2, one unit is taken, leaving 1. At 0 the call
  // fails with ENOMEM. A failed compare_exchange_weak reloads left, so each concurrent caller
  // takes exactly one unit.
  long left = allocations_left_.load();
  while (left >= 0) {
    if (left == 0) {
      errno = ENOMEM;
      return nullptr;
    }
    if (allocations_left_.compare_exchange_weak(left, left - 1)) break;
  }
  return std::malloc(size);
}

void* Board::map_physical(uint64_t physical, size_t length, int prot) {
  // A refused range fails with EPERM before the memory map is consulted.
  if (config_.faults.mapping_refused(physical, length)) {
    errno = EPERM;
    return MAP_FAILED;
  }
  return memory_.map(physical, length, prot);
}

}  // namespace emu
