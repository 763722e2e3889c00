// The GPIO driver against the emulated capture GPIO.
#include "gpio/xgpio.h"

#include <gtest/gtest.h>

#include "video_rig.h"
#include "xstatus.h"

namespace {

using fctest::kGpioPhys;
using fctest::VideoRig;
using Pair = std::pair<uint64_t, uint32_t>;

TEST(XGpioConfig, ThreeDevices) {
  struct Case {
    uint16_t id;
    uint32_t base;
    int irq, dual;
  };
  // Device 2 is the dual-channel device with an interrupt, at kGpioPhys, the base the rig maps;
  // devices 0 and 1 use other bases. Ids from 3 up have no configuration.
  for (const Case& c :
       {Case{0, 0x41200000, 0, 0}, Case{1, 0x41220000, 0, 1}, Case{2, 0x41210000, 1, 1}}) {
    const XGpio_Config* config = XGpio_LookupConfig(c.id);
    ASSERT_NE(config, nullptr) << c.id;
    EXPECT_EQ(config->BaseAddress, c.base);
    EXPECT_EQ(config->InterruptPresent, c.irq);
    EXPECT_EQ(config->IsDual, c.dual);
  }
  EXPECT_EQ(XGpio_LookupConfig(3), nullptr);
  XGpio gpio{};
  EXPECT_EQ(XGpio_CfgInitialize(&gpio, XGpio_LookupConfig(2), 0), XST_FAILURE);
}

TEST(XGpioChannels, DirectionAndDataRegisters) {
  VideoRig rig;
  XGpio gpio{};
  ASSERT_EQ(XGpio_CfgInitialize(&gpio, XGpio_LookupConfig(2), rig.base(kGpioPhys)), 0);
  // Channel 1 has data at 0x0 and direction at 0x4, and channel 2 has them at 0x8 and 0xC. A
  // direction bit of 0 makes that pin an output.
  XGpio_SetDataDirection(&gpio, 1, 0);
  XGpio_SetDataDirection(&gpio, 2, 0xFFFFFFFE);
  XGpio_DiscreteWrite(&gpio, 1, 0x5);
  XGpio_DiscreteWrite(&gpio, 2, 0x6);
  // An unknown channel number produces no register write, which the exact list below confirms.
  XGpio_SetDataDirection(&gpio, 3, 0);  // no such channel
  EXPECT_EQ(rig.writes(),
            (std::vector<Pair>{
                {0x41210004, 0}, {0x4121000C, 0xFFFFFFFE}, {0x41210000, 0x5}, {0x41210008, 0x6}}));
  EXPECT_EQ(XGpio_DiscreteRead(&gpio, 1), 0x5u);
  // Channel 2 wrote 0x6, but only bit 0 is an output and that bit of 0x6 is 0, so the read gives
  // 0.
  EXPECT_EQ(XGpio_DiscreteRead(&gpio, 2), 0x0u);  // bit 0 output, the other bits inputs at 0

  // A single-channel device has no channel 2.
  XGpio single{};
  ASSERT_EQ(XGpio_CfgInitialize(&single, XGpio_LookupConfig(0), rig.base(kGpioPhys)), 0);
  rig.board->log().clear();
  // Device 0 is single-channel and shares the same window here. Channel 2 on it is ignored for
  // both write and read without touching any register, and the read returns 0.
  XGpio_DiscreteWrite(&single, 2, 1);
  EXPECT_EQ(XGpio_DiscreteRead(&single, 2), 0u);
  EXPECT_EQ(rig.register_accesses(), 0u);
}

}  // namespace
