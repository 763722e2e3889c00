/*
 * Records start and stop events in one of two ways. When trace_monitor_base_addr is non-zero,
 * events are written to a memory-mapped hardware trace monitor. Otherwise they are appended, with
 * 64-bit global-counter stamps, to a linked list of 128-entry chunks. sds_trace_setup maps the
 * monitor's page through /dev/mem and sds_trace validates each event and routes it.
 * sds_trace_cleanup releases the mapping and, for the software path, writes every recorded event
 * to the trace file, optionally echoes it to stdout, and frees the list.
 */
#include "sds_trace_linux.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "sds_lib.h"

namespace {

constexpr uint32_t kPageSize = 4096;
constexpr uint32_t kStopWordOffset = 12;
constexpr unsigned kEventIdShift = 4;
constexpr uint32_t kEventWordMask = 0xFFFF;
constexpr uint32_t kEventTypeMask = 0xF;
constexpr int kRuleLength = 52;

void* const kNotMapped = MAP_FAILED;

void print_rule() {
  for (int i = 0; i < kRuleLength; ++i) std::putchar('@');
  std::fputs("\r\n", stdout);
}

// Writes the low `bytes` bytes of value least significant first, so the file layout does not
// depend on the host's byte order.
void write_le(std::FILE* file, uint64_t value, int bytes) {
  unsigned char out[8];
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
  std::fwrite(out, 1, static_cast<size_t>(bytes), file);
}

uint64_t timestamp_of(const trace_entry_t& entry) {
  return (uint64_t{entry.timestamp_high} << 32) | entry.timestamp_low;
}

void free_list() {
  while (trace_chunk_t* chunk = head) {
    head = chunk->next;
    std::free(chunk->entries);
    std::free(chunk);
  }
  current = nullptr;
  sds_trace_count = 0;
}

}  // namespace

uint32_t trace_monitor_base_addr = 0;
volatile uint32_t* trace_monitor_virt_addr = nullptr;
void* mapBase = kNotMapped;
int __sds_debug_display_trace = 0;
int trace_num_cores = 0;
unsigned long long sds_trace_count = 0;
trace_chunk_t* head = nullptr;
trace_chunk_t* current = nullptr;
unsigned char init = 0;

void sds_trace_setup(void) {
  if (trace_monitor_base_addr == 0) return;
  const int fd = platform::open("/dev/mem", O_RDWR | O_SYNC);
  if (fd < 0) {
    std::fprintf(stderr, "ERROR: /dev/mem can't be opened\n");
    return;
  }
  // mmap needs a page-aligned offset: a base of 0x43C01010 maps page 0x43C01000, and the monitor
  // sits 0x10 bytes into it.
  const uint32_t page = trace_monitor_base_addr & ~(kPageSize - 1);
  mapBase = platform::mmap(nullptr, kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, page);
  if (mapBase == kNotMapped) {
    std::fprintf(stderr, "ERROR: mmap() for accessing PL Trace Port failed\r\n");
    platform::close(fd);
    return;
  }
  // The mapping stays valid after the descriptor is closed.
  platform::close(fd);
  trace_monitor_virt_addr = static_cast<volatile uint32_t*>(
      static_cast<void*>(static_cast<uint8_t*>(mapBase) + (trace_monitor_base_addr - page)));
}

void sds_trace(unsigned id, unsigned type) {
  if (type != EVENT_START && type != EVENT_STOP) {
    std::fprintf(stderr,
                 "ERROR in sds_trace! Possible values for trace type are EVENT_START(%u) or "
                 "EVENT_STOP(%u) only! You entered: %u\n\r",
                 EVENT_START, EVENT_STOP, type);
    return;
  }
  if (id > SDS_TRACE_MAX_ID) {
    std::fprintf(stderr, "ERROR in sds_trace! Range of trace IDs are from 0 to 4095 only!\n\r");
    return;
  }
  if (trace_monitor_base_addr != 0) {
    _sds_trace_log_HW(id, type);
  } else {
    _sds_trace_log_SW(id, type);
  }
}

void _sds_trace_log_HW(unsigned id, unsigned type) {
  if (trace_monitor_virt_addr == nullptr) {
    std::fprintf(stderr, "ERROR in sds_trace! virtual address mapping error!!!\n\r");
    return;
  }
  // Event word: id in bits 4 to 15, type in bits 0 to 3. Id 3 with EVENT_START (4) writes 0x34,
  // and the largest id, 4095, fills the 16-bit mask as 0xFFF0.
  platform::write32(trace_monitor_virt_addr,
                    ((id << kEventIdShift) & kEventWordMask) | (type & kEventTypeMask));
}

void _sds_trace_log_SW(unsigned id, unsigned type) {
  // The counter is zeroed at the first software event, so stamps count from it.
  if (init == 0) {
    sds_set_counter(0, 0);
    init = 1;
  }
  const unsigned long long now = sds_clock_counter();
  trace_list_add(static_cast<uint32_t>(now), static_cast<uint32_t>(now >> 32), type, id);
}

void trace_list_add(uint32_t timestamp_low, uint32_t timestamp_high, uint32_t type, uint32_t id) {
  // A fresh chunk is linked when none exists yet or the current one is full, so the 129th event
  // starts a second chunk.
  if (current == nullptr || current->used == current->capacity) {
    auto* chunk = static_cast<trace_chunk_t*>(std::malloc(sizeof(trace_chunk_t)));
    auto* entries =
        static_cast<trace_entry_t*>(std::malloc(sizeof(trace_entry_t) * TRACE_CHUNK_ENTRIES));
    // On failure the event is dropped and sds_trace_count is left unchanged.
    if (chunk == nullptr || entries == nullptr) {
      std::free(chunk);
      std::free(entries);
      std::fprintf(stderr, "ERROR in sds_trace! no memory for the event, event dropped\n\r");
      return;
    }
    *chunk = trace_chunk_t{entries, 0, TRACE_CHUNK_ENTRIES, nullptr};
    if (current == nullptr) {
      head = chunk;
    } else {
      current->next = chunk;
    }
    current = chunk;
  }
  current->entries[current->used++] = trace_entry_t{timestamp_low, timestamp_high, type, id};
  ++sds_trace_count;
}

void _sds_print_trace_entry(const trace_entry_t* entry) {
  std::printf("%llu : ID:%u %s\r\n", static_cast<unsigned long long>(timestamp_of(*entry)),
              entry->id, entry->type == EVENT_START ? "START" : "STOP");
}

void _sds_print_trace(void) {}

void sds_trace_stop(void) {
  // Writes 0 to the word 12 bytes past the monitor's address. Nothing is done without a configured
  // and mapped monitor.
  if (trace_monitor_base_addr == 0 || trace_monitor_virt_addr == nullptr) return;
  platform::write32(reinterpret_cast<volatile uint8_t*>(trace_monitor_virt_addr) + kStopWordOffset,
                    0);
}

void sds_trace_cleanup(void) {
  if (mapBase != kNotMapped) {
    if (platform::munmap(mapBase, kPageSize) != 0)
      std::fprintf(stderr, "ERROR: munmap() for accessing PL Trace Port failed\r\n");
    mapBase = kNotMapped;
  }
  // The monitor's address goes with its mapping: an event recorded after the
  // clean-up then reports the missing mapping instead of writing to a released page.
  const bool hardware = trace_monitor_virt_addr != nullptr;
  trace_monitor_virt_addr = nullptr;
  // With a mapped monitor the events went to the hardware, so the in-memory list has nothing to
  // write.
  if (hardware) return;
  if (sds_trace_count == 0) return;
  const bool display = __sds_debug_display_trace != 0;
  if (display) {
    print_rule();
    std::fputs("Software Trace:\r\n", stdout);
  }
  // Each entry is written as 16 bytes: type (4), timestamp (8), id (4), all little-endian.
  std::FILE* file = std::fopen(SDS_TRACE_FILE, "w+");
  if (file == nullptr)
    std::fprintf(stderr, "ERROR: %s can't be created, trace data is lost\n", SDS_TRACE_FILE);
  for (const trace_chunk_t* chunk = head; chunk != nullptr; chunk = chunk->next) {
    for (unsigned i = 0; i < chunk->used; ++i) {
      const trace_entry_t& entry = chunk->entries[i];
      // Without the file, events are still echoed when display is on, and the list is still freed.
      if (file != nullptr) {
        write_le(file, entry.type, 4);
        write_le(file, timestamp_of(entry), 8);
        write_le(file, entry.id, 4);
      }
      if (display) _sds_print_trace_entry(&entry);
    }
  }
  free_list();
  if (display) {
    std::fputs("--------------------------\r\n", stdout);
    std::fputs("Access trace data in file sds_trace_data.dat\r\n", stdout);
    print_rule();
  }
  if (file != nullptr) std::fclose(file);
}
