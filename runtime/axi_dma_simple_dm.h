// The simple DMA data mover: a port kind that drives a streaming DMA engine in
// simple mode. A send programs the engine's memory-to-stream channel, a receive its
// stream-to-memory channel; the request's test polls the channel until it is idle.
// Buffers are given by CPU address and translated through the buffer table; cached
// buffers are flushed before a send and invalidated after a receive.
#pragma once

#include <cstdint>

#include "cf_lib.h"

struct axi_dma_simple_info_t {
  int uio_id;          // "/dev/uio%d", and the device number for the driver
  uint32_t phys_base;  // physical base of the window; the key for unregistering
  uint32_t size;       // window size in bytes
  void* virt_base;     // the mapped window, set when a port on the engine opens
  int direction;       // 0 feeds the accelerator, 1 drains it; informative only
};

struct axi_dma_simple_port_info_t {
  axi_dma_simple_info_t* engine;
  int started;      // 0 until the port first programs the engine, then 1
  int cache_maint;  // nonzero: flush before a send, invalidate after a receive
};

extern cf_request_handlers_t axi_dma_simple_request_handlers;

int axi_dma_simple_register(axi_dma_simple_info_t* engine);
int axi_dma_simple_unregister(axi_dma_simple_info_t* engine);
int axi_dma_simple_open(cf_port_t* port, cf_request_handle_t* request);
int axi_dma_simple_close(cf_port_t* port, cf_request_handle_t* request);
// Status 0; 5 when no request could be allocated or, for a receive, when the
// channel is still busy. A buffer outside the buffer table ends the process.
int axi_dma_simple_send_i(cf_port_t* port, const void* buffer, unsigned length,
                          cf_request_handle_t* request);
int axi_dma_simple_recv_i(cf_port_t* port, void* buffer, unsigned length, uint32_t* count,
                          cf_request_handle_t* request);
// By-reference transfers are not supported: -1.
int axi_dma_simple_send_ref_i(cf_port_t* port, void* a, void* b, cf_request_handle_t* request);
int axi_dma_simple_recv_ref_i(cf_port_t* port, void* a, void* b, cf_request_handle_t* request);
// The request's test: polls until the channel is idle; always 1.
int axi_dma_simple_wait(cf_request_handle_t request);
