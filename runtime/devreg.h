// The devices of partition 0: the accelerator and the two DMA engines that feed
// and drain it, and their registration with the data-mover driver.
#pragma once

#include "axi_dma_simple_dm.h"
#include "xd_adapter.h"

extern accel_info_t _sds__p0_cvHwFastCorner_0;
extern axi_dma_simple_info_t _p0_dm_0;  // feeds the accelerator
extern axi_dma_simple_info_t _p0_dm_1;  // drains it

// Registers the three devices and creates their device nodes, unless the marker
// says an earlier run registered them.
void _p0_cf_register(int first);
// Unregisters them and closes the driver, which removes the marker.
void _p0_cf_unregister(int first);
