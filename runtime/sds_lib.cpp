/*
 * Wraps the xlnk driver's buffer, mapping, dma-buf and global-counter calls. It also keeps up to
 * 2048 lazily created ring queues of request groups, one per id. sds_insert_req copies the
 * caller's request array into a heap group and appends it at the tail. sds_wait takes the group at
 * the head, waits for all its requests with cf_wait_all and frees it, so waits pair with inserts
 * first in, first out. A full queue or an invalid insert id ends the process.
 */
#include "sds_lib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cf_lib.h"
#include "xlnk-core.h"
#include "xlnk-perf.h"

sds_request_queue_t* qPool[SDS_REQUEST_QUEUES];

namespace {

[[noreturn]] void fatal_no_memory() {
  std::fputs("fatal error: end of memory\n", stderr);
  std::exit(1);
}

bool queue_id_valid(int id) {
  if (id >= 0 && id < SDS_REQUEST_QUEUES) return true;
  std::fprintf(stderr, "ERROR: request queue id %d is outside 0 to %d\n", id,
               SDS_REQUEST_QUEUES - 1);
  return false;
}

// Advances a ring index, wrapping 2047 back to 0.
int next_index(int index) {
  return index == SDS_QUEUE_DEPTH - 1 ? 0 : index + 1;
}

}  // namespace

void* sds_alloc(unsigned size) {
  return xlnkAllocBuf(static_cast<int>(size));
}

void* sds_alloc_cacheable(unsigned size) {
  return sds_alloc(size);
}

void* sds_alloc_non_cacheable(unsigned size) {
  return xlnkAllocBufInternal(size, 0);
}

int sds_free(void* address) {
  return xlnkFreeBuf(address);
}

void* sds_mmap(unsigned physical, unsigned size, void* address) {
  return xlnk_mmap2(physical, size, address);
}

int sds_munmap(void* address) {
  return xlnk_munmap2(address);
}

int sds_register_dmabuf(void* address, int dmabuf) {
  return xlnk_register_dmabuf(address, dmabuf);
}

int sds_unregister_dmabuf(void* address, int dmabuf) {
  return xlnk_unregister_dmabuf(address, dmabuf);
}

unsigned long long sds_clock_counter(void) {
  return xlnkGetGlobalCounter64();
}

unsigned sds_clock_counter32(void) {
  return xlnkGetGlobalCounter();
}

void sds_set_counter(unsigned low, unsigned high) {
  xlnkSetGlobalCounter(low, high);
}

// An id outside the table cannot remember the group: like a full queue, that ends
// the process.
void sds_insert_req(int id, cf_request_handle_t* requests, int n) {
  if (!queue_id_valid(id)) std::exit(1);
  auto* group = static_cast<sds_request_group_t*>(std::malloc(sizeof(sds_request_group_t)));
  const size_t bytes = sizeof(cf_request_handle_t) * static_cast<size_t>(n > 0 ? n : 0);
  // Asking for at least one byte keeps n = 0 from being taken for a failed allocation when
  // malloc(0) returns null.
  auto* copy = static_cast<cf_request_handle_t*>(std::malloc(bytes > 0 ? bytes : 1));
  if (group == nullptr || copy == nullptr) fatal_no_memory();
  if (bytes > 0) std::memcpy(copy, requests, bytes);
  *group = sds_request_group_t{n, copy};

  sds_request_queue_t* queue = qPool[id];
  if (queue == nullptr) {
    queue = static_cast<sds_request_queue_t*>(std::calloc(1, sizeof(sds_request_queue_t)));
    if (queue == nullptr) fatal_no_memory();
    queue->head = 0;
    // tail = -1 marks a ring never written, so the first insert lands at index 0, where head
    // starts.
    queue->tail = -1;
    queue->count = 0;
    qPool[id] = queue;
  }
  if (queue->count == SDS_QUEUE_DEPTH) {
    std::fprintf(stderr, "ERROR: cannot add more entries to request queue associated with id %d\n",
                 id);
    std::exit(1);
  }
  ++queue->count;
  queue->tail = queue->tail == -1 ? 0 : next_index(queue->tail);
  queue->items[queue->tail] = group;
}

void sds_wait(int id) {
  if (!queue_id_valid(id)) return;
  sds_request_queue_t* queue = qPool[id];
  if (queue == nullptr) return;
  if (queue->count != 0) {
    sds_request_group_t* group = queue->items[queue->head];
    // The slot is cleared and head advanced before the wait, so the ring is already updated while
    // cf_wait_all blocks.
    queue->items[queue->head] = nullptr;
    --queue->count;
    queue->head = next_index(queue->head);
    if (group != nullptr) {
      cf_wait_all(group->requests, group->count);
      std::free(group->requests);
      std::free(group);
    }
    return;
  }
  // Waiting on an id with no pending group is reported but does not fail.
  std::fprintf(stderr, "WARNING: empty queue of requests associated with id %d\n", id);
  std::fprintf(stderr,
               "       : likely cause is due to mismatch between pipelining depth and buffer\n");
  std::fprintf(stderr,
               "       : depth. This could also indicate an error in pipelining of user code\n");
}
