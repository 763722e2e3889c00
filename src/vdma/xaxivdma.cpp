/*
 * Drives the video DMA's two channels through memory-mapped registers. Every public call first
 * goes through channel(), which yields nothing until CfgInitialize has marked the instance ready,
 * and also when the direction is unknown or the core lacks that channel. CfgInitialize zeroes the
 * instance, sets up each channel's register map and alignment, and resets every present channel.
 * The expected order of calls is DmaConfig, then DmaSetBufferAddr, then DmaStart: DmaConfig keeps
 * the line count in the channel, and DmaStart writes it last, only once the run bit has taken
 * effect. StartParking needs a running channel.
 */
#include "xaxivdma.h"

#include <cstring>

#include "xil_io.h"
#include "xstatus.h"

namespace vdma = regmap::vdma;

namespace {

// The channel of a direction, or null when the core has none (or is not set up).
XAxiVdma_Channel* channel(XAxiVdma* inst, uint16_t direction) {
  // IsReady is zero from the memset until the end of set-up, so calls made before CfgInitialize,
  // or after a failed one, find no channel.
  if (inst == nullptr || !inst->IsReady) return nullptr;
  XAxiVdma_Channel* ch = direction == XAXIVDMA_READ    ? &inst->ReadChannel
                         : direction == XAXIVDMA_WRITE ? &inst->WriteChannel
                                                       : nullptr;
  // IsValid comes from the config's HasMm2S or HasS2Mm flag.
  return ch != nullptr && ch->IsValid ? ch : nullptr;
}

uint32_t reg_read(const XAxiVdma_Channel* ch, uint32_t offset) {
  return Xil_In32(ch->ChanBase + offset);
}

void reg_write(const XAxiVdma_Channel* ch, uint32_t offset, uint32_t value) {
  Xil_Out32(ch->ChanBase + offset, value);
}

bool resetting(const XAxiVdma_Channel* ch) {
  // The reset bit reads back as set until the reset has finished.
  return (reg_read(ch, ch->Regs->control) & vdma::kControlReset) != 0;
}

bool running(const XAxiVdma_Channel* ch) {
  // Both conditions are needed: a run bit that is set while the status still shows halted is not
  // counted as running.
  return (reg_read(ch, ch->Regs->control) & vdma::kControlRun) != 0 &&
         (reg_read(ch, ch->Regs->status) & vdma::kStatusHalted) == 0;
}

void init_channel(XAxiVdma_Channel* ch, uintptr_t base, const vdma::ChannelRegs* regs, int present,
                  int has_dre, int word_bits, int frames) {
  ch->ChanBase = base;
  ch->Regs = regs;
  ch->IsValid = present;
  // Without a realignment engine, frames must start on a memory word.
  ch->AddrAlign = has_dre ? 1 : word_bits / 8;
  // DmaSetBufferAddr writes one start address for each of these frames.
  ch->NumFrames = frames;
  // A zero line count marks the channel as never configured, and DmaStart refuses it.
  ch->Vsize = 0;
}

// Resets a channel and waits a bounded time for the reset to complete.
bool reset_channel(XAxiVdma* inst, uint16_t direction) {
  XAxiVdma_Reset(inst, direction);
  // The loop polls without any delay, so the time limit depends on register read speed.
  // ResetNotDone returns 0 for a missing channel, which counts as a reset that finished.
  for (int poll = 0; poll < XAXIVDMA_RESET_POLLS; ++poll)
    if (!XAxiVdma_ResetNotDone(inst, direction)) return true;
  return false;
}

}  // namespace

XAxiVdma_Config* XAxiVdma_LookupConfig(uint16_t DeviceId) {
  for (XAxiVdma_Config& config : XAxiVdma_ConfigTable)
    if (config.DeviceId == DeviceId) return &config;
  return nullptr;
}

int XAxiVdma_CfgInitialize(XAxiVdma* InstancePtr, const XAxiVdma_Config* CfgPtr,
                           uintptr_t EffectiveAddr) {
  // Returns before the instance is touched.
  if (InstancePtr == nullptr || CfgPtr == nullptr || EffectiveAddr == 0) return XST_FAILURE;
  std::memset(InstancePtr, 0, sizeof *InstancePtr);
  InstancePtr->Config = *CfgPtr;
  InstancePtr->BaseAddr = EffectiveAddr;
  InstancePtr->MaxNumFrames = CfgPtr->MaxFrameStoreNum;
  init_channel(&InstancePtr->ReadChannel, EffectiveAddr, &vdma::kRead, CfgPtr->HasMm2S,
               CfgPtr->HasMm2SDRE, CfgPtr->Mm2SWordLen, CfgPtr->MaxFrameStoreNum);
  init_channel(&InstancePtr->WriteChannel, EffectiveAddr, &vdma::kWrite, CfgPtr->HasS2Mm,
               CfgPtr->HasS2MmDRE, CfgPtr->S2MmWordLen, CfgPtr->MaxFrameStoreNum);
  // This must be set before the resets, because Reset and ResetNotDone reach the channel through
  // channel(), which needs IsReady.
  InstancePtr->IsReady = 1;
  const uint16_t directions[] = {XAXIVDMA_READ, XAXIVDMA_WRITE};
  for (uint16_t direction : directions) {
    if (channel(InstancePtr, direction) == nullptr) continue;
    if (!reset_channel(InstancePtr, direction)) {
      // When this is cleared, every later call finds no channel until set-up succeeds again.
      InstancePtr->IsReady = 0;
      return XST_FAILURE;
    }
  }
  return XST_SUCCESS;
}

int XAxiVdma_DmaConfig(XAxiVdma* InstancePtr, uint16_t Direction, const VdmaChannelSetup* Setup) {
  XAxiVdma_Channel* ch = channel(InstancePtr, Direction);
  if (ch == nullptr) return XST_DEVICE_NOT_FOUND;
  // Each size must fit its register field, and the frame delay must fit in four bits. Any non-zero
  // mode flag counts as on.
  if (Setup == nullptr || Setup->vSize < 1 || Setup->vSize > static_cast<int>(vdma::kVsizeMask) ||
      Setup->hSizeBytes < 1 || Setup->hSizeBytes > static_cast<int>(vdma::kHsizeMask) ||
      Setup->strideBytes < 1 || Setup->strideBytes > static_cast<int>(vdma::kStrideMask) ||
      Setup->frameDelay < 0 || Setup->frameDelay > 15)
    return XST_INVALID_PARAM;
  if (resetting(ch)) return XST_DEVICE_BUSY;

  // A read-modify-write keeps the control bits that this call does not set, such as the run bit.
  uint32_t control = reg_read(ch, ch->Regs->control);
  const auto set = [&control](uint32_t bit, int on) {
    control = on ? control | bit : control & ~bit;
  };
  set(vdma::kControlCircular, Setup->circular);
  set(vdma::kControlGenlock, Setup->syncEnable);
  set(vdma::kControlGenlockSource, Setup->syncSource);
  set(vdma::kControlFrameCount, Setup->frameCounterEnable);
  reg_write(ch, ch->Regs->control, control);
  reg_write(ch, ch->Regs->hsize, static_cast<uint32_t>(Setup->hSizeBytes));
  reg_write(ch, ch->Regs->delay_stride,
            static_cast<uint32_t>(Setup->strideBytes) |
                (static_cast<uint32_t>(Setup->frameDelay) << vdma::kFrameDelayShift));
  // The line count is only stored here; the vsize register is written by DmaStart.
  ch->Vsize = Setup->vSize;
  return XST_SUCCESS;
}

int XAxiVdma_DmaSetBufferAddr(XAxiVdma* InstancePtr, uint16_t Direction,
                              const uint32_t* BufferAddrSet) {
  XAxiVdma_Channel* ch = channel(InstancePtr, Direction);
  if (ch == nullptr) return XST_DEVICE_NOT_FOUND;
  if (BufferAddrSet == nullptr) return XST_INVALID_PARAM;
  // Every address is checked before any is written, so one bad address leaves all the registers as
  // they were. Example: with a 64-bit word and no DRE, AddrAlign is 8 and 0x10000004 is rejected.
  // BufferAddrSet must hold NumFrames entries.
  for (int i = 0; i < ch->NumFrames; ++i)
    if (BufferAddrSet[i] % static_cast<uint32_t>(ch->AddrAlign) != 0) return XST_INVALID_PARAM;
  if (resetting(ch)) return XST_DEVICE_BUSY;
  // The start-address registers are consecutive 32-bit words.
  for (int i = 0; i < ch->NumFrames; ++i)
    reg_write(ch, ch->Regs->start_address + 4 * static_cast<uint32_t>(i), BufferAddrSet[i]);
  return XST_SUCCESS;
}

int XAxiVdma_DmaStart(XAxiVdma* InstancePtr, uint16_t Direction) {
  XAxiVdma_Channel* ch = channel(InstancePtr, Direction);
  if (ch == nullptr) return XST_DEVICE_NOT_FOUND;
  if (ch->Vsize == 0) return XST_FAILURE;  // never configured
  if (resetting(ch)) return XST_DEVICE_BUSY;
  reg_write(ch, ch->Regs->control, reg_read(ch, ch->Regs->control) | vdma::kControlRun);
  bool halted = true;
  // Polls until the halted bit clears or the poll limit is reached.
  for (int poll = 0; poll < XAXIVDMA_RESET_POLLS && halted; ++poll)
    halted = (reg_read(ch, ch->Regs->status) & vdma::kStatusHalted) != 0;
  // The vsize register is left unwritten, so no transfers begin.
  if (halted) return XST_DMA_ERROR;
  reg_write(ch, ch->Regs->vsize, static_cast<uint32_t>(ch->Vsize));
  return XST_SUCCESS;
}

int XAxiVdma_StartParking(XAxiVdma* InstancePtr, int FrameIndex, uint16_t Direction) {
  XAxiVdma_Channel* ch = channel(InstancePtr, Direction);
  if (ch == nullptr) return XST_DEVICE_NOT_FOUND;
  // The frame index fits a four-bit field in the park register.
  if (FrameIndex < 0 || FrameIndex > 15) return XST_INVALID_PARAM;
  if (!running(ch)) return XST_FAILURE;
  const uint32_t frame = static_cast<uint32_t>(FrameIndex);
  // One park register at the core's base serves both channels. Only the writable bits are kept,
  // and only this direction's frame field is replaced.
  uint32_t park = Xil_In32(InstancePtr->BaseAddr + vdma::kPark) & vdma::kParkWritable;
  if (Direction == XAXIVDMA_READ)
    park = (park & ~vdma::kParkReadFrameMask) | (frame << vdma::kParkReadFrameShift);
  else
    park = (park & ~vdma::kParkWriteFrameMask) | (frame << vdma::kParkWriteFrameShift);
  Xil_Out32(InstancePtr->BaseAddr + vdma::kPark, park);
  // Clearing circular mode makes the channel stay on the parked frame.
  reg_write(ch, ch->Regs->control, reg_read(ch, ch->Regs->control) & ~vdma::kControlCircular);
  return XST_SUCCESS;
}

void XAxiVdma_DmaStop(XAxiVdma* InstancePtr, uint16_t Direction) {
  XAxiVdma_Channel* ch = channel(InstancePtr, Direction);
  if (ch == nullptr) return;
  // Clears the run bit and returns without waiting for the channel to halt.
  reg_write(ch, ch->Regs->control, reg_read(ch, ch->Regs->control) & ~vdma::kControlRun);
}

int XAxiVdma_IsBusy(XAxiVdma* InstancePtr, uint16_t Direction) {
  XAxiVdma_Channel* ch = channel(InstancePtr, Direction);
  if (ch == nullptr) return 0;
  // Returns 0 for a missing channel, and also once either the halted or the idle bit is set.
  return (reg_read(ch, ch->Regs->status) & (vdma::kStatusHalted | vdma::kStatusIdle)) == 0;
}

uint32_t XAxiVdma_GetDmaChannelErrors(XAxiVdma* InstancePtr, uint16_t Direction) {
  XAxiVdma_Channel* ch = channel(InstancePtr, Direction);
  if (ch == nullptr) return 0;
  return reg_read(ch, ch->Regs->status) & vdma::kStatusErrorMask;
}

int XAxiVdma_ClearDmaChannelErrors(XAxiVdma* InstancePtr, uint16_t Direction, uint32_t ErrorMask) {
  XAxiVdma_Channel* ch = channel(InstancePtr, Direction);
  if (ch == nullptr) return XST_DEVICE_NOT_FOUND;
  // Error bits clear when written with 1; only they are written.
  reg_write(ch, ch->Regs->status, ErrorMask & vdma::kStatusErrorMask);
  return XST_SUCCESS;
}

void XAxiVdma_Reset(XAxiVdma* InstancePtr, uint16_t Direction) {
  XAxiVdma_Channel* ch = channel(InstancePtr, Direction);
  if (ch == nullptr) return;
  // The control word written holds only the reset bit, so the mode bits set by DmaConfig are not
  // kept in this write.
  reg_write(ch, ch->Regs->control, vdma::kControlReset);
}

int XAxiVdma_ResetNotDone(XAxiVdma* InstancePtr, uint16_t Direction) {
  XAxiVdma_Channel* ch = channel(InstancePtr, Direction);
  if (ch == nullptr) return 0;
  return resetting(ch);
}
