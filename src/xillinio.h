// Register windows of the video IP, mapped from /dev/mem and kept by physical base.
// All state is shared by every instance: there is one map and one descriptor.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

class xil_lin_io {
 public:
  xil_lin_io() = default;
  virtual ~xil_lin_io();

  // 0 when the window was mapped, 1 on any failure.
  int mapAddAddr(unsigned int physBase, unsigned int size);
  // CPU address of the window whose base is exactly physBase, or 0.
  uintptr_t getVirtAddr(unsigned int physBase) const;
  void printMap() const;

  static uint32_t Xil_In32(unsigned int physBase, unsigned int offset);
  static void Xil_Out32(unsigned int physBase, unsigned int offset, unsigned int value);

  // Closes the descriptor and unmaps every window.
  static void releaseAll();

 private:
  static int fd;
  // physical base -> (CPU address, size in bytes). Never destroyed: the destructor of
  // a global instance releases the windows at exit, when other statics may be gone.
  static std::map<uint32_t, std::pair<uintptr_t, uint32_t>>& pToV;
};
