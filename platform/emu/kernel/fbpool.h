// The frame-buffer module: loading it reserves three physically contiguous frames in
// DDR and publishes their physical addresses as sysfs attributes.
#pragma once

#include <cstdint>

#include "../board.h"

namespace emu {

class Fbpool final : public Component {
 public:
  static constexpr const char* kModulePath = "/lib/modules/4.0.0-fpga-apf/extra/fbpool.ko";
  static constexpr const char* kAttributePrefix =
      "/sys/bus/platform/drivers/fbpool/buffer_base_phys";

  explicit Fbpool(Board& board);

  bool loaded() const { return loaded_; }
  // Physical address of frame index (0..2).
  static uint32_t frame_physical(int index);

 private:
  int load();

  Board& board_;
  bool loaded_ = false;
};

}  // namespace emu
