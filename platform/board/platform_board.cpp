// Board backend of the seam: each call is the libc call, each register access one
// volatile 32-bit load or store.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

int open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
int close(int fd) {
  return ::close(fd);
}
ssize_t read(int fd, void* buffer, size_t count) {
  return ::read(fd, buffer, count);
}
ssize_t write(int fd, const void* buffer, size_t count) {
  return ::write(fd, buffer, count);
}

void* mmap(void* hint, size_t length, int prot, int flags, int fd, off_t offset) {
  return ::mmap(hint, length, prot, flags, fd, offset);
}
int munmap(void* address, size_t length) {
  return ::munmap(address, length);
}

int ioctl(int fd, unsigned long request, void* argument) {
  return ::ioctl(fd, request, argument);
}

int system(const char* command) {
  return std::system(command);
}

unsigned sleep(unsigned seconds) {
  return ::sleep(seconds);
}

void* malloc(size_t size) {
  return std::malloc(size);
}

uint32_t read32(const volatile void* address) {
  return *static_cast<const volatile uint32_t*>(address);
}
void write32(volatile void* address, uint32_t value) {
  *static_cast<volatile uint32_t*>(address) = value;
}

// Each call above is one system call or one access: none holds anything in between.
StopPoint stop_point(void (*)()) {
  return StopPoint::Here;
}

}  // namespace platform
