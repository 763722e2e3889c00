/*
 * A small GPIO driver. LookupConfig finds a device in the static table, and CfgInitialize copies
 * its flags and the mapped base into an XGpio and marks it ready. Each accessor checks readiness
 * and the channel before a single 32-bit register access, with channel 2's registers one
 * kChannelStride above channel 1's.
 */
#include "xgpio.h"

#include "regmap/gpio.h"
#include "xil_io.h"
#include "xstatus.h"

namespace gpio = regmap::gpio;

namespace {

bool valid(const XGpio* inst, unsigned channel) {
  // Channel 2 passes only on dual devices, and every other channel number fails.
  return inst != nullptr && inst->IsReady && (channel == 1 || (channel == 2 && inst->IsDual));
}

// Address of a channel's register, given its channel 1 offset.
uintptr_t reg(const XGpio* inst, unsigned channel, uint32_t offset) {
  // Channel 1 adds nothing and channel 2 adds one stride.
  return inst->BaseAddress + offset + (channel - 1) * gpio::kChannelStride;
}

}  // namespace

XGpio_Config* XGpio_LookupConfig(uint16_t DeviceId) {
  // The first entry with a matching id is returned.
  for (XGpio_Config& config : XGpio_ConfigTable)
    if (config.DeviceId == DeviceId) return &config;
  return nullptr;
}

int XGpio_CfgInitialize(XGpio* InstancePtr, const XGpio_Config* Config, uintptr_t EffectiveAddr) {
  if (InstancePtr == nullptr || Config == nullptr || EffectiveAddr == 0) return XST_FAILURE;
  InstancePtr->BaseAddress = EffectiveAddr;
  InstancePtr->InterruptPresent = Config->InterruptPresent;
  InstancePtr->IsDual = Config->IsDual;
  // Set after the fields that the accessors read.
  InstancePtr->IsReady = 1;
  return XST_SUCCESS;
}

void XGpio_SetDataDirection(XGpio* InstancePtr, unsigned Channel, uint32_t DirectionMask) {
  if (!valid(InstancePtr, Channel)) return;
  Xil_Out32(reg(InstancePtr, Channel, gpio::kDirection1), DirectionMask);
}

void XGpio_DiscreteWrite(XGpio* InstancePtr, unsigned Channel, uint32_t Data) {
  if (!valid(InstancePtr, Channel)) return;
  Xil_Out32(reg(InstancePtr, Channel, gpio::kData1), Data);
}

uint32_t XGpio_DiscreteRead(XGpio* InstancePtr, unsigned Channel) {
  // An unready instance or an invalid channel reads 0, which looks the same as an all-zero input.
  if (!valid(InstancePtr, Channel)) return 0;
  return Xil_In32(reg(InstancePtr, Channel, gpio::kData1));
}
