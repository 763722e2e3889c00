// /dev/xdevcfg: the programmable logic's configuration port. Writing a bitstream
// reconfigures the fabric; the board keeps what was written last.
#pragma once

#include <mutex>
#include <string>

#include "../file_namespace.h"

namespace emu {

class FpgaConfigPort final : public FileNode {
 public:
  ssize_t write(OpenFile& file, const void* buffer, size_t count) override;
  // The bytes of the last configuration written (one open-write-close).
  std::string last_bitstream() const;
  int loads() const;

  int open(OpenFile& file) override;
  void release(OpenFile& file) override;

 private:
  mutable std::mutex mutex_;
  std::string pending_;
  std::string last_;
  int loads_ = 0;
};

}  // namespace emu
