/*
 * Drives the video output. DisplayInitialize records the frame buffers and stride, programs and
 * starts the pixel clock for a default 1280x720 mode, and binds the timing controller.
 * DisplayStart derives the clock factors, the generator timing and the read-channel geometry from
 * the current mode, then parks the read channel on currentFrame. The state field gates the later
 * calls: DisplayStart returns at once when running, and DisplayStop returns at once when stopped.
 * DisplaySetMode stops a running display but does not restart it, so a new mode reaches the
 * hardware only at the next DisplayStart.
 */
#include "display_ctrl.h"

#include <cstdio>
#include <cstring>

#include "dynclk.h"
#include "regmap/vtc.h"
#include "xil_io.h"
#include "xstatus.h"

namespace {

constexpr uint32_t kBytesPerPixel = 2;

// Finds and encodes the clock factors for the mode; false (with the message) when
// they cannot be encoded.
bool compute_clock(DisplayController* disp, ClkRegs* regs) {
  ClkParams params;
  // A search that finds nothing leaves params zeroed, and ClkFindReg then rejects them because M
  // is below 2.
  ClkFindParams(disp->mode.freqMHz, &params);
  // Stored before the encoding check, so pixelFreqMHz holds the achieved frequency even when false
  // is returned.
  disp->pixelFreqMHz = params.freqMHz;
  if (!ClkFindReg(regs, &params)) {
    std::printf("Error calculating CLK register values\n\r");
    return false;
  }
  return true;
}

// Turns the mode's absolute sync positions into widths, where the line's total length is the last
// index plus one. Example: width 1280, hSyncStart 1390, hSyncEnd 1430 and hLast 1649 give a front
// porch of 110, a sync of 40 and a back porch of 1650 - 1430 = 220.
VideoTiming timing_of(const VideoMode& mode) {
  VideoTiming t{};
  t.hActive = static_cast<uint16_t>(mode.width);
  t.hFrontPorch = static_cast<uint16_t>(mode.hSyncStart - mode.width);
  t.hSyncWidth = static_cast<uint16_t>(mode.hSyncEnd - mode.hSyncStart);
  t.hBackPorch = static_cast<uint16_t>(mode.hLast + 1 - mode.hSyncEnd);
  t.hSyncPolarity = static_cast<uint16_t>(mode.hSyncPolarity);
  t.vActive = static_cast<uint16_t>(mode.height);
  t.vFrontPorch = static_cast<uint16_t>(mode.vSyncStart - mode.height);
  t.vSyncWidth = static_cast<uint16_t>(mode.vSyncEnd - mode.vSyncStart);
  t.vBackPorch = static_cast<uint16_t>(mode.vLast + 1 - mode.vSyncEnd);
  // The second-field vertical values repeat the first, and interlacing is off below.
  t.vFrontPorch2 = t.vFrontPorch;
  t.vSyncWidth2 = t.vSyncWidth;
  t.vBackPorch2 = t.vBackPorch;
  t.vSyncPolarity = static_cast<uint16_t>(mode.vSyncPolarity);
  t.interlaced = 0;
  return t;
}

// Every value from the generator's own registers, except the field-id polarity and the
// interlacing, which progressive video does not use.
TimingSourceSelect generator_sources() {
  TimingSourceSelect source;
  // Filling every byte with 1 makes each selector field nonzero in one step, whatever the number
  // of fields; only the two below are then zeroed.
  std::memset(&source, 1, sizeof source);
  source.FieldIdPolSrc = 0;
  source.InterlacedSrc = 0;
  return source;
}

// Stops scan-out and collects the read channel's errors: 0, or 9 after clearing them.
int stop_scan_out(DisplayController* disp) {
  XVtc_DisableGenerator(&disp->timingCtl);
  XAxiVdma_DmaStop(disp->vdmaPtr, XAXIVDMA_READ);
  // Spins until the read channel reports idle. State is set to stopped before the error check, so
  // an error return still leaves the display stopped, and a later DisplayStop returns success
  // without checking again.
  while (XAxiVdma_IsBusy(disp->vdmaPtr, XAXIVDMA_READ)) {
  }
  disp->state = DISPLAY_STOPPED;
  if (XAxiVdma_GetDmaChannelErrors(disp->vdmaPtr, XAXIVDMA_READ) != 0) {
    std::printf("Clearing DMA errors...\r\n");
    // An all-ones mask clears every recorded error bit, so the next stop reports only errors that
    // are new.
    XAxiVdma_ClearDmaChannelErrors(disp->vdmaPtr, XAXIVDMA_READ, 0xFFFFFFFF);
    return XST_DMA_ERROR;
  }
  return XST_SUCCESS;
}

}  // namespace

// Fields are filled in the order of the calls, and a failure returns before vdmaPtr and readSetup
// are set, so DisplayStart must not follow a failed initialize.
int DisplayInitialize(DisplayController* disp, XAxiVdma* vdmaInstance, uint16_t vtcDeviceId,
                      uintptr_t vtcBase, uintptr_t clockBase, const uint32_t* frameAddrs,
                      uint32_t stride) {
  disp->clockBase = clockBase;
  // Copies exactly DISPLAY_NUM_FRAMES addresses, so the caller's array must hold at least that
  // many.
  for (int i = 0; i < DISPLAY_NUM_FRAMES; ++i) disp->frameAddrs[i] = frameAddrs[i];
  disp->stride = stride;
  disp->currentFrame = 0;
  disp->state = DISPLAY_STOPPED;
  // Stays the mode until DisplaySetMode replaces it.
  disp->mode = VMODE_1280x720;

  ClkRegs regs;
  if (!compute_clock(disp, &regs)) return XST_FAILURE;
  if (disp->clockBase == 0) return XST_FAILURE;  // the clock generator's window is not mapped
  ClkWriteReg(&regs, disp->clockBase);
  // The only place the clock is started without being stopped first; DisplayStart stops it and
  // starts it again after rewriting the words.
  ClkStart(disp->clockBase);

  XVtc_Config* vtcConfig = XVtc_LookupConfig(vtcDeviceId);
  if (vtcConfig == nullptr) return XST_FAILURE;
  // Binds the timing controller instance to vtcBase; the generator stays disabled until
  // DisplayStart.
  if (XVtc_CfgInitialize(&disp->timingCtl, vtcConfig, vtcBase) != XST_SUCCESS) return XST_FAILURE;

  disp->vdmaPtr = vdmaInstance;
  disp->readSetup.frameDelay = 0;
  // Reads the frame stores circularly, with frame delay, sync and the frame counter off;
  // DisplayStart parks the channel on one frame.
  disp->readSetup.circular = 1;
  disp->readSetup.syncEnable = 0;
  disp->readSetup.syncSource = 0;
  disp->readSetup.frameCounterEnable = 0;
  return XST_SUCCESS;
}

int DisplayStart(DisplayController* disp) {
  std::printf("display start entered\n\r");
  // Returns without reprogramming anything, so a new mode or clock is applied only after
  // DisplaySetMode has stopped the display.
  if (disp->state == DISPLAY_RUNNING) return XST_SUCCESS;

  ClkRegs regs;
  if (!compute_clock(disp, &regs)) return XST_FAILURE;
  if (disp->clockBase == 0) return XST_FAILURE;
  ClkWriteReg(&regs, disp->clockBase);
  // The clock is stopped and started again after the new words are written; each call waits on the
  // status bit, so on return the generator reports running.
  ClkStop(disp->clockBase);
  ClkStart(disp->clockBase);

  const VideoTiming timing = timing_of(disp->mode);
  const TimingSourceSelect source = generator_sources();
  const uintptr_t control = disp->timingCtl.BaseAddress + regmap::vtc::kControl;
  // A read-modify-write sets the register-update bit and keeps the control register's other bits,
  // before the new timing and source are written.
  Xil_Out32(control, Xil_In32(control) | regmap::vtc::kControlRegisterUpdate);
  XVtc_SetGeneratorTiming(&disp->timingCtl, &timing);
  XVtc_SetSource(&disp->timingCtl, &source);
  XVtc_EnableGenerator(&disp->timingCtl);

  VdmaChannelSetup& setup = disp->readSetup;
  setup.vSize = static_cast<int>(disp->mode.height);
  // The bytes read per line are separate from strideBytes, the distance between line starts. For
  // example, a width of 1280 reads 2560 bytes, and the stride may be larger.
  setup.hSizeBytes = static_cast<int>(disp->mode.width * kBytesPerPixel);
  setup.strideBytes = static_cast<int>(disp->stride);
  for (int i = 0; i < DISPLAY_NUM_FRAMES; ++i) setup.frameStoreAddrs[i] = disp->frameAddrs[i];
  setup.parkFrame = disp->currentFrame;

  // Each failing step below returns with the generator already enabled and state still stopped, so
  // a later DisplayStart runs the whole sequence again.
  int status = XAxiVdma_DmaConfig(disp->vdmaPtr, XAXIVDMA_READ, &setup);
  if (status != XST_SUCCESS) {
    std::printf("Read channel config failed %d\r\n", status);
    return XST_FAILURE;
  }
  status = XAxiVdma_DmaSetBufferAddr(disp->vdmaPtr, XAXIVDMA_READ, setup.frameStoreAddrs);
  if (status != XST_SUCCESS) {
    std::printf("Read channel set buffer address failed %d\r\n", status);
    return XST_FAILURE;
  }
  status = XAxiVdma_DmaStart(disp->vdmaPtr, XAXIVDMA_READ);
  if (status != XST_SUCCESS) {
    std::printf("Start read transfer failed %d\r\n", status);
    return XST_FAILURE;
  }
  // Parks the started channel on currentFrame, the same frame named in readSetup.parkFrame.
  status = XAxiVdma_StartParking(disp->vdmaPtr, disp->currentFrame, XAXIVDMA_READ);
  if (status != XST_SUCCESS) {
    std::printf("Unable to park the channel %d\r\n", status);
    return XST_FAILURE;
  }
  // Reached only when all four read-channel steps succeed.
  disp->state = DISPLAY_RUNNING;
  return XST_SUCCESS;
}

int DisplayStop(DisplayController* disp) {
  if (disp->state == DISPLAY_STOPPED) return XST_SUCCESS;
  return stop_scan_out(disp);
}

int DisplaySetMode(DisplayController* disp, const VideoMode* newMode) {
  if (disp->state == DISPLAY_RUNNING) {
    // A stop that reports DMA errors aborts the change, even though the display is already stopped
    // by then.
    const int status = stop_scan_out(disp);
    if (status != XST_SUCCESS) {
      std::printf("Cannot change mode, unable to stop display %d\r\n", status);
      return XST_FAILURE;
    }
  }
  // The mode is copied byte for byte; the hardware is not touched until the next DisplayStart.
  std::memcpy(&disp->mode, newMode, sizeof disp->mode);
  return XST_SUCCESS;
}

int DisplayChangeFrame(DisplayController* disp, int frameIndex) {
  // Stored even when the display is stopped, so the next DisplayStart parks on this frame.
  disp->currentFrame = frameIndex;
  if (disp->state != DISPLAY_RUNNING) return XST_SUCCESS;
  const int status = XAxiVdma_StartParking(disp->vdmaPtr, frameIndex, XAXIVDMA_READ);
  if (status != XST_SUCCESS) {
    std::printf("Cannot change frame, unable to start parking %d\r\n", status);
    return XST_FAILURE;
  }
  return XST_SUCCESS;
}
