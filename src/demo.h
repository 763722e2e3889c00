// The demonstrator's spine: its globals, the frame-buffer discovery, the hardware
// bring-up, and the processing loop that main runs until the user quits.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "MoveAvg.h"
#include "display_ctrl.h"
#include "vdma/xaxivdma.h"
#include "video_capture.h"
#include "xillinio.h"

// Frame geometry: 720 rows of 1280 16-bit pixels, no gap between rows.
constexpr int kFrameRows = 720;
constexpr int kFrameCols = 1280;
constexpr unsigned kFrameStridePixels = 1280;
constexpr uint32_t kFrameStrideBytes = 2560;
constexpr uint32_t kFrameBytes = 1843200;

extern xil_lin_io addrMap;
extern XAxiVdma vdma;
extern DisplayController dispCtrl;
extern CaptureController videoCapt;
extern uint32_t pPhysFrames[3];

// Physical address of frame buffer frameIndex (0..2) from the frame-buffer module's
// sysfs attribute, or -1.
int getFramebufferPhysAddr(unsigned int frameIndex);

// Maps the video IP and brings up the video DMA, the display and the capture.
// Failures are printed and cut the bring-up short.
void DemoInitialize();

// What the processing loop works with, all owned by main.
struct DemoFrames {
  unsigned short* pVirtFrames[3];
  cv::Mat* srcMat;
  cv::Mat* dstMat;
  MoveAvg* ocvPerfs;
  MoveAvg* hwPerfs;
};

// Runs the processing loop until the mode word reads 4.
void runProcessingLoop(const DemoFrames& frames);
