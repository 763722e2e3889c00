#include "axi_lite_dm.h"

#include <cstdio>
#include <cstring>

#include "xlnk-core.h"

cf_request_handlers_t axi_lite_request_handlers = {axi_lite_wait, nullptr};

namespace {

constexpr int kStatusNoMemory = 5;
constexpr unsigned kWordBytes = 4;

// A register-port request: the header, then the mover's four words. A send leaves
// info null: its work is done when it returns.
struct axi_lite_request_t {
  cf_request_info_t header;
  axi_lite_info_t* info;
  void* buffer;
  uintptr_t length;
  uint32_t* count;
};
static_assert(sizeof(axi_lite_request_t) <= CF_REQUEST_SIZE, "four mover words");

axi_lite_request_t* new_request(cf_request_handle_t* out) {
  cf_request_handle_t header =
      cf_request_alloc(sizeof(axi_lite_request_t), &axi_lite_request_handlers);
  if (header == nullptr) {
    *out = nullptr;
    std::fputs("ERROR: no mem for request alloc\n", stderr);
    return nullptr;
  }
  *out = header;
  return reinterpret_cast<axi_lite_request_t*>(header);
}

// The register value of the send's word at byte offset `at`. Lengths 1 and 2 are
// one value, zero- and sign-extended; otherwise whole words, the last one read whole:
// callers pad their buffers to a multiple of four bytes.
uint32_t send_word(const uint8_t* bytes, unsigned length, unsigned at) {
  if (length == 1) return bytes[0];
  if (length == 2) {
    int16_t half = 0;
    std::memcpy(&half, bytes, sizeof half);
    return static_cast<uint32_t>(static_cast<int32_t>(half));
  }
  uint32_t word = 0;
  std::memcpy(&word, bytes + at, kWordBytes);
  return word;
}

void wait_ready(const axi_lite_info_t* info) {
  if (info->ready_reg == 0) return;
  while ((xlnkUioRead32(info->accel->virt_base, info->ready_reg) & info->ready_mask) != 0) {
  }
}

}  // namespace

// Open and close may be called with no request out (the generated glue passes
// null); they hand back no request, so there is nothing to wait for.
int axi_lite_open(cf_port_t* port, cf_request_handle_t* request) {
  auto* info = static_cast<axi_lite_info_t*>(port->info);
  accel_get_reg_info(info->accel, info->reg_name, &info->reg, &info->aux_reg, &info->aux_mask,
                     &info->ready_reg, &info->ready_mask);
  if (request != nullptr) *request = nullptr;
  return 0;
}

int axi_lite_close(cf_port_t*, cf_request_handle_t* request) {
  if (request != nullptr) *request = nullptr;
  return 0;
}

int axi_lite_send(cf_port_t* port, const void* buffer, unsigned length,
                  cf_request_handle_t* request) {
  axi_lite_request_t* r = new_request(request);
  if (r == nullptr) return kStatusNoMemory;
  r->info = nullptr;
  const auto* info = static_cast<const axi_lite_info_t*>(port->info);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  uint32_t offset = info->reg;
  for (unsigned at = 0; at < length; at += kWordBytes) {
    xlnkUioWrite32(info->accel->virt_base, offset, send_word(bytes, length, at));
    if (info->auto_inc != 0) offset += kWordBytes;
  }
  return 0;
}

int axi_lite_recv(cf_port_t* port, void* buffer, unsigned length, uint32_t* count,
                  cf_request_handle_t* request) {
  axi_lite_request_t* r = new_request(request);
  if (r == nullptr) return kStatusNoMemory;
  r->info = static_cast<axi_lite_info_t*>(port->info);
  r->buffer = buffer;
  r->length = length;
  r->count = count;
  return 0;
}

int axi_lite_recv_ref(cf_port_t*, void*, void*, cf_request_handle_t*) {
  return -1;
}

int axi_lite_register(void*) {
  return 0;
}

int axi_lite_unregister(void*) {
  return 0;
}

// Reads the registers of a receive. A last word of 1 to 3 bytes replaces only that
// many low bytes of the buffer; the bytes beyond the length are not touched.
int axi_lite_wait(cf_request_handle_t request) {
  if (request == nullptr) return 1;
  auto* r = reinterpret_cast<axi_lite_request_t*>(request);
  if (r->info != nullptr) {
    const axi_lite_info_t* info = r->info;
    const auto length = static_cast<unsigned>(r->length);
    auto* bytes = static_cast<uint8_t*>(r->buffer);
    *r->count = 0;
    uint32_t offset = info->reg;
    for (unsigned at = 0; at < length; at += kWordBytes) {
      wait_ready(info);
      const uint32_t value = xlnkUioRead32(info->accel->virt_base, offset);
      const unsigned take = length - at < kWordBytes ? length - at : kWordBytes;
      std::memcpy(bytes + at, &value, take);
      *r->count += take;
      if (info->auto_inc != 0) offset += kWordBytes;
    }
  }
  cf_request_free(request);
  return 1;
}
