// Driver of the video timing controller's generator: it produces the sync and blank
// signals of a video mode from the timing it is given.
#pragma once

#include <cstdint>

// A video mode's timing as the generator takes it.
struct VideoTiming {
  uint16_t hActive;
  uint16_t hFrontPorch;
  uint16_t hSyncWidth;
  uint16_t hBackPorch;
  uint16_t hSyncPolarity;  // 1: active-high sync and blank
  uint16_t vActive;
  uint16_t vFrontPorch;
  uint16_t vSyncWidth;
  uint16_t vBackPorch;
  uint16_t vFrontPorch2;  // second field of interlaced video
  uint16_t vSyncWidth2;
  uint16_t vBackPorch2;
  uint16_t vSyncPolarity;
  uint8_t interlaced;  // 0: progressive
};

// Where the generator takes each value from: 1 its own registers, 0 the detector.
struct TimingSourceSelect {
  uint8_t FieldIdPolSrc;
  uint8_t ActiveChromaPolSrc;
  uint8_t ActiveVideoPolSrc;
  uint8_t HSyncPolSrc;
  uint8_t VSyncPolSrc;
  uint8_t HBlankPolSrc;
  uint8_t VBlankPolSrc;
  uint8_t VChromaSrc;
  uint8_t VActiveSrc;
  uint8_t VBackPorchSrc;
  uint8_t VSyncSrc;
  uint8_t VFrontPorchSrc;
  uint8_t VTotalSrc;
  uint8_t HActiveSrc;
  uint8_t HBackPorchSrc;
  uint8_t HSyncSrc;
  uint8_t HFrontPorchSrc;
  uint8_t HTotalSrc;
  uint8_t InterlacedSrc;
};

struct XVtc_Config {
  uint16_t DeviceId;
  uint32_t BaseAddress;  // physical
};

struct XVtc {
  XVtc_Config Config;
  uintptr_t BaseAddress;  // mapped
  int IsReady;
};

constexpr int XVTC_DEVICE_COUNT = 2;
extern XVtc_Config XVtc_ConfigTable[XVTC_DEVICE_COUNT];

// The configuration of a device, or null.
XVtc_Config* XVtc_LookupConfig(uint16_t DeviceId);
// Resets the core. 0, or 1 without a register base.
int XVtc_CfgInitialize(XVtc* InstancePtr, const XVtc_Config* CfgPtr, uintptr_t EffectiveAddr);
void XVtc_SetGeneratorTiming(XVtc* InstancePtr, const VideoTiming* Timing);
void XVtc_SetSource(XVtc* InstancePtr, const TimingSourceSelect* Source);
void XVtc_EnableGenerator(XVtc* InstancePtr);
void XVtc_DisableGenerator(XVtc* InstancePtr);
