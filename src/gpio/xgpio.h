// Driver of a one- or two-channel GPIO: per channel a direction register (a set bit
// is an input) and a data register.
#pragma once

#include <cstdint>

struct XGpio_Config {
  uint16_t DeviceId;
  uint32_t BaseAddress;  // physical
  int InterruptPresent;
  int IsDual;  // two channels
};

struct XGpio {
  uintptr_t BaseAddress;  // mapped
  int IsReady;
  int InterruptPresent;
  int IsDual;
};

constexpr int XGPIO_DEVICE_COUNT = 3;
extern XGpio_Config XGpio_ConfigTable[XGPIO_DEVICE_COUNT];

// The configuration of a device, or null.
XGpio_Config* XGpio_LookupConfig(uint16_t DeviceId);
// 0, or 1 without a register base.
int XGpio_CfgInitialize(XGpio* InstancePtr, const XGpio_Config* Config, uintptr_t EffectiveAddr);
// Channels are 1 and 2; a channel the device lacks is left alone and reads 0.
void XGpio_SetDataDirection(XGpio* InstancePtr, unsigned Channel, uint32_t DirectionMask);
void XGpio_DiscreteWrite(XGpio* InstancePtr, unsigned Channel, uint32_t Data);
uint32_t XGpio_DiscreteRead(XGpio* InstancePtr, unsigned Channel);
