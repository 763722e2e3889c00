// /dev/mem: physical memory and register windows by file offset.
#pragma once

#include "../file_namespace.h"

namespace emu {

class Board;

class DevMem final : public FileNode {
 public:
  explicit DevMem(Board& board) : board_(board) {}
  int open(OpenFile& file) override;
  void* mmap(OpenFile& file, size_t length, int prot, int flags, off_t offset) override;

 private:
  Board& board_;
};

}  // namespace emu
