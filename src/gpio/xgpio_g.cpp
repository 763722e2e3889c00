// The GPIO devices of the hardware design; the capture path uses device 2.
#include "regmap/gpio.h"
#include "xgpio.h"

XGpio_Config XGpio_ConfigTable[XGPIO_DEVICE_COUNT] = {
    {/*DeviceId=*/0, /*BaseAddress=*/0x41200000, /*InterruptPresent=*/0, /*IsDual=*/0},
    {/*DeviceId=*/1, /*BaseAddress=*/0x41220000, /*InterruptPresent=*/0, /*IsDual=*/1},
    {/*DeviceId=*/2, /*BaseAddress=*/regmap::gpio::kPhysical, /*InterruptPresent=*/1, /*IsDual=*/1},
};
