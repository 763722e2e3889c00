// The timing controller driver against the emulated core.
#include "vtc/xvtc.h"

#include <cstring>

#include <gtest/gtest.h>

#include "video_rig.h"
#include "xstatus.h"

namespace {

using fctest::kVtcPhys;
using fctest::VideoRig;

// The horizontal parts sum to 1280 + 110 + 40 + 220 = 1650 per line and the vertical parts to 720
// + 5 + 5 + 20 = 750 lines; the last two values set both sync polarities.
constexpr VideoTiming k720p = {1280, 110, 40, 220, 1, 720, 5, 5, 20, 5, 5, 20, 1, 0};

class XVtcTest : public testing::Test {
 protected:
  void SetUp() override {
    // The rig cleared its log in its constructor, so writes() afterwards shows only this
    // initialisation.
    ASSERT_EQ(XVtc_CfgInitialize(&vtc_, XVtc_LookupConfig(0), rig_.base(kVtcPhys)), 0);
  }
  uint32_t reg(uint32_t offset) const { return rig_.reg(kVtcPhys, offset); }

  VideoRig rig_;
  XVtc vtc_{};
};

TEST(XVtcConfig, DisplayAndInputControllers) {
  ASSERT_NE(XVtc_LookupConfig(0), nullptr);
  EXPECT_EQ(XVtc_LookupConfig(0)->BaseAddress, 0x43C00000u);
  ASSERT_NE(XVtc_LookupConfig(1), nullptr);
  EXPECT_EQ(XVtc_LookupConfig(1)->BaseAddress, 0x43C20000u);
  EXPECT_EQ(XVtc_LookupConfig(2), nullptr);
  XVtc vtc{};
  EXPECT_EQ(XVtc_CfgInitialize(&vtc, XVtc_LookupConfig(0), 0), XST_FAILURE);
}

TEST_F(XVtcTest, Initialize_ResetsTheCore) {
  // Initialisation is a single write of 0x80000000 to the control register, which then reads back
  // 0.
  EXPECT_EQ(rig_.writes(), (std::vector<std::pair<uint64_t, uint32_t>>{{0x43C00000, 0x80000000}}));
  EXPECT_EQ(reg(0x000), 0u);
}

TEST_F(XVtcTest, GeneratorTiming_720p) {
  XVtc_SetGeneratorTiming(&vtc_, &k720p);
  EXPECT_EQ(reg(0x060), 1280u | 720u << 16);
  EXPECT_EQ(reg(0x068), 0u);
  // Line length is the sum of the horizontal parts, 1650 clocks.
  EXPECT_EQ(reg(0x070), 1650u);
  EXPECT_EQ(reg(0x074), 750u | 750u << 16);
  // Horizontal sync runs from 1280 + 110 = 1390 to 1390 + 40 = 1430.
  EXPECT_EQ(reg(0x078), 1390u | 1430u << 16);
  // Vertical sync runs from 720 + 5 = 725 to 730.
  EXPECT_EQ(reg(0x080), 725u | 730u << 16);
  EXPECT_EQ(reg(0x06C), 0x7Fu);
}

TEST_F(XVtcTest, GeneratorTiming_PolarityBits) {
  struct Case {
    uint16_t h, v;
    uint32_t polarity;
  };
  // The polarity register is 0x70 with 0x0A added for horizontal polarity and 0x05 for vertical,
  // so both together give 0x7F.
  for (const Case& c : {Case{1, 1, 0x7F}, Case{0, 0, 0x70}, Case{1, 0, 0x7A}, Case{0, 1, 0x75}}) {
    VideoTiming t = k720p;
    t.hSyncPolarity = c.h;
    t.vSyncPolarity = c.v;
    XVtc_SetGeneratorTiming(&vtc_, &t);
    EXPECT_EQ(reg(0x06C), c.polarity) << c.h << c.v;
  }
}

TEST_F(XVtcTest, Source_GeneratorRegistersSelected) {
  TimingSourceSelect source;
  // Setting every byte to 1 makes each selection field non-zero before the two fields are cleared.
  // The generator-enable bit 0x4 survives both calls, and an all-zero selection leaves only that
  // bit.
  std::memset(&source, 1, sizeof source);
  source.FieldIdPolSrc = 0;
  source.InterlacedSrc = 0;
  XVtc_EnableGenerator(&vtc_);
  XVtc_SetSource(&vtc_, &source);
  EXPECT_EQ(reg(0x000), 0x03F7EF00u | 0x4);  // bits 8-11, 13-18, 20-25; 19 clear
  const TimingSourceSelect none{};
  XVtc_SetSource(&vtc_, &none);
  EXPECT_EQ(reg(0x000), 0x4u);
}

TEST_F(XVtcTest, EnableDisableGenerator_KeepOtherBits) {
  const uintptr_t control = rig_.base(kVtcPhys);
  // Bit 1 is set directly in the control register, so the test can check that enabling and
  // disabling change only bit 0x4.
  platform::write32(reinterpret_cast<volatile void*>(control), 0x2);
  XVtc_EnableGenerator(&vtc_);
  EXPECT_EQ(reg(0x000), 0x6u);
  XVtc_DisableGenerator(&vtc_);
  EXPECT_EQ(reg(0x000), 0x2u);
}

}  // namespace
