/*
 * Captures a fixed 1280 x 720 input into caller-given frame buffers through the VDMA write
 * channel, with a GPIO channel to enable the input and another to read its ready bit.
 * VideoInitialize must run first: it fills every field the other calls read, enables the input and
 * blocks until it is ready. The state goes from VIDEO_NO_INPUT to VIDEO_DETECTED on readiness, to
 * VIDEO_CAPTURING when VideoStart programs, starts and parks the channel, and back to
 * VIDEO_DETECTED when VideoStop resets it. VideoChangeFrame moves the parked buffer, and
 * VideoDetect repeats the wait.
 */
#include "video_capture.h"

#include <cstdio>

#include "platform/platform.h"
#include "xstatus.h"

namespace {

constexpr unsigned kEnableChannel = 1;  // bit 0 enables the input
constexpr unsigned kReadyChannel = 2;   // bit 0 reads 1 once the input is ready
// Zero direction bits make every pin of the enable channel an output.
constexpr uint32_t kAllOutputs = 0;
// Only bit 0 of the ready channel is an input.
constexpr uint32_t kBit0Input = 1;
constexpr uint32_t kInputEnable = 1;
constexpr unsigned kSettleSeconds = 3;
// Each pixel takes 2 bytes, so a 1280-pixel line is 2560 bytes.
constexpr uint32_t kBytesPerPixel = 2;

// The input is not measured: once it is ready, it is taken to be 1280 x 720.
constexpr VideoTiming kInputTiming = {
    /*hActive=*/1280,    /*hFrontPorch=*/110, /*hSyncWidth=*/40, /*hBackPorch=*/220,
    /*hSyncPolarity=*/1, /*vActive=*/720,     /*vFrontPorch=*/5, /*vSyncWidth=*/6,
    /*vBackPorch=*/21,   /*vFrontPorch2=*/0,  /*vSyncWidth2=*/0, /*vBackPorch2=*/0,
    /*vSyncPolarity=*/1, /*interlaced=*/0,
};

// Waits, without limit, for the input to report ready, lets it settle and records its
// timing.
void wait_for_input(CaptureController* capt) {
  // The whole channel is read, so any nonzero value ends the wait.
  while (XGpio_DiscreteRead(&capt->gpio, kReadyChannel) == 0) {
  }
  platform::sleep(kSettleSeconds);
  capt->inputTiming = kInputTiming;
  capt->state = VIDEO_DETECTED;
}

}  // namespace

int VideoInitialize(CaptureController* capt, XAxiVdma* vdmaInstance, uint16_t vtcDeviceId,
                    uint16_t gpioDeviceId, uintptr_t vtcBase, uintptr_t gpioBase,
                    const uint32_t* frameAddrs, uint32_t stride, int startOnDetect) {
  (void)vtcDeviceId;
  (void)vtcBase;
  // These fields are set before the GPIO is touched, so after a GPIO failure the controller still
  // holds its buffers and stays in VIDEO_NO_INPUT, where VideoStart refuses with XST_NO_INPUT.
  capt->currentFrame = 0;
  for (int i = 0; i < VIDEO_NUM_FRAMES; ++i) capt->frameAddrs[i] = frameAddrs[i];
  capt->vdmaPtr = vdmaInstance;
  capt->startOnDetect = startOnDetect;
  capt->stride = stride;
  capt->state = VIDEO_NO_INPUT;
  capt->writeSetup.frameDelay = 0;
  capt->writeSetup.circular = 1;
  capt->writeSetup.syncEnable = 0;
  capt->writeSetup.syncSource = 0;
  capt->writeSetup.frameCounterEnable = 0;

  std::printf("Video Init started\n\r");
  XGpio_Config* gpioConfig = XGpio_LookupConfig(gpioDeviceId);
  if (gpioConfig == nullptr ||
      XGpio_CfgInitialize(&capt->gpio, gpioConfig, gpioBase) != XST_SUCCESS) {
    std::printf("XGPIO video Init failed\n\r");
    return XST_FAILURE;
  }
  // Both directions are set before the enable bit is written.
  XGpio_SetDataDirection(&capt->gpio, kEnableChannel, kAllOutputs);
  XGpio_SetDataDirection(&capt->gpio, kReadyChannel, kBit0Input);
  XGpio_DiscreteWrite(&capt->gpio, kEnableChannel, kInputEnable);

  wait_for_input(capt);
  // VideoStart's status is discarded: initialisation returns XST_SUCCESS even if the start fails,
  // and the state then stays VIDEO_DETECTED.
  if (capt->startOnDetect) VideoStart(capt);
  std::printf("Video init : OK\n\r");
  return XST_SUCCESS;
}

// A second start while capturing returns 0 without programming the channel again.
int VideoStart(CaptureController* capt) {
  if (capt->state == VIDEO_NO_INPUT) return XST_NO_INPUT;
  if (capt->state == VIDEO_CAPTURING) return XST_SUCCESS;

  VdmaChannelSetup& setup = capt->writeSetup;
  // For the fixed timing this gives 720 lines of 1280 * 2 = 2560 bytes, each placed stride bytes
  // after the previous one.
  setup.vSize = capt->inputTiming.vActive;
  setup.hSizeBytes = static_cast<int>(capt->inputTiming.hActive * kBytesPerPixel);
  setup.strideBytes = static_cast<int>(capt->stride);
  for (int i = 0; i < VIDEO_NUM_FRAMES; ++i) setup.frameStoreAddrs[i] = capt->frameAddrs[i];
  setup.parkFrame = capt->currentFrame;

  std::printf("Starting VDMA for Video capture\n\r");
  // The steps run in order: configure, give the buffer addresses, start, then park. A failing step
  // returns 1 and leaves the state unchanged, so a later VideoStart runs every step again.
  int status = XAxiVdma_DmaConfig(capt->vdmaPtr, XAXIVDMA_WRITE, &setup);
  if (status != XST_SUCCESS) {
    std::printf("Write channel config failed %d\r\n", status);
    return XST_FAILURE;
  }
  status = XAxiVdma_DmaSetBufferAddr(capt->vdmaPtr, XAXIVDMA_WRITE, setup.frameStoreAddrs);
  if (status != XST_SUCCESS) {
    std::printf("Write channel set buffer address failed %d\r\n", status);
    return XST_FAILURE;
  }
  status = XAxiVdma_DmaStart(capt->vdmaPtr, XAXIVDMA_WRITE);
  if (status != XST_SUCCESS) {
    std::printf("Start Write transfer failed %d\r\n", status);
    return XST_FAILURE;
  }
  status = XAxiVdma_StartParking(capt->vdmaPtr, capt->currentFrame, XAXIVDMA_WRITE);
  if (status != XST_SUCCESS) {
    std::printf("Unable to park the Write channel %d\r\n", status);
    return XST_FAILURE;
  }
  // The state is set only after all four steps succeed.
  capt->state = VIDEO_CAPTURING;
  return XST_SUCCESS;
}

int VideoStop(CaptureController* capt) {
  // Only a capturing channel is reset. The wait for the reset to finish has no limit.
  if (capt->state != VIDEO_NO_INPUT && capt->state != VIDEO_DETECTED) {
    XAxiVdma_Reset(capt->vdmaPtr, XAXIVDMA_WRITE);
    while (XAxiVdma_ResetNotDone(capt->vdmaPtr, XAXIVDMA_WRITE)) {
    }
    capt->state = VIDEO_DETECTED;
  }
  return XST_SUCCESS;
}

int VideoChangeFrame(CaptureController* capt, int frameIndex) {
  // The index is stored in every state, so the next VideoStart parks on it; the channel is parked
  // on it at once only while capturing.
  capt->currentFrame = frameIndex;
  if (capt->state != VIDEO_CAPTURING) return XST_SUCCESS;
  const int status = XAxiVdma_StartParking(capt->vdmaPtr, frameIndex, XAXIVDMA_WRITE);
  if (status != XST_SUCCESS) {
    std::printf("Cannot change frame, unable to start parking %d\r\n", status);
    return XST_FAILURE;
  }
  return XST_SUCCESS;
}

int VideoDetect(CaptureController* capt) {
  // The wait sets the state to VIDEO_DETECTED whatever it was, so with startOnDetect a capturing
  // channel is configured and started again.
  wait_for_input(capt);
  if (capt->startOnDetect) return VideoStart(capt);
  return XST_NOT_STARTED;
}
