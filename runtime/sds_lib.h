// The runtime's public calls: DMA-reachable memory, mappings of physical memory
// owned elsewhere, the global timer, and queues of request groups for a later wait.
#pragma once

#include "cf_request.h"

constexpr int SDS_REQUEST_QUEUES = 2048;
constexpr int SDS_QUEUE_DEPTH = 2048;

struct sds_request_group_t {
  int count;
  cf_request_handle_t* requests;  // the group's own copy of the request pointers
};

struct sds_request_queue_t {
  int head;
  int tail;
  int count;
  sds_request_group_t* items[SDS_QUEUE_DEPTH];
};

extern sds_request_queue_t* qPool[SDS_REQUEST_QUEUES];

void* sds_alloc(unsigned size);
void* sds_alloc_cacheable(unsigned size);
void* sds_alloc_non_cacheable(unsigned size);
int sds_free(void* address);
void* sds_mmap(unsigned physical, unsigned size, void* address);
int sds_munmap(void* address);
int sds_register_dmabuf(void* address, int dmabuf);
int sds_unregister_dmabuf(void* address, int dmabuf);

unsigned long long sds_clock_counter(void);
unsigned sds_clock_counter32(void);
void sds_set_counter(unsigned low, unsigned high);

// Remembers a group of n requests under id (0..2047) for sds_wait(id).
void sds_insert_req(int id, cf_request_handle_t* requests, int n);
// Waits for the oldest group remembered under id.
void sds_wait(int id);
