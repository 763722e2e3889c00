// The ports of the accelerator of partition 0, the table of partitions, and the
// opening and closing of the runtime around them.
#pragma once

#include "axi_dma_simple_dm.h"
#include "axi_lite_dm.h"
#include "cf_lib.h"

extern axi_lite_info_t _p0_swinst_cvHwFastCorner_0_cmd_cvHwFastCorner_info;
extern axi_dma_simple_port_info_t _p0_swinst_cvHwFastCorner_0_video_in_info;
extern axi_dma_simple_port_info_t _p0_swinst_cvHwFastCorner_0_video_out_info;

// Command port, input stream, output stream.
constexpr int P0_CVHWFASTCORNER_PORTS = 3;
extern cf_port_t _p0_swinst_cvHwFastCorner_0[P0_CVHWFASTCORNER_PORTS];

struct cf_partition_t {
  void (*open)(int first);
  void (*close)(int first);
};
constexpr int CF_PARTITIONS = 1;
extern cf_partition_t _ptable[CF_PARTITIONS];
extern int current_partition_num;

// `first` is 1 from the start and stop hooks, 0 from a partition switch.
void _p0_cf_framework_open(int first);
void _p0_cf_framework_close(int first);
int _p0_cf_open_port(cf_port_t* port);

// Loads partition n's bitstream and reopens the runtime for it, unless it is open.
void switch_to_next_partition(int n);
// The start and stop hooks' work: open partition 0 before main, close the open
// partition at exit.
void init_first_partition(void);
void close_last_partition(void);
