// Emulator backend of the seam: the board's own paths, descriptors, mappings and
// registers go to the installed emulated board; everything else to the host.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "board.h"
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

}  // namespace

int open(const char* path, int flags, mode_t mode) {
  if (emu::FileNamespace::owns(path)) return board().open(path, flags);
  return ::open(path, flags, mode);
}

int close(int fd) {
  if (emu::Board* b = board_of(fd)) return b->close(fd);
  return ::close(fd);
}

ssize_t read(int fd, void* buffer, size_t count) {
  if (emu::Board* b = board_of(fd)) return b->read(fd, buffer, count);
  return ::read(fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  if (emu::Board* b = board_of(fd)) return b->write(fd, buffer, count);
  return ::write(fd, buffer, count);
}

void* mmap(void* hint, size_t length, int prot, int flags, int fd, off_t offset) {
  if (emu::Board* b = board_of(fd)) return b->mmap(length, prot, flags, fd, offset);
  return ::mmap(hint, length, prot, flags, fd, offset);
}

int munmap(void* address, size_t length) {
  if (emu::Board* b = emu::Board::current(); b != nullptr && b->memory().unmap(address, length)) {
    if (b->log().enabled())
      b->log().add(emu::Event{emu::EventKind::Munmap,
                              reinterpret_cast<uintptr_t>(address),
                              static_cast<uint32_t>(length),
                              {},
                              {}});
    return 0;
  }
  return ::munmap(address, length);
}

int ioctl(int fd, unsigned long request, void* argument) {
  if (emu::Board* b = board_of(fd)) return b->ioctl(fd, request, argument);
  return ::ioctl(fd, request, argument);
}

int system(const char* command) {
  return board().system(command);
}

unsigned sleep(unsigned seconds) {
  return board().sleep(seconds);
}

void* malloc(size_t size) {
  if (emu::Board* b = emu::Board::current()) return b->malloc(size);
  return std::malloc(size);
}

uint32_t read32(const volatile void* address) {
  uint32_t value = 0;
  if (emu::Board* b = emu::Board::current(); b != nullptr && b->memory().read32(address, value))
    return value;
  return *static_cast<const volatile uint32_t*>(address);
}

void write32(volatile void* address, uint32_t value) {
  if (emu::Board* b = emu::Board::current(); b != nullptr && b->memory().write32(address, value))
    return;
  *static_cast<volatile uint32_t*>(address) = value;
}

}  // namespace platform
