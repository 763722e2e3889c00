/*
 * Drives the generator of a video timing controller through 32-bit registers at a mapped base.
 * XVtc_CfgInitialize copies the configuration, writes the reset value to the control register and
 * marks the instance ready. Every other call returns silently unless it is ready.
 * XVtc_SetGeneratorTiming turns porch and sync widths into absolute positions and packs pairs of
 * them into single registers. XVtc_SetSource and the enable calls both read-modify-write the
 * control register, so each keeps the other's bits.
 */
#include "xvtc.h"

#include <cstring>

#include "regmap/vtc.h"
#include "xil_io.h"
#include "xstatus.h"

namespace vtc = regmap::vtc;

namespace {

// The control bit each source flag drives. Horizontal and vertical active size live in
// one generator register and share one bit.
struct SourceBit {
  // A pointer to one byte-sized flag of TimingSourceSelect, read with ->*.
  uint8_t TimingSourceSelect::*flag;
  uint32_t bit;
};
// Row order does not matter because the bits are ORed. Two rows share kSrcActiveSize, so either
// active-size flag sets it.
constexpr SourceBit kSourceBits[] = {
    {&TimingSourceSelect::FieldIdPolSrc, vtc::kSrcFieldIdPolarity},
    {&TimingSourceSelect::ActiveChromaPolSrc, vtc::kSrcActiveChromaPolarity},
    {&TimingSourceSelect::ActiveVideoPolSrc, vtc::kSrcActiveVideoPolarity},
    {&TimingSourceSelect::HSyncPolSrc, vtc::kSrcHSyncPolarity},
    {&TimingSourceSelect::VSyncPolSrc, vtc::kSrcVSyncPolarity},
    {&TimingSourceSelect::HBlankPolSrc, vtc::kSrcHBlankPolarity},
    {&TimingSourceSelect::VBlankPolSrc, vtc::kSrcVBlankPolarity},
    {&TimingSourceSelect::VChromaSrc, vtc::kSrcVChroma},
    {&TimingSourceSelect::VActiveSrc, vtc::kSrcActiveSize},
    {&TimingSourceSelect::VBackPorchSrc, vtc::kSrcVBackPorch},
    {&TimingSourceSelect::VSyncSrc, vtc::kSrcVSync},
    {&TimingSourceSelect::VFrontPorchSrc, vtc::kSrcVFrontPorch},
    {&TimingSourceSelect::VTotalSrc, vtc::kSrcVTotal},
    {&TimingSourceSelect::HActiveSrc, vtc::kSrcActiveSize},
    {&TimingSourceSelect::HBackPorchSrc, vtc::kSrcHBackPorch},
    {&TimingSourceSelect::HSyncSrc, vtc::kSrcHSync},
    {&TimingSourceSelect::HFrontPorchSrc, vtc::kSrcHFrontPorch},
    {&TimingSourceSelect::HTotalSrc, vtc::kSrcHTotal},
    {&TimingSourceSelect::InterlacedSrc, vtc::kSrcInterlaced},
};
// Each flag is one byte, so the count of rows must equal the struct's size; adding a flag without
// a row stops the build.
static_assert(sizeof kSourceBits / sizeof kSourceBits[0] == sizeof(TimingSourceSelect));

uint32_t pair(uint32_t low, uint32_t high) {
  // Each half is masked, so a value too wide for its field is cut instead of spilling into the
  // other half.
  return (low & vtc::kLowMask) | ((high << vtc::kHighShift) & vtc::kHighMask);
}

void write(const XVtc* inst, uint32_t offset, uint32_t value) {
  Xil_Out32(inst->BaseAddress + offset, value);
}

void update_control(const XVtc* inst, uint32_t clear, uint32_t set) {
  const uint32_t control = Xil_In32(inst->BaseAddress + vtc::kControl);
  // The clear mask is applied before the set bits, so a bit named in both ends up set.
  write(inst, vtc::kControl, (control & ~clear) | set);
}

}  // namespace

XVtc_Config* XVtc_LookupConfig(uint16_t DeviceId) {
  // Linear search; the first entry with the id wins.
  for (XVtc_Config& config : XVtc_ConfigTable)
    if (config.DeviceId == DeviceId) return &config;
  return nullptr;
}

int XVtc_CfgInitialize(XVtc* InstancePtr, const XVtc_Config* CfgPtr, uintptr_t EffectiveAddr) {
  // On rejection the instance is left untouched, including IsReady.
  if (InstancePtr == nullptr || CfgPtr == nullptr || EffectiveAddr == 0) return XST_FAILURE;
  std::memset(InstancePtr, 0, sizeof *InstancePtr);
  InstancePtr->Config = *CfgPtr;
  InstancePtr->BaseAddress = EffectiveAddr;
  // The reset is written before IsReady is set, so no other call can reach the core until it has
  // been reset.
  write(InstancePtr, vtc::kControl, vtc::kControlReset);
  InstancePtr->IsReady = 1;
  return XST_SUCCESS;
}

// Positions count from the first active pixel (line): active video, front porch, sync,
// back porch.
void XVtc_SetGeneratorTiming(XVtc* InstancePtr, const VideoTiming* Timing) {
  if (InstancePtr == nullptr || !InstancePtr->IsReady || Timing == nullptr) return;
  const VideoTiming& t = *Timing;
  // The sums are done in 32 bits. For example, an hActive of 1280 with porches 110 and 220 and a
  // sync of 40 gives a sync from 1390 to 1430 and a total of 1650.
  const uint32_t h_sync_start = uint32_t{t.hActive} + t.hFrontPorch;
  const uint32_t h_sync_end = h_sync_start + t.hSyncWidth;
  const uint32_t h_total = h_sync_end + t.hBackPorch;
  const uint32_t v0_sync_start = uint32_t{t.vActive} + t.vFrontPorch;
  const uint32_t v0_sync_end = v0_sync_start + t.vSyncWidth;
  const uint32_t v0_total = v0_sync_end + t.vBackPorch;
  // The second field adds its own porches and sync to the same active height. With all three at
  // zero, as in progressive video, its sync start, sync end and total all equal vActive.
  const uint32_t v1_sync_start = uint32_t{t.vActive} + t.vFrontPorch2;
  const uint32_t v1_sync_end = v1_sync_start + t.vSyncWidth2;
  const uint32_t v1_total = v1_sync_end + t.vBackPorch2;

  write(InstancePtr, vtc::kGenActiveSize, pair(t.hActive, t.vActive));
  write(InstancePtr, vtc::kGenEncoding, t.interlaced ? vtc::kEncodingInterlaced : 0);
  // The horizontal total fills only the low half.
  write(InstancePtr, vtc::kGenHSize, h_total & vtc::kLowMask);
  write(InstancePtr, vtc::kGenVSize, pair(v0_total, v1_total));
  write(InstancePtr, vtc::kGenHSync, pair(h_sync_start, h_sync_end));
  // Vertical blank and sync change at the first pixel of the horizontal blank and at
  // the horizontal sync.
  write(InstancePtr, vtc::kGenF0VBlankH, pair(t.hActive, t.hActive));
  write(InstancePtr, vtc::kGenF0VSyncV, pair(v0_sync_start, v0_sync_end));
  // Vertical sync starts and ends at the same pixel, the start of horizontal sync.
  write(InstancePtr, vtc::kGenF0VSyncH, pair(h_sync_start, h_sync_start));
  write(InstancePtr, vtc::kGenF1VBlankH, pair(t.hActive, t.hActive));
  write(InstancePtr, vtc::kGenF1VSyncV, pair(v1_sync_start, v1_sync_end));
  write(InstancePtr, vtc::kGenF1VSyncH, pair(h_sync_start, h_sync_start));

  // Active video, chroma and field id always get their polarity bits; each sync polarity flag also
  // sets the matching blank bit.
  uint32_t polarity = vtc::kPolActiveVideo | vtc::kPolActiveChroma | vtc::kPolFieldId;
  if (t.hSyncPolarity) polarity |= vtc::kPolHBlank | vtc::kPolHSync;
  if (t.vSyncPolarity) polarity |= vtc::kPolVBlank | vtc::kPolVSync;
  write(InstancePtr, vtc::kGenPolarity, polarity);
}

void XVtc_SetSource(XVtc* InstancePtr, const TimingSourceSelect* Source) {
  if (InstancePtr == nullptr || !InstancePtr->IsReady || Source == nullptr) return;
  uint32_t bits = 0;
  // Any nonzero flag counts as set.
  for (const SourceBit& s : kSourceBits)
    if (Source->*s.flag) bits |= s.bit;
  // Every source bit is cleared first, so a flag of 0 clears its bit. Bits outside kSrcMask, such
  // as the generator enable, are kept.
  update_control(InstancePtr, vtc::kSrcMask, bits);
}

void XVtc_EnableGenerator(XVtc* InstancePtr) {
  if (InstancePtr == nullptr || !InstancePtr->IsReady) return;
  update_control(InstancePtr, 0, vtc::kControlGeneratorEnable);
}

void XVtc_DisableGenerator(XVtc* InstancePtr) {
  if (InstancePtr == nullptr || !InstancePtr->IsReady) return;
  update_control(InstancePtr, vtc::kControlGeneratorEnable, 0);
}
