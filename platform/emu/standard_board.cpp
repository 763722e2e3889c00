// What the standard board is made of: its memory map's devices, its files and its
// kernel modules.
#include <memory>
#include <utility>

#include "board.h"
#include "devices/accel_adapter.h"
#include "devices/clock_generator.h"
#include "devices/global_timer.h"
#include "devices/gpio.h"
#include "devices/register_file.h"
#include "devices/simple_dma.h"
#include "devices/timing_controller.h"
#include "devices/vdma.h"
#include "io/hdmi_source.h"
#include "io/monitor.h"
#include "kernel/dev_mem.h"
#include "kernel/fbpool.h"
#include "kernel/xdevcfg.h"
#include "kernel/xlnk.h"
#include "regmap/accel_adapter.h"
#include "regmap/axi_dma.h"
#include "regmap/clk_gen.h"
#include "regmap/global_timer.h"
#include "regmap/gpio.h"
#include "regmap/vdma.h"
#include "regmap/vtc.h"

namespace emu {

namespace {

// Register windows of the programmable logic, by physical base.
struct WindowPlan {
  uint32_t base;
  const char* name;
};
constexpr WindowPlan kFabricWindows[] = {
    {0x41210000, "input GPIO"},
    {0x43000000, "video DMA"},
    {0x43C00000, "output timing controller"},
    {0x43C10000, "pixel clock generator"},
    {0x43C20000, "input timing controller"},
    {0x80400000, "memory-to-stream DMA"},
    {0x80410000, "stream-to-memory DMA"},
    {0x83C00000, "accelerator adapter"},
};
constexpr uint32_t kFabricWindowSize = 0x10000;

// UIO device numbers of the windows the product registers with the data-mover driver.
constexpr std::pair<uint32_t, uint32_t> kRegisteredByEarlierRun[] = {
    {2, 0x80400000}, {3, 0x80410000}, {4, 0x83C00000}};

}  // namespace

void assemble_standard_board(Board& board) {
  for (const WindowPlan& w : kFabricWindows)
    board.memory().add_window(w.base, kFabricWindowSize,
                              std::make_unique<RegisterFile>(w.name, kFabricWindowSize));
  // The video IP: models behind the windows the product drives.
  PhysicalMap& memory = board.memory();
  memory.replace_device(regmap::vdma::kPhysical,
                        std::make_unique<Vdma>(board.clock(), memory, board.faults()));
  memory.replace_device(regmap::vtc::kOutputPhysical,
                        std::make_unique<TimingController>("output timing controller"));
  memory.replace_device(regmap::vtc::kInputPhysical,
                        std::make_unique<TimingController>("input timing controller"));
  memory.replace_device(regmap::clk_gen::kPhysical,
                        std::make_unique<ClockGenerator>(board.faults()));
  memory.replace_device(regmap::gpio::kPhysical, std::make_unique<Gpio>(board.faults()));
  // The accelerator, fed and drained by its two DMA engines through its streams.
  auto adapter =
      std::make_unique<AccelAdapter>(board.clock(), memory, board.config().fabric_clock_mhz);
  auto feed = std::make_unique<SimpleDma>("memory-to-stream DMA", memory);
  auto drain = std::make_unique<SimpleDma>("stream-to-memory DMA", memory);
  feed->connect(SimpleDma::Channel::Mm2s, adapter->input());
  drain->connect(SimpleDma::Channel::S2mm, adapter->output());
  memory.replace_device(regmap::axi_dma::kFeedPhysical, std::move(feed));
  memory.replace_device(regmap::axi_dma::kDrainPhysical, std::move(drain));
  memory.replace_device(regmap::accel_adapter::kPhysical, std::move(adapter));
  board.memory().add_window(regmap::global_timer::kPagePhysical, regmap::global_timer::kPageSize,
                            std::make_unique<GlobalTimer>(board.clock()));

  board.files().add("/dev/mem", std::make_shared<DevMem>(board));
  board.files().add("/dev/xdevcfg", std::make_shared<FpgaConfigPort>());
  board.files().add("/mnt/_sds/_p0_.bin", std::make_shared<RegularFile>("partition 0 bitstream"));
  if (board.faults().marker_present)
    board.files().add("/xlnk_reg_done", std::make_shared<RegularFile>());

  board.add_component(std::make_unique<Fbpool>(board));
  board.add_component(std::make_unique<HdmiSource>(board, board.config().input));
  board.add_component(std::make_unique<Monitor>(board));

  if (!board.faults().no_xlnk) {
    auto xlnk = std::make_unique<XlnkDriver>(board);
    // A marker left by an earlier run means its registrations, and their UIO files,
    // are still there.
    if (board.faults().marker_present)
      for (const auto& [number, base] : kRegisteredByEarlierRun)
        xlnk->preregister(number, base, kFabricWindowSize);
    board.add_component(std::move(xlnk));
  }
}

}  // namespace emu
