/*
 * Each submission call forwards its arguments to one slot of the port, cast to that call's
 * signature. Each blocking form submits, then waits only when the status is 0 and a request came
 * back. The non-blocking 2-D calls build their io-vector on the heap and tie its release to the
 * request. The blocking 2-D calls use a stack vector, since the wait ends before they return.
 * Waiting follows the context protocol: expect, test, then sleep until notified, and repeat until
 * a test reports completion.
 */
#include "cf_lib.h"

#include <atomic>
#include <cstdlib>

#include "cf_assert.h"
#include "cf_barrier.h"

namespace {

constexpr int kStatusNoMemory = 5;
// Two entries of four 32-bit words each, so a 2-D vector is eight words.
constexpr unsigned kIovEntries = 2;
constexpr unsigned kIovWords = 4 * kIovEntries;

// The slot holds whatever cf_op stored, and the caller picks the signature, so the mover must have
// stored a function of exactly this type.
template <class Op>
Op slot(cf_op_t op) {
  return reinterpret_cast<Op>(op);
}

void fill_2d(uint32_t* vector, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4) {
  // The p-values go in unchanged. For p1=64, p2=10, p3=3, p4=7 the vector is {64,0,3,7, 0,0,1,10}.
  const uint32_t words[kIovWords] = {p1, 0, p3, p4, 0, 0, 1, p2};
  for (unsigned i = 0; i < kIovWords; ++i) vector[i] = words[i];
}

void free_iovec(void* vector) {
  std::free(vector);
}

// The heap io-vector of a 2-D submission and the on-free node that releases it
// with the request; both exist before anything is submitted.
struct Iovec2d {
  uint32_t* vector;
  cf_on_free_handler_t* node;
};

bool iovec_2d_alloc(Iovec2d& iov, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4) {
  // Both allocations happen before anything is submitted, so running out of memory leaves no
  // transfer in flight and nothing to undo.
  iov.vector = static_cast<uint32_t*>(std::malloc(kIovWords * sizeof(uint32_t)));
  iov.node = static_cast<cf_on_free_handler_t*>(std::malloc(sizeof(cf_on_free_handler_t)));
  if (iov.vector == nullptr || iov.node == nullptr) {
    std::free(iov.vector);
    std::free(iov.node);
    return false;
  }
  fill_2d(iov.vector, p1, p2, p3, p4);
  *iov.node = cf_on_free_handler_t{nullptr, free_iovec, iov.vector};
  return true;
}

// On status 0 the node goes onto the returned request's on-free list. On any other status the
// vector and node are freed here instead.
int iovec_2d_submitted(const Iovec2d& iov, int status, cf_request_handle_t* request) {
  if (status == 0) {
    cf_request_append_on_free(*request, iov.node);
  } else {
    std::free(iov.vector);
    std::free(iov.node);
  }
  return status;
}

// A mover that completed at once may hand back no request: nothing to wait for.
int wait_if_submitted(int status, cf_request_handle_t request) {
  // A nonzero status is returned as it is. Status 0 with a null request returns 0 without waiting.
  return status == 0 && request != nullptr ? cf_wait(request) : status;
}

}  // namespace

int cf_send_i(cf_port_t* port, const void* buffer, unsigned length, cf_request_handle_t* request) {
  return slot<cf_send_op_t>(port->xfer_op)(port, buffer, length, request);
}

int cf_receive_i(cf_port_t* port, void* buffer, unsigned length, uint32_t* count,
                 cf_request_handle_t* request) {
  return slot<cf_receive_op_t>(port->xfer_op)(port, buffer, length, count, request);
}

int cf_send_ref_i(cf_port_t* port, void* a, void* b, cf_request_handle_t* request) {
  return slot<cf_ref_op_t>(port->ref_op)(port, a, b, request);
}

int cf_receive_ref_i(cf_port_t* port, void* a, void* b, cf_request_handle_t* request) {
  return slot<cf_ref_op_t>(port->ref_op)(port, a, b, request);
}

// Get-buffer shares the ref_op slot and set-buffer shares the xfer_op slot, so a port supports
// only one use of each slot.
int cf_getbuf_i(cf_port_t* port, void* a, void* b, void* c, cf_request_handle_t* request) {
  return slot<cf_buf_op_t>(port->ref_op)(port, a, b, c, request);
}

int cf_setbuf_i(cf_port_t* port, void* a, void* b, void* c, cf_request_handle_t* request) {
  return slot<cf_buf_op_t>(port->xfer_op)(port, a, b, c, request);
}

int cf_send_iov_i(cf_port_t* port, void* iov, unsigned count, cf_request_handle_t* request) {
  return slot<cf_send_iov_op_t>(port->block_op)(port, iov, count, request);
}

int cf_receive_iov_i(cf_port_t* port, void* iov, unsigned count, uint32_t* received,
                     cf_request_handle_t* request) {
  return slot<cf_receive_iov_op_t>(port->block_op)(port, iov, count, received, request);
}

int cf_addressable_alloc_i(cf_port_t* port, void* a, void* b, cf_request_handle_t* request) {
  return slot<cf_alloc_op_t>(port->block_op)(port, a, b, request);
}

int cf_addressable_free_i(cf_port_t* port, void* a, cf_request_handle_t* request) {
  return slot<cf_free_op_t>(port->free_op)(port, a, request);
}

int cf_addressable_map(cf_port_t* port, void* a, void* b) {
  return slot<cf_map_op_t>(port->map_op)(port, a, b);
}

int cf_send_2d_i(cf_port_t* port, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4,
                 cf_request_handle_t* request) {
  Iovec2d iov{};
  if (!iovec_2d_alloc(iov, p1, p2, p3, p4)) {
    *request = nullptr;
    return kStatusNoMemory;
  }
  return iovec_2d_submitted(iov, cf_send_iov_i(port, iov.vector, kIovEntries, request), request);
}

int cf_receive_2d_i(cf_port_t* port, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4,
                    uint32_t* p5, cf_request_handle_t* request) {
  Iovec2d iov{};
  if (!iovec_2d_alloc(iov, p1, p2, p3, p4)) {
    *request = nullptr;
    return kStatusNoMemory;
  }
  return iovec_2d_submitted(iov, cf_receive_iov_i(port, iov.vector, kIovEntries, p5, request),
                            request);
}

int cf_send(cf_port_t* port, const void* buffer, unsigned length) {
  cf_request_handle_t request = nullptr;
  const int status = cf_send_i(port, buffer, length, &request);
  return wait_if_submitted(status, request);
}

int cf_receive(cf_port_t* port, void* buffer, unsigned length, uint32_t* count) {
  cf_request_handle_t request = nullptr;
  const int status = cf_receive_i(port, buffer, length, count, &request);
  return wait_if_submitted(status, request);
}

int cf_send_ref(cf_port_t* port, void* a, void* b) {
  cf_request_handle_t request = nullptr;
  const int status = cf_send_ref_i(port, a, b, &request);
  return wait_if_submitted(status, request);
}

// Unlike the other blocking forms, this one writes the handle into the caller's variable, so the
// caller still sees it after the wait.
int cf_receive_ref(cf_port_t* port, void* a, void* b, cf_request_handle_t* request) {
  const int status = cf_receive_ref_i(port, a, b, request);
  return wait_if_submitted(status, *request);
}

int cf_send_iov(cf_port_t* port, void* iov, unsigned count) {
  cf_request_handle_t request = nullptr;
  const int status = cf_send_iov_i(port, iov, count, &request);
  return wait_if_submitted(status, request);
}

int cf_receive_iov(cf_port_t* port, void* iov, unsigned count, uint32_t* received) {
  cf_request_handle_t request = nullptr;
  const int status = cf_receive_iov_i(port, iov, count, received, &request);
  return wait_if_submitted(status, request);
}

int cf_addressable_alloc(cf_port_t* port, void* a, void* b) {
  cf_request_handle_t request = nullptr;
  const int status = cf_addressable_alloc_i(port, a, b, &request);
  return wait_if_submitted(status, request);
}

int cf_addressable_free(cf_port_t* port, void* a) {
  cf_request_handle_t request = nullptr;
  const int status = cf_addressable_free_i(port, a, &request);
  return wait_if_submitted(status, request);
}

int cf_getbuf(cf_port_t* port, void* a, void* b, void* c) {
  cf_request_handle_t request = nullptr;
  const int status = cf_getbuf_i(port, a, b, c, &request);
  return wait_if_submitted(status, request);
}

int cf_setbuf(cf_port_t* port, void* a, void* b, void* c) {
  cf_request_handle_t request = nullptr;
  const int status = cf_setbuf_i(port, a, b, c, &request);
  return wait_if_submitted(status, request);
}

int cf_send_2d(cf_port_t* port, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4) {
  // A stack vector is enough: by the time this returns, the wait has ended or nothing was
  // submitted.
  uint32_t vector[kIovWords];
  fill_2d(vector, p1, p2, p3, p4);
  cf_request_handle_t request = nullptr;
  const int status = cf_send_iov_i(port, vector, kIovEntries, &request);
  return wait_if_submitted(status, request);
}

int cf_receive_2d(cf_port_t* port, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4,
                  uint32_t* p5) {
  uint32_t vector[kIovWords];
  fill_2d(vector, p1, p2, p3, p4);
  cf_request_handle_t request = nullptr;
  const int status = cf_receive_iov_i(port, vector, kIovEntries, p5, &request);
  return wait_if_submitted(status, request);
}

int cf_open_internal(cf_port_t* port) {
  cf_request_handle_t request = nullptr;
  const int status = port->open(port, &request);
  return wait_if_submitted(status, request);
}

int cf_close_internal(cf_port_t* port) {
  cf_request_handle_t request = nullptr;
  const int status = port->close(port, &request);
  return wait_if_submitted(status, request);
}

// The request must belong to the calling thread's context, since only that thread sleeps on the
// slot. Test results: nonzero means done, and a negative value means failure.
int cf_wait(cf_request_handle_t request) {
  cf_context_t* context = request->context;
  CF_ASSERT(context == cf_get_current_context(), "context == cf_get_current_context()");
  int result = 0;
  for (;;) {
    // Marking the slot as expecting before the test means a notify that lands between the test and
    // the sleep resets the word. The sleep then returns at once instead of missing the wake-up.
    // The same call also runs the pending list.
    cf_context_expect_notification(context, 1);
    cf_full_barrier();
    result = request->handlers->test(request);
    if (result != 0) break;
    cf_context_wait_for_notification(context);
  }
  // Back to idle, so a later notify does not find this thread still marked as expecting.
  cf_context_expect_notification(context, 0);
  cf_full_barrier();
  // For example, a test result of 1 gives 0, and a test result of -2 gives -1.
  return result < 0 ? -1 : 0;
}

int cf_test(cf_request_handle_t* request) {
  // Only asks the request's test once: the notification state is not touched and there is no
  // sleep.
  cf_request_handle_t p = *request;
  CF_ASSERT(p->context == cf_get_current_context(), "p->context == cf_get_current_context()");
  return p->handlers->test(p);
}

void cf_release_ref(cf_request_handle_t* request, void* a, void* b) {
  (*request)->handlers->release_ref(*request, a, b);
}

unsigned cf_wait_any(cf_request_handle_t* requests, unsigned n) {
  // With no requests, this returns 0 without testing anything.
  if (n == 0) return 0;
  cf_context_t* context = requests[0]->context;
  CF_ASSERT(context == cf_get_current_context(), "context == cf_get_current_context()");
  // Every request must share the first one's context, because a single slot is slept on for all of
  // them.
  for (unsigned i = 1; i < n; ++i) {
    cf_request_handle_t p = requests[i];
    CF_ASSERT(context == p->context, "context == p->context");
  }
  for (;;) {
    cf_context_expect_notification(context, 1);
    cf_full_barrier();
    // Requests are tested in array order, so when several are complete the lowest index is the one
    // returned.
    for (unsigned i = 0; i < n; ++i) {
      if (requests[i]->handlers->test(requests[i]) != 0) {
        cf_context_expect_notification(context, 0);
        cf_full_barrier();
        return i;
      }
    }
    cf_context_wait_for_notification(context);
  }
}

// Stops at the first request whose wait fails and returns its index; later requests are not waited
// on. Returns n when every wait succeeds.
int cf_wait_all(cf_request_handle_t* requests, int n) {
  for (int i = 0; i < n; ++i)
    if (cf_wait(requests[i]) != 0) return i;
  return n;
}

int cf_get_status(void) {
  return cf_get_current_context()->status;
}

void cf_set_status(int status) {
  cf_get_current_context()->status = status;
}
