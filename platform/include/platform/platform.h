// The one seam between the product and the board it runs on.
//
// Every contact of the product with device files, sysfs attributes, the shell and
// hardware registers goes through these calls. The board backend is the libc call
// itself (and a single volatile access for a register); the emulator backend routes
// device paths, mappings and registers to the emulated board linked into the process.
// Which backend is linked is decided at build time.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace platform {

int open(const char* path, int flags, mode_t mode = 0);
int close(int fd);
ssize_t read(int fd, void* buffer, size_t count);
ssize_t write(int fd, const void* buffer, size_t count);

void* mmap(void* hint, size_t length, int prot, int flags, int fd, off_t offset);
int munmap(void* address, size_t length);

int ioctl(int fd, unsigned long request, void* argument);

// Runs a shell command; the result is the wait status, as from system(3).
int system(const char* command);

unsigned sleep(unsigned seconds);

// Memory for the accelerator runtime's requests, released with free(3). The emulated
// board can run out of it, so that the paths where no request can be made are tried.
void* malloc(size_t size);

// One 32-bit load or store at a mapped register address.
uint32_t read32(const volatile void* address);
void write32(volatile void* address, uint32_t value);

// Where the calling thread may stop for good when the process ends after a signal
// (the runtime stops the program's other threads before its exit). Asked from a
// signal handler, so it only looks at the calling thread's own state.
enum class StopPoint {
  Here,       // the thread may stop where it is
  AfterCall,  // it is inside a call above, whose board may hold locks: `stop` (if not
              // null) runs on this thread as the outermost such call returns
  Never,      // it is a thread of the board itself, which stops its threads itself
};
StopPoint stop_point(void (*stop)());

}  // namespace platform
