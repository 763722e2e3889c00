// Start and stop events tagged with an id: written to a hardware trace monitor
// when one is configured, else kept in memory with global-timer stamps and written
// to the trace file at clean-up.
#pragma once

#include <cstdint>

constexpr unsigned EVENT_START = 4;
constexpr unsigned EVENT_STOP = 5;
constexpr unsigned SDS_TRACE_MAX_ID = 4095;
constexpr unsigned TRACE_CHUNK_ENTRIES = 128;
constexpr const char* SDS_TRACE_FILE = "sds_trace_data.dat";

struct trace_entry_t {
  uint32_t timestamp_low;
  uint32_t timestamp_high;
  uint32_t type;
  uint32_t id;
};

struct trace_chunk_t {
  trace_entry_t* entries;
  unsigned used;
  unsigned capacity;
  trace_chunk_t* next;
};

extern uint32_t trace_monitor_base_addr;
extern volatile uint32_t* trace_monitor_virt_addr;
extern void* mapBase;
extern int __sds_debug_display_trace;
extern int trace_num_cores;
extern unsigned long long sds_trace_count;
extern trace_chunk_t* head;
extern trace_chunk_t* current;
extern unsigned char init;

void sds_trace_setup(void);
void sds_trace(unsigned id, unsigned type);
void sds_trace_stop(void);
void sds_trace_cleanup(void);

void _sds_trace_log_HW(unsigned id, unsigned type);
void _sds_trace_log_SW(unsigned id, unsigned type);
void trace_list_add(uint32_t timestamp_low, uint32_t timestamp_high, uint32_t type, uint32_t id);
void _sds_print_trace_entry(const trace_entry_t* entry);
void _sds_print_trace(void);
