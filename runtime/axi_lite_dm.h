// The register port: a port kind whose send writes 32-bit words into an
// accelerator's registers and whose receive reads them back. Writes happen while
// the send is submitted; reads happen in the wait.
#pragma once

#include <cstdint>

#include "cf_lib.h"
#include "xd_adapter.h"

struct axi_lite_info_t {
  accel_info_t* accel;   // whose window is written and read
  const char* reg_name;  // register name or number, resolved by axi_lite_open
  uint32_t aux_reg;      // recorded from the lookup, not used by any operation
  uint32_t reg;          // first register
  uint32_t aux_mask;     // recorded from the lookup, not used by any operation
  int auto_inc;          // nonzero: successive words go to successive registers
  uint32_t ready_reg;    // polled before each read until ready_mask is clear; 0: none
  uint32_t ready_mask;
};

extern cf_request_handlers_t axi_lite_request_handlers;

int axi_lite_open(cf_port_t* port, cf_request_handle_t* request);
int axi_lite_close(cf_port_t* port, cf_request_handle_t* request);
// Status 0, or 5 when no request could be allocated. A send of more than two bytes
// writes whole words, the last one read whole: the buffer is padded to a multiple of
// four bytes.
int axi_lite_send(cf_port_t* port, const void* buffer, unsigned length,
                  cf_request_handle_t* request);
int axi_lite_recv(cf_port_t* port, void* buffer, unsigned length, uint32_t* count,
                  cf_request_handle_t* request);
// By-reference receive is not supported: -1.
int axi_lite_recv_ref(cf_port_t* port, void* a, void* b, cf_request_handle_t* request);
int axi_lite_register(void* info);
int axi_lite_unregister(void* info);
// The request's test: always complete, 1.
int axi_lite_wait(cf_request_handle_t request);
