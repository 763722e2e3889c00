// An emulated board with the video IP's windows mapped as the application maps them
// and the video DMA initialised: what the display and capture tests start from.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "emu/board_builder.h"
#include "emu/devices/clock_generator.h"
#include "emu/devices/gpio.h"
#include "emu/devices/timing_controller.h"
#include "emu/devices/vdma.h"
#include "emu/io/hdmi_source.h"
#include "emu/io/monitor.h"
#include "emu/kernel/fbpool.h"
#include "platform/platform.h"
#include "vdma/xaxivdma.h"
#include "xillinio.h"

namespace fctest {

// Physical bases of the four register windows; the constructor maps each of them with a
// 0x10000-byte window.
constexpr uint32_t kGpioPhys = 0x41210000;
constexpr uint32_t kVdmaPhys = 0x43000000;
constexpr uint32_t kVtcPhys = 0x43C00000;
constexpr uint32_t kClockPhys = 0x43C10000;

struct VideoRig {
  // Event logging is switched on so that writes() and register_accesses() have events to read.
  explicit VideoRig(emu::BoardBuilder builder = {})
      : board(builder.sleep_scale(0).log_events().build()) {
    // All windows must be mapped before the DMA driver is initialised, because it is given
    // base(kVdmaPhys). An unmapped base gives 0, and CfgInitialize refuses a base of 0.
    for (uint32_t phys : {kGpioPhys, kVtcPhys, kClockPhys, kVdmaPhys})
      map.mapAddAddr(phys, 0x10000);
    // The status is stored rather than asserted, so a board built with a stuck reset still
    // constructs and tests can check the failure code.
    vdma_status = XAxiVdma_CfgInitialize(&vdma, XAxiVdma_LookupConfig(0), base(kVdmaPhys));
    for (int i = 0; i < 3; ++i) frames[i] = emu::Fbpool::frame_physical(i);
    // Clearing the log hides the initialisation's own register writes from writes(), so each test
    // sees only what it does afterwards.
    board->log().clear();
  }
  // releaseAll is static and releases every window and the descriptor, not only this map's.
  // Copying is deleted so that a second destructor cannot release them again.
  ~VideoRig() { xil_lin_io::releaseAll(); }
  VideoRig(const VideoRig&) = delete;
  VideoRig& operator=(const VideoRig&) = delete;

  // Only an exact mapped base resolves; any other address gives 0.
  uintptr_t base(uint32_t phys) const { return map.getVirtAddr(phys); }
  // A register of a window, read as the product would.
  uint32_t reg(uint32_t phys, uint32_t offset) const {
    return platform::read32(reinterpret_cast<const volatile void*>(base(phys) + offset));
  }

  // Register writes since the log was last cleared, as (physical address, value).
  std::vector<std::pair<uint64_t, uint32_t>> writes() const {
    std::vector<std::pair<uint64_t, uint32_t>> out;
    for (const emu::Event& e : board->log().of_kind(emu::EventKind::RegWrite))
      out.emplace_back(e.address, e.value);
    return out;
  }
  // Counts reads and writes together, so a test can check that a call touched no register at all.
  size_t register_accesses() const {
    return board->log().of_kind(emu::EventKind::RegRead).size() +
           board->log().of_kind(emu::EventKind::RegWrite).size();
  }

  // The model lookups are dereferenced without a check, so they need the board to have a device at
  // that physical base.
  emu::Vdma& vdma_model() const { return *board->memory().device_at<emu::Vdma>(kVdmaPhys); }
  emu::ClockGenerator& clock_model() const {
    return *board->memory().device_at<emu::ClockGenerator>(kClockPhys);
  }
  emu::TimingController& timing_model() const {
    return *board->memory().device_at<emu::TimingController>(kVtcPhys);
  }
  emu::Gpio& gpio_model() const { return *board->memory().device_at<emu::Gpio>(kGpioPhys); }
  emu::HdmiSource& source() const { return *board->component<emu::HdmiSource>(); }
  emu::Monitor& monitor() const { return *board->component<emu::Monitor>(); }
  uint8_t* frame(int index) const { return board->memory().ddr(frames[index]); }

  std::unique_ptr<emu::Board> board;
  xil_lin_io map;
  XAxiVdma vdma{};
  int vdma_status = -1;
  // Physical addresses of the three frame stores, indices 0 to 2, taken from the emulator's frame
  // buffer pool.
  uint32_t frames[3] = {};
};

}  // namespace fctest
