// Partition 0's records as at process start, on a fresh emulated board with its
// event log on; and the events of one kind that a test looks at.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cvHwFastCorner_stub.h"
#include "devreg.h"
#include "portinfo.h"
#include "runtime_fixture.h"

namespace fctest {

inline void reset_partition0() {
  _sds__p0_cvHwFastCorner_0.virt_base = nullptr;
  _sds__p0_cvHwFastCorner_0.wait_flag = 0;
  _sds__p0_cvHwFastCorner_0.wait_reg = 0;
  _sds__p0_cvHwFastCorner_0.wait_mask = 0;
  _p0_dm_0.virt_base = nullptr;
  _p0_dm_1.virt_base = nullptr;
  axi_lite_info_t& command = _p0_swinst_cvHwFastCorner_0_cmd_cvHwFastCorner_info;
  command.aux_reg = command.reg = command.aux_mask = command.ready_reg = command.ready_mask = 0;
  _p0_swinst_cvHwFastCorner_0_video_in_info.started = 0;
  _p0_swinst_cvHwFastCorner_0_video_out_info.started = 0;
  current_partition_num = 0;
  _p0_request_0 = _p0_request_1 = nullptr;
  _p0_cvHwFastCorner_0_num_video_out = 0;
}

class PartitionOnBoard : public RuntimeOnBoard {
 protected:
  void SetUp() override {
    RuntimeOnBoard::SetUp();
    reset_partition0();
  }
  // Register accesses of the product, oldest first, as (physical address, value).
  struct Access {
    emu::EventKind kind;
    uint64_t address;
    uint32_t value;
  };
  std::vector<Access> register_accesses() const {
    std::vector<Access> out;
    for (const emu::Event& e : board_->log().snapshot())
      if (e.kind == emu::EventKind::RegRead || e.kind == emu::EventKind::RegWrite)
        out.push_back({e.kind, e.address, e.value});
    return out;
  }
};

}  // namespace fctest
