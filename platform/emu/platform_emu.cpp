// Emulator backend of the seam: the board's own paths, descriptors, mappings and
// registers go to the installed emulated board; everything else to the host.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "board.h"
#include "board_thread.h"
#include "platform/platform.h"

namespace platform {

namespace {

emu::Board& board() {
  emu::Board* b = emu::Board::current();
  if (b == nullptr) {
    std::fprintf(stderr, "emu: no emulated board is installed\n");
    std::abort();
  }
  return *b;
}

// The installed board when the descriptor is one of its files, else null.
emu::Board* board_of(int fd) {
  emu::Board* b = emu::Board::current();
  return b != nullptr && b->files().file(fd) != nullptr ? b : nullptr;
}

// A call into the board, which may take the board's locks: a stop asked for meanwhile
// (from a signal handler on this thread) waits for the outermost call to return.
thread_local volatile std::sig_atomic_t t_calls = 0;
thread_local void (*volatile t_stop)() = nullptr;

class BoardCall {
 public:
  BoardCall() {
    t_calls = t_calls + 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  ~BoardCall() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_calls = t_calls - 1;
    if (t_calls == 0 && t_stop != nullptr) {
      void (*stop)() = t_stop;
      t_stop = nullptr;
      stop();
    }
  }
  BoardCall(const BoardCall&) = delete;
  BoardCall& operator=(const BoardCall&) = delete;
};

}  // namespace

// Each call is a board call only as far as it looks at or goes to the board: what goes
// to the host (which may block, as a read of a pipe does) is outside it.
int open(const char* path, int flags, mode_t mode) {
  if (emu::FileNamespace::owns(path)) {
    const BoardCall call;
    return board().open(path, flags);
  }
  return ::open(path, flags, mode);
}

int close(int fd) {
  {
    const BoardCall call;
    if (emu::Board* b = board_of(fd)) return b->close(fd);
  }
  return ::close(fd);
}

ssize_t read(int fd, void* buffer, size_t count) {
  {
    const BoardCall call;
    if (emu::Board* b = board_of(fd)) return b->read(fd, buffer, count);
  }
  return ::read(fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  {
    const BoardCall call;
    if (emu::Board* b = board_of(fd)) return b->write(fd, buffer, count);
  }
  return ::write(fd, buffer, count);
}

void* mmap(void* hint, size_t length, int prot, int flags, int fd, off_t offset) {
  {
    const BoardCall call;
    if (emu::Board* b = board_of(fd)) return b->mmap(length, prot, flags, fd, offset);
  }
  return ::mmap(hint, length, prot, flags, fd, offset);
}

int munmap(void* address, size_t length) {
  {
    const BoardCall call;
    if (emu::Board* b = emu::Board::current(); b != nullptr && b->memory().unmap(address, length)) {
      if (b->log().enabled())
        b->log().add(emu::Event{emu::EventKind::Munmap,
                                reinterpret_cast<uintptr_t>(address),
                                static_cast<uint32_t>(length),
                                {},
                                {}});
      return 0;
    }
  }
  return ::munmap(address, length);
}

int ioctl(int fd, unsigned long request, void* argument) {
  {
    const BoardCall call;
    if (emu::Board* b = board_of(fd)) return b->ioctl(fd, request, argument);
  }
  return ::ioctl(fd, request, argument);
}

int system(const char* command) {
  const BoardCall call;
  return board().system(command);
}

// The board holds nothing while the product sleeps: a stop may come during the sleep.
unsigned sleep(unsigned seconds) {
  return board().sleep(seconds);
}

void* malloc(size_t size) {
  const BoardCall call;
  if (emu::Board* b = emu::Board::current()) return b->malloc(size);
  return std::malloc(size);
}

// An address outside the board is accessed outside the board call: a fault there is
// the product's, not the board's.
uint32_t read32(const volatile void* address) {
  uint32_t value = 0;
  {
    const BoardCall call;
    if (emu::Board* b = emu::Board::current(); b != nullptr && b->memory().read32(address, value))
      return value;
  }
  return *static_cast<const volatile uint32_t*>(address);
}

void write32(volatile void* address, uint32_t value) {
  {
    const BoardCall call;
    if (emu::Board* b = emu::Board::current(); b != nullptr && b->memory().write32(address, value))
      return;
  }
  *static_cast<volatile uint32_t*>(address) = value;
}

StopPoint stop_point(void (*stop)()) {
  if (emu::is_board_thread()) return StopPoint::Never;
  if (t_calls == 0) return StopPoint::Here;
  if (stop != nullptr) t_stop = stop;
  return StopPoint::AfterCall;
}

}  // namespace platform
