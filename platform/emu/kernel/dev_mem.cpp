/*
 * /dev/mem opens unless a board fault refuses it, and maps physical memory or registers through
 * the board.
 */
#include "dev_mem.h"

#include <sys/mman.h>

#include <cerrno>

#include "../board.h"

namespace emu {

int DevMem::open(OpenFile&) {
  return board_.faults().devmem_refused ? -EACCES : 0;
}

void* DevMem::mmap(OpenFile&, size_t length, int prot, int flags, off_t offset) {
  // Private mappings are refused.
  if ((flags & MAP_SHARED) == 0) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  return board_.map_physical(mapping_offset(offset), length, prot);
}

}  // namespace emu
