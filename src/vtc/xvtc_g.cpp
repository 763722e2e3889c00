// The timing controllers of the hardware design: the display's generator and the one
// on the input side.
#include "regmap/vtc.h"
#include "xvtc.h"

XVtc_Config XVtc_ConfigTable[XVTC_DEVICE_COUNT] = {
    {/*DeviceId=*/0, /*BaseAddress=*/regmap::vtc::kOutputPhysical},
    {/*DeviceId=*/1, /*BaseAddress=*/regmap::vtc::kInputPhysical},
};
