// The capture: waits for the HDMI input to report ready through the GPIO, then writes
// every input frame into one frame buffer through the video DMA write channel, parked
// on that buffer.
#pragma once

#include <cstdint>

#include "gpio/xgpio.h"
#include "vdma/xaxivdma.h"
#include "vtc/xvtc.h"

constexpr int VIDEO_NO_INPUT = 0;  // no input detected yet
constexpr int VIDEO_CAPTURING = 1;
constexpr int VIDEO_DETECTED = 2;  // input detected, not capturing
constexpr int VIDEO_NUM_FRAMES = 3;

struct CaptureController {
  XAxiVdma* vdmaPtr;
  VdmaChannelSetup writeSetup;
  VideoTiming inputTiming;                // fixed 1280 x 720 timing, stored at detection
  uint32_t frameAddrs[VIDEO_NUM_FRAMES];  // physical
  uint32_t stride;                        // bytes per frame-buffer line
  int currentFrame;                       // written, or to be written at the next start
  XGpio gpio;
  int startOnDetect;
  int state;  // VIDEO_NO_INPUT, VIDEO_CAPTURING or VIDEO_DETECTED
};

// Sets up the GPIO, enables the input and waits until it is ready (then 3 s more).
// The input's timing controller (vtcDeviceId, vtcBase) is not used. 0 or 1.
int VideoInitialize(CaptureController* capt, XAxiVdma* vdmaInstance, uint16_t vtcDeviceId,
                    uint16_t gpioDeviceId, uintptr_t vtcBase, uintptr_t gpioBase,
                    const uint32_t* frameAddrs, uint32_t stride, int startOnDetect);
// Starts writing frames into currentFrame. 0, 1, or 13 before an input was detected.
int VideoStart(CaptureController* capt);
// Stops capturing by resetting the write channel. Always 0.
int VideoStop(CaptureController* capt);
// Selects the frame buffer to write (at once when capturing). 0 or 1.
int VideoChangeFrame(CaptureController* capt, int frameIndex);
// Waits for the input again; VideoStart's result with startOnDetect, else 6.
int VideoDetect(CaptureController* capt);
