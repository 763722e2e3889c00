/*
 * Drives a streaming DMA engine in simple register mode as a data mover for the accelerator
 * runtime. Register and open map the engine's window, and send and receive need that mapping in
 * virt_base. Send and receive each allocate a request, look up the buffer's physical address and
 * start a transfer on one channel. Wait spins until that channel is idle, reads the received byte
 * count for a receive, invalidates the cache if asked, and frees the request. The port's started
 * flag records that a transfer was programmed, so later calls first check the channel is idle.
 */
#include "axi_dma_simple_dm.h"

#include <cstdio>
#include <cstdlib>

#include "regmap/axi_dma.h"
#include "xlnk-core.h"

namespace ad = regmap::axi_dma;

// Requests allocated here carry this table, whose first entry is axi_dma_simple_wait.
cf_request_handlers_t axi_dma_simple_request_handlers = {axi_dma_simple_wait, nullptr};

namespace {

constexpr const char* kDeviceName = "fpga-xlnk-eng";
constexpr int kStatusNoMemory = 5;
constexpr int kStatusBusy = 5;
constexpr int kExitNoBuffer = 1;

// A DMA request: the header, then the mover's five words. A send has no count.
struct axi_dma_simple_request_t {
  cf_request_info_t header;
  void* virt_base;
  uintptr_t cache;  // a receive: invalidate after completion
  uintptr_t physical;
  uintptr_t length;
  // Null marks a send; wait uses this to choose which channel to poll.
  uint32_t* count;
};
static_assert(sizeof(axi_dma_simple_request_t) <= CF_REQUEST_SIZE, "five mover words");

axi_dma_simple_request_t* new_request(cf_request_handle_t* out) {
  cf_request_handle_t header =
      cf_request_alloc(sizeof(axi_dma_simple_request_t), &axi_dma_simple_request_handlers);
  // The caller's handle is cleared so that it never holds a request that was not allocated.
  if (header == nullptr) {
    *out = nullptr;
    std::fputs("ERROR: DMASIMPLE no mem for request alloc\n", stderr);
    return nullptr;
  }
  return reinterpret_cast<axi_dma_simple_request_t*>(header);
}

// The physical address of a buffer and whether it is cached; ends the process when
// the buffer is in no region of the table.
unsigned physical_of(const void* buffer, int* cacheable) {
  int found = -1;
  const unsigned physical = xlnkGetBufPhyAddrAndCacheable(const_cast<void*>(buffer), &found);
  // A negative flag means no region holds the buffer; otherwise it is the buffer's cacheable flag.
  if (found < 0) {
    std::fputs(
        "ERROR: DMASIMPLE could not find physical address for buffer - make sure the buffer is "
        "allocated with sds_alloc\n",
        stderr);
    std::exit(kExitNoBuffer);
  }
  *cacheable = found;
  return physical;
}

bool idle(void* base, const ad::ChannelRegs& channel) {
  return (xlnkUioRead32(base, channel.status) & ad::kStatusIdle) != 0;
}

void wait_idle(void* base, const ad::ChannelRegs& channel) {
  // Spins with no sleep or timeout; returns at once if the channel is already idle.
  while (!idle(base, channel)) {
  }
}

// Control, address, then length: the length write starts the transfer.
void program(void* base, const ad::ChannelRegs& channel, unsigned physical, unsigned length) {
  xlnkUioWrite32(base, channel.control, ad::kControlRun);
  xlnkUioWrite32(base, channel.address, physical);
  xlnkUioWrite32(base, channel.length, length);
}

}  // namespace

int axi_dma_simple_register(axi_dma_simple_info_t* engine) {
  return xlnkDevRegister(kDeviceName, static_cast<unsigned>(engine->uio_id), engine->phys_base,
                         engine->size, 0, 0, 0, 0);
}

int axi_dma_simple_unregister(axi_dma_simple_info_t* engine) {
  return xlnkDevUnregister(engine->phys_base);
}

// Open and close may be called with no request out (the generated glue passes
// null); they hand back no request, so there is nothing to wait for.
int axi_dma_simple_open(cf_port_t* port, cf_request_handle_t* request) {
  axi_dma_simple_info_t* engine = static_cast<axi_dma_simple_port_info_t*>(port->info)->engine;
  engine->virt_base = xlnkUioMap(engine->uio_id, engine->phys_base, engine->size);
  if (request != nullptr) *request = nullptr;
  return 0;
}

int axi_dma_simple_close(cf_port_t* port, cf_request_handle_t* request) {
  axi_dma_simple_info_t* engine = static_cast<axi_dma_simple_port_info_t*>(port->info)->engine;
  xlnkUioUnMap(engine->virt_base, engine->size);
  if (request != nullptr) *request = nullptr;
  return 0;
}

int axi_dma_simple_send_i(cf_port_t* port, const void* buffer, unsigned length,
                          cf_request_handle_t* request) {
  auto* info = static_cast<axi_dma_simple_port_info_t*>(port->info);
  axi_dma_simple_request_t* r = new_request(request);
  if (r == nullptr) return kStatusNoMemory;
  void* base = info->engine->virt_base;
  r->virt_base = base;
  // A send keeps the port's setting here, but wait looks at cache only for a receive.
  r->cache = static_cast<uintptr_t>(info->cache_maint);
  r->count = nullptr;
  int cacheable = 0;
  const unsigned physical = physical_of(buffer, &cacheable);
  r->physical = physical;
  r->length = length;
  *request = &r->header;
  // A zero length still looks up the buffer and hands back a request, but programs nothing; wait
  // then only frees the request.
  if (length == 0) return 0;
  // Until this port has programmed a transfer, the idle bit is not consulted; after that a send
  // waits for the previous one rather than failing.
  if (info->started != 0 && !idle(base, ad::kMm2s)) {
    std::fputs(
        "WARNING: DMASIMPLE dma send arrived too soon. async pragma not supported for simple dma "
        "data mover\n",
        stderr);
    wait_idle(base, ad::kMm2s);
  }
  // The flush comes before the length write, so the engine reads the data the CPU wrote rather
  // than what is left in memory behind the cache.
  if (info->cache_maint != 0 && cacheable != 0) xlnkFlushCache(physical, length);
  info->started = 1;
  program(base, ad::kMm2s, physical, length);
  return 0;
}

int axi_dma_simple_recv_i(cf_port_t* port, void* buffer, unsigned length, uint32_t* count,
                          cf_request_handle_t* request) {
  auto* info = static_cast<axi_dma_simple_port_info_t*>(port->info);
  axi_dma_simple_request_t* r = new_request(request);
  if (r == nullptr) return kStatusNoMemory;
  void* base = info->engine->virt_base;
  r->virt_base = base;
  r->count = count;
  int cacheable = 0;
  const unsigned physical = physical_of(buffer, &cacheable);
  r->physical = physical;
  r->length = length;
  // Invalidation is deferred to wait, after the engine has written the buffer; it is set only when
  // the port asks for maintenance and the buffer is cacheable.
  r->cache = info->cache_maint != 0 && cacheable != 0 ? 1 : 0;
  *request = &r->header;
  if (length == 0) return 0;
  if (info->started != 0 && !idle(base, ad::kS2mm)) {
    std::fputs(
        "ERROR: DMASIMPLE dma recv arrived too soon. async pragma not supported for simple dma "
        "data mover\n",
        stderr);
    // Unlike a send, a receive does not wait for a busy channel and reports kStatusBusy instead.
    return kStatusBusy;
  }
  info->started = 1;
  program(base, ad::kS2mm, physical, length);
  return 0;
}

// The by-reference variants are not handled by this mover and return -1 without touching the
// request.
int axi_dma_simple_send_ref_i(cf_port_t*, void*, void*, cf_request_handle_t*) {
  return -1;
}

int axi_dma_simple_recv_ref_i(cf_port_t*, void*, void*, cf_request_handle_t*) {
  return -1;
}

// Returns 1 for every request, including a null one from open or close.
int axi_dma_simple_wait(cf_request_handle_t request) {
  if (request == nullptr) return 1;
  auto* r = reinterpret_cast<axi_dma_simple_request_t*>(request);
  if (r->length != 0) {
    if (r->count == nullptr) {
      wait_idle(r->virt_base, ad::kMm2s);
    } else {
      wait_idle(r->virt_base, ad::kS2mm);
      *r->count = xlnkUioRead32(r->virt_base, ad::kS2mm.length);
      if (r->cache != 0)
        xlnkInvalidateCache(static_cast<unsigned>(r->physical), static_cast<unsigned>(r->length));
    }
  }
  cf_request_free(request);
  return 1;
}
