// A fresh emulated board with its event log on, and the runtime's kernel-interface
// state as at process start, for each test.
#pragma once

#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "emu/board_builder.h"
#include "emu/kernel/xlnk.h"
#include "regmap/xlnk_ioctl.h"
#include "xlnk-core.h"

namespace fctest {

inline void reset_kernel_interface() {
  xlnkFileHandle = -1;
  xlnkUsageCount = -1;
  fdMem = -1;
  currBufIndex = XLNK_FIRST_REGION_SLOT;
  for (int slot = 0; slot < XLNK_BUF_TABLE_SIZE; ++slot) {
    cfMapped[slot] = 0;
    xlnkBufPool[slot] = nullptr;
    xlnkBufLens[slot] = 0;
    xlnkBufPhyPool[slot] = 0;
  }
}

// A 32-bit field of a recorded block.
inline uint32_t field(const std::vector<uint8_t>& block, uint32_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, block.data() + offset, sizeof value);
  return value;
}

// Runs work on a thread of its own: a new runtime context, whose pool holds no
// request for reuse, so that every request it makes is allocated.
template <class Work>
void on_new_thread(Work&& work) {
  std::thread(std::forward<Work>(work)).join();
}

class RuntimeOnBoard : public testing::Test {
 protected:
  void SetUp() override {
    reset_kernel_interface();
    build();
  }
  void build(emu::BoardBuilder builder = emu::BoardBuilder()) {
    board_.reset();
    board_ = builder.log_events().build();
  }
  emu::XlnkDriver& driver() { return *board_->component<emu::XlnkDriver>(); }
  std::vector<emu::Event> ioctls() const { return board_->log().of_kind(emu::EventKind::Ioctl); }
  // Opens the driver as the first open does, without touching signals or stdout.
  void open_driver() { ASSERT_EQ(cf_xlnk_open(0), 0); }

  std::unique_ptr<emu::Board> board_;
};

}  // namespace fctest
