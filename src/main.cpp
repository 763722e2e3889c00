// The demonstrator: loads the frame-buffer module, maps the three frames, brings up
// display and capture, starts the menu thread and runs the processing loop until the
// user quits.
#include <pthread.h>

#include <cstdio>
#include <iostream>

#include <opencv2/core.hpp>

#include "MoveAvg.h"
#include "demo.h"
#include "menu.h"
#include "platform/platform.h"
#include "sds_lib.h"

int main() {
  cv::Mat srcMat;
  cv::Mat dstMat;
  srcMat.create(kFrameRows, kFrameCols, CV_8UC3);
  dstMat.create(kFrameRows, kFrameCols, CV_8UC3);
  MoveAvg ocvPerfs(64);
  MoveAvg hwPerfs(64);

  // The module may already be loaded: the result does not matter.
  platform::system("/sbin/insmod /lib/modules/4.0.0-fpga-apf/extra/fbpool.ko");

  for (unsigned i = 0; i < 3; ++i) {
    pPhysFrames[i] = static_cast<uint32_t>(getFramebufferPhysAddr(i));
    if (pPhysFrames[i] == 0xFFFFFFFFu) return 1;
  }
  DemoFrames frames{{}, &srcMat, &dstMat, &ocvPerfs, &hwPerfs};
  for (int i = 0; i < 3; ++i)
    frames.pVirtFrames[i] =
        static_cast<unsigned short*>(sds_mmap(pPhysFrames[i], kFrameBytes, nullptr));

  DemoInitialize();

  if (pthread_mutex_init(&menuLock, nullptr) != 0) {
    std::cout << "Mutex init failed" << std::endl;
    return 1;
  }
  std::cout << "main() : creating thread for menu selection, " << std::endl;
  pthread_t menuThread;
  const int rc = pthread_create(&menuThread, nullptr, threadChooseMenu, nullptr);
  if (rc != 0) {
    std::cout << "Error:unable to create thread," << rc << std::endl;
    return 1;
  }

  runProcessingLoop(frames);

  pthread_join(menuThread, nullptr);
  pthread_mutex_destroy(&menuLock);
  VideoStop(&videoCapt);
  DisplayStop(&dispCtrl);
  xil_lin_io::releaseAll();
  for (unsigned short* frame : frames.pVirtFrames) sds_munmap(frame);
  return 0;
}
