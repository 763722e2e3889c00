// The display: shows one of the three frame buffers on the video output by programming
// the pixel clock, the timing generator and the video DMA read channel, which it parks
// on the frame to show.
#pragma once

#include <cstdint>

#include "vdma/xaxivdma.h"
#include "video_mode.h"
#include "vtc/xvtc.h"

constexpr int DISPLAY_STOPPED = 0;
constexpr int DISPLAY_RUNNING = 1;
constexpr int DISPLAY_NUM_FRAMES = 3;

struct DisplayController {
  uintptr_t clockBase;  // the pixel clock generator's mapped registers
  XAxiVdma* vdmaPtr;
  VdmaChannelSetup readSetup;
  XVtc timingCtl;
  VideoMode mode;
  uint32_t frameAddrs[DISPLAY_NUM_FRAMES];  // physical
  uint32_t stride;                          // bytes per frame-buffer line
  double pixelFreqMHz;                      // what the pixel clock actually produces
  int currentFrame;                         // shown, or to be shown at the next start
  int state;                                // DISPLAY_STOPPED or DISPLAY_RUNNING
};

// Programs and starts the pixel clock and resets the timing controller; the display
// stays stopped. 0 or 1 (also, without a message, for an unmapped register base).
int DisplayInitialize(DisplayController* disp, XAxiVdma* vdmaInstance, uint16_t vtcDeviceId,
                      uintptr_t vtcBase, uintptr_t clockBase, const uint32_t* frameAddrs,
                      uint32_t stride);
// Programs clock, timing and read channel for the mode and shows currentFrame. 0 or 1.
int DisplayStart(DisplayController* disp);
// 0, or 9 when the read channel had recorded errors (they are cleared).
int DisplayStop(DisplayController* disp);
// Replaces the mode, stopping the display first if it runs. 0 or 1.
int DisplaySetMode(DisplayController* disp, const VideoMode* newMode);
// Shows another frame buffer (at once when running, else at the next start). 0 or 1.
int DisplayChangeFrame(DisplayController* disp, int frameIndex);
