#include "demo.h"

#include <fcntl.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "cvHwFastCorner_stub.h"
#include "menu.h"
#include "my_ocv_sw.h"
#include "platform/platform.h"
#include "sds_lib.h"

xil_lin_io addrMap;
XAxiVdma vdma;
DisplayController dispCtrl;
CaptureController videoCapt;
uint32_t pPhysFrames[3];

namespace {

constexpr uint32_t kGpioBase = 0x41210000;
constexpr uint32_t kDisplayVtcBase = 0x43C00000;
constexpr uint32_t kClockBase = 0x43C10000;
constexpr uint32_t kCaptureVtcBase = 0x43C20000;
constexpr uint32_t kVdmaBase = 0x43000000;
constexpr uint32_t kWindowSize = 0x10000;

// Timer readings per second: twice the 325 MHz global timer count.
constexpr double kCounterHz = 6.5e8;

// "OCV_PERFS" or "HW_PERFS", the meter's sample count, mean seconds per frame and its
// inverse (inf before the first sample).
void printReport(const char* name, const MoveAvg& meter) {
  const double mean = meter.getCurrentMean();
  std::printf("%s with last %d samples:\nMean time : %e [s]\nMean freq : %e [Hz]\n", name,
              meter.getSampleNB(), mean, 1.0 / mean);
}

}  // namespace

int getFramebufferPhysAddr(unsigned int frameIndex) {
  if (frameIndex > 2) {
    std::printf("ERROR: %u is a bad frame number\n", frameIndex);
    return -1;
  }
  char path[64];
  std::snprintf(path, sizeof path, "/sys/bus/platform/drivers/fbpool/buffer_base_phys%u",
                frameIndex);
  const int fd = platform::open(path, O_RDONLY);
  if (fd < 0) {
    std::cout << "ERROR: could not open \"/fbpool\"..." << std::endl;
    return -1;
  }
  char text[11] = {};  // "0x" and eight hexadecimal digits
  const ssize_t n = platform::read(fd, text, 10);
  platform::close(fd);
  if (n <= 0) return -1;
  // The module writes "0x%08x". A minus sign or more than 32 bits is no address:
  // the conversion would wrap a negative number round, and cut ten digits down to
  // their low 32 bits where a long has 64.
  const char* digits = text;
  while (std::isspace(static_cast<unsigned char>(*digits)) != 0) ++digits;
  if (*digits == '-') return -1;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 16);
  if (end == text || errno == ERANGE || value > 0xFFFFFFFFull) return -1;
  return static_cast<int>(static_cast<uint32_t>(value));
}

void DemoInitialize() {
  for (uint32_t base : {kGpioBase, kDisplayVtcBase, kClockBase, kVdmaBase})
    addrMap.mapAddAddr(base, kWindowSize);
  std::cout << "Check with printMap :" << std::endl;
  addrMap.printMap();

  XAxiVdma_Config* vdmaConfig = XAxiVdma_LookupConfig(0);
  if (vdmaConfig == nullptr) {
    std::printf("No video DMA found for ID %d\r\n", 0);
    return;
  }
  int status = XAxiVdma_CfgInitialize(&vdma, vdmaConfig, addrMap.getVirtAddr(kVdmaBase));
  if (status != 0) {
    std::printf("VDMA Configuration Initialization failed %d\r\n", status);
    return;
  }

  status = DisplayInitialize(&dispCtrl, &vdma, 0, addrMap.getVirtAddr(kDisplayVtcBase),
                             addrMap.getVirtAddr(kClockBase), pPhysFrames, kFrameStrideBytes);
  if (status != 0) {
    std::printf("Display Ctrl initialization failed during demo initialization%d\r\n", status);
    return;
  }
  std::cout << "Display init ok" << std::endl;
  status = DisplayStart(&dispCtrl);
  if (status != 0) {
    std::printf("Couldn't start display during demo initialization%d\r\n", status);
    return;
  }

  std::cout << "DEBUG :Time to init capture (HDMI input) and get timings" << std::endl;
  // The capture's timing controller window is never mapped: its address is null and
  // the capture controller does not use it.
  status = VideoInitialize(&videoCapt, &vdma, 1, 2, addrMap.getVirtAddr(kCaptureVtcBase),
                           addrMap.getVirtAddr(kGpioBase), pPhysFrames, kFrameStrideBytes, 0);
  if (status != 0) {
    std::cout << "Video Ctrl initialization failed during demo initialization\r" << std::endl;
    return;
  }
  status = VideoStart(&videoCapt);
  if (status != 0) std::cout << "Video start failed during demo initialization\r" << std::endl;
}

void runProcessingLoop(const DemoFrames& frames) {
  // 2 makes the first pass differ from the mode word (0), so that it starts in mode 0
  // like any change of mode.
  int prevSelect = 2;
  bool modeChanged = true;
  bool firstPass = true;
  for (;;) {
    if (menuSelect.load() == 4) break;

    const int seen = menuSelect.load();
    if (seen != prevSelect) {
      if (seen == 3) {
        // A 3 that arrives before the first pass reports the mode the program starts
        // in, pass-through, rather than turning into mode 2.
        if (firstPass) prevSelect = 0;
        // Turn the 3 back into the running mode, unless the menu thread has written
        // a newer choice meanwhile: that one is handled on the next pass.
        pthread_mutex_lock(&menuLock);
        int expected = 3;
        menuSelect.compare_exchange_strong(expected, prevSelect);
        pthread_mutex_unlock(&menuLock);
        if (prevSelect == 1) {
          printReport("OCV_PERFS", *frames.ocvPerfs);
        } else if (prevSelect == 2) {
          printReport("HW_PERFS", *frames.hwPerfs);
        }
      } else {
        modeChanged = true;
        prevSelect = seen;
      }
    }

    // The mode processed is the one just seen, so that the first frame of a new mode
    // is the one that announces it; after a 3, the mode written back (or newer).
    const int mode = seen == 3 ? menuSelect.load() : seen;
    if (mode == 0) {
      if (dispCtrl.currentFrame != 0) DisplayChangeFrame(&dispCtrl, 0);
    } else {
      if (dispCtrl.currentFrame != 1) DisplayChangeFrame(&dispCtrl, 1);
      if (mode == 1) {
        if (modeChanged) std::cout << "ocv software implementation running ! \n" << std::flush;
        const unsigned long long t0 = sds_clock_counter();
        ocvFbToMat(frames.pVirtFrames[0], kFrameRows, kFrameCols, kFrameStridePixels,
                   frames.srcMat);
        const int corners = ocvSwFastCorner(frames.srcMat, frames.dstMat);
        ocvMatToFb(frames.pVirtFrames[1], kFrameRows, kFrameCols, kFrameStridePixels,
                   frames.dstMat);
        const unsigned long long t1 = sds_clock_counter();
        frames.ocvPerfs->addSample(static_cast<double>(t1 - t0) / kCounterHz);
        if (modeChanged) std::printf("%d corners detected\n", corners);
      } else if (mode == 2) {
        if (modeChanged) std::cout << "cv hardware implementation running ! \n" << std::flush;
        const unsigned long long t0 = sds_clock_counter();
        _p0_cvHwFastCorner_0(frames.pVirtFrames[0], frames.pVirtFrames[1]);
        const unsigned long long t1 = sds_clock_counter();
        frames.hwPerfs->addSample(static_cast<double>(t1 - t0) / kCounterHz);
      }
    }
    modeChanged = false;
    firstPass = false;
  }
}
