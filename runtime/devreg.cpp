/*
 * Describes partition 0's accelerator and its two DMA engines as static records, and registers or
 * unregisters them with the xlnk driver. portinfo opens the records after registration and closes
 * them before unregistration.
 */
#include "devreg.h"

#include <cstdio>

#include "regmap/accel_adapter.h"
#include "regmap/axi_dma.h"
#include "xlnk-core.h"

namespace {

constexpr int kAcceleratorUio = 4;
constexpr int kFeedUio = 2;
constexpr int kDrainUio = 3;

}  // namespace

accel_info_t _sds__p0_cvHwFastCorner_0 = {kAcceleratorUio,
                                          regmap::accel_adapter::kPhysical,
                                          regmap::accel_adapter::kWindowSize,
                                          nullptr,
                                          0,
                                          0,
                                          0,
                                          ACCEL_ADAPTER_AXIS};

axi_dma_simple_info_t _p0_dm_0 = {kFeedUio, regmap::axi_dma::kFeedPhysical,
                                  regmap::axi_dma::kWindowSize, nullptr, 0};
axi_dma_simple_info_t _p0_dm_1 = {kDrainUio, regmap::axi_dma::kDrainPhysical,
                                  regmap::axi_dma::kWindowSize, nullptr, 1};

void _p0_cf_register(int first) {
  const int opened = cf_xlnk_open(first);
  // Only a return of 0 registers the devices and initialises the driver. A positive return skips
  // both silently, and a negative one is reported.
  if (opened == 0) {
    axi_dma_simple_register(&_p0_dm_0);
    axi_dma_simple_register(&_p0_dm_1);
    accel_register(&_sds__p0_cvHwFastCorner_0);
    cf_xlnk_init(first);
  } else if (opened < 0) {
    std::fprintf(stderr, "ERROR: unable to open xlnk %d\n", opened);
  }
}

void _p0_cf_unregister(int first) {
  axi_dma_simple_unregister(&_p0_dm_0);
  axi_dma_simple_unregister(&_p0_dm_1);
  accel_unregister(&_sds__p0_cvHwFastCorner_0);
  // The driver is closed only after all three devices are unregistered.
  xlnkClose(first, 0);
}
