/*
 * Builds partition 0's port table and the partition table. Each port pairs its device info with
 * the data mover's open, close and transfer functions, and each partition entry points at a
 * framework open and close. Opening maps the accelerator before its ports are opened. Closing
 * reverses this: ports are closed, then the accelerator is unmapped and unregistered.
 * init_first_partition and close_last_partition wrap trace setup and clean-up around the open
 * partition.
 */
#include "portinfo.h"

#include <cstdio>
#include <cstdlib>

#include "cf_pthread.h"
#include "devreg.h"
#include "platform/platform.h"
#include "sds_trace_linux.h"
#include "xlnk-perf.h"

namespace {

constexpr size_t kCommandLength = 128;

}  // namespace

axi_lite_info_t _p0_swinst_cvHwFastCorner_0_cmd_cvHwFastCorner_info = {
    &_sds__p0_cvHwFastCorner_0, "0x28", 0, 0, 0, 0, 0, 0};
axi_dma_simple_port_info_t _p0_swinst_cvHwFastCorner_0_video_in_info = {&_p0_dm_0, 0, 1};
axi_dma_simple_port_info_t _p0_swinst_cvHwFastCorner_0_video_out_info = {&_p0_dm_1, 0, 1};

// Port order matches the stub's command, input and output indices 0, 1 and 2.
cf_port_t _p0_swinst_cvHwFastCorner_0[P0_CVHWFASTCORNER_PORTS] = {
    {&_p0_swinst_cvHwFastCorner_0_cmd_cvHwFastCorner_info, axi_lite_open, axi_lite_close, nullptr,
     cf_op(axi_lite_send), nullptr, nullptr, nullptr},
    {&_p0_swinst_cvHwFastCorner_0_video_in_info, axi_dma_simple_open, axi_dma_simple_close, nullptr,
     cf_op(axi_dma_simple_send_i), nullptr, nullptr, nullptr},
    {&_p0_swinst_cvHwFastCorner_0_video_out_info, axi_dma_simple_open, axi_dma_simple_close,
     nullptr, cf_op(axi_dma_simple_recv_i), nullptr, nullptr, nullptr},
};

cf_partition_t _ptable[CF_PARTITIONS] = {{_p0_cf_framework_open, _p0_cf_framework_close}};
int current_partition_num = 0;

int _p0_cf_open_port(cf_port_t* port) {
  return port->open(port, nullptr);
}

void _p0_cf_framework_open(int first) {
  cf_context_init();
  xlnkCounterMap();
  _p0_cf_register(first);
  cf_get_current_context();
  accel_open(&_sds__p0_cvHwFastCorner_0);
  for (cf_port_t& port : _p0_swinst_cvHwFastCorner_0) _p0_cf_open_port(&port);
}

void _p0_cf_framework_close(int first) {
  for (cf_port_t& port : _p0_swinst_cvHwFastCorner_0) port.close(&port, nullptr);
  accel_close(&_sds__p0_cvHwFastCorner_0);
  _p0_cf_unregister(first);
}

// A number outside the partition table would index past it: nothing is closed.
void switch_to_next_partition(int n) {
  if (n == current_partition_num) return;
  if (n < 0 || n >= CF_PARTITIONS) {
    std::fprintf(stderr, "ERROR: partition %d does not exist\n", n);
    return;
  }
  // The open partition's devices are closed before the bitstream is overwritten. Only after the
  // load is the new partition opened and made current.
  _ptable[current_partition_num].close(0);
  char command[kCommandLength];
  std::snprintf(command, sizeof command, "cat /mnt/_sds/_p%d_.bin > /dev/xdevcfg", n);
  platform::system(command);
  _ptable[n].open(0);
  current_partition_num = n;
}

void init_first_partition(void) {
  current_partition_num = 0;
  // Opens with first = 1, then sets up tracing once the partition's devices exist.
  _ptable[0].open(1);
  sds_trace_setup();
}

void close_last_partition(void) {
  // Trace output is written and its mapping released before the partition closes with first = 1.
  sds_trace_cleanup();
  _ptable[current_partition_num].close(1);
  current_partition_num = 0;
}
