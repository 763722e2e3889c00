// Ports and the calls through which stubs submit transfers and wait for them.
//
// A port is an information pointer plus operation slots that a data mover fills.
// Every submission forwards its arguments to one slot and hands back a request
// that the caller waits on with cf_wait; the blocking forms do both.
#pragma once

#include <cstdint>

#include "cf_request.h"

// An operation slot; each submission call casts it to the signature given below.
typedef void (*cf_op_t)(void);

struct cf_port_t {
  void* info;
  int (*open)(cf_port_t* port, cf_request_handle_t* request);
  int (*close)(cf_port_t* port, cf_request_handle_t* request);
  cf_op_t ref_op;    // by-reference send or receive; get buffer
  cf_op_t xfer_op;   // send or receive; set buffer
  cf_op_t block_op;  // io-vector send or receive; allocate
  cf_op_t free_op;   // addressable ports: free
  cf_op_t map_op;    // addressable ports: map
};

// Puts an operation into a slot.
template <class Function>
cf_op_t cf_op(Function* function) {
  return reinterpret_cast<cf_op_t>(function);
}

// Signatures of the slot operations, per call.
typedef int (*cf_send_op_t)(cf_port_t*, const void* buffer, unsigned length, cf_request_handle_t*);
typedef int (*cf_receive_op_t)(cf_port_t*, void* buffer, unsigned length, uint32_t* count,
                               cf_request_handle_t*);
typedef int (*cf_ref_op_t)(cf_port_t*, void* a, void* b, cf_request_handle_t*);
typedef int (*cf_buf_op_t)(cf_port_t*, void* a, void* b, void* c, cf_request_handle_t*);
typedef int (*cf_send_iov_op_t)(cf_port_t*, void* iov, unsigned count, cf_request_handle_t*);
typedef int (*cf_receive_iov_op_t)(cf_port_t*, void* iov, unsigned count, uint32_t* received,
                                   cf_request_handle_t*);
typedef int (*cf_alloc_op_t)(cf_port_t*, void* a, void* b, cf_request_handle_t*);
typedef int (*cf_free_op_t)(cf_port_t*, void* a, cf_request_handle_t*);
typedef int (*cf_map_op_t)(cf_port_t*, void* a, void* b);

// Submission: status 0 submitted, 5 out of memory (request set to null), or the
// mover's own status.
int cf_send_i(cf_port_t* port, const void* buffer, unsigned length, cf_request_handle_t* request);
int cf_receive_i(cf_port_t* port, void* buffer, unsigned length, uint32_t* count,
                 cf_request_handle_t* request);
int cf_send_ref_i(cf_port_t* port, void* a, void* b, cf_request_handle_t* request);
int cf_receive_ref_i(cf_port_t* port, void* a, void* b, cf_request_handle_t* request);
int cf_getbuf_i(cf_port_t* port, void* a, void* b, void* c, cf_request_handle_t* request);
int cf_setbuf_i(cf_port_t* port, void* a, void* b, void* c, cf_request_handle_t* request);
int cf_send_iov_i(cf_port_t* port, void* iov, unsigned count, cf_request_handle_t* request);
int cf_receive_iov_i(cf_port_t* port, void* iov, unsigned count, uint32_t* received,
                     cf_request_handle_t* request);
int cf_addressable_alloc_i(cf_port_t* port, void* a, void* b, cf_request_handle_t* request);
int cf_addressable_free_i(cf_port_t* port, void* a, cf_request_handle_t* request);
int cf_addressable_map(cf_port_t* port, void* a, void* b);

// Two-dimensional transfers, as an io-vector of two entries of four 32-bit words:
// {p1, 0, p3, p4} and {0, 0, 1, p2}.
int cf_send_2d_i(cf_port_t* port, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4,
                 cf_request_handle_t* request);
int cf_receive_2d_i(cf_port_t* port, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4,
                    uint32_t* p5, cf_request_handle_t* request);

// Blocking forms: submit, then wait when the status is 0.
int cf_send(cf_port_t* port, const void* buffer, unsigned length);
int cf_receive(cf_port_t* port, void* buffer, unsigned length, uint32_t* count);
int cf_send_ref(cf_port_t* port, void* a, void* b);
int cf_receive_ref(cf_port_t* port, void* a, void* b, cf_request_handle_t* request);
int cf_send_iov(cf_port_t* port, void* iov, unsigned count);
int cf_receive_iov(cf_port_t* port, void* iov, unsigned count, uint32_t* received);
int cf_addressable_alloc(cf_port_t* port, void* a, void* b);
int cf_addressable_free(cf_port_t* port, void* a);
int cf_getbuf(cf_port_t* port, void* a, void* b, void* c);
int cf_setbuf(cf_port_t* port, void* a, void* b, void* c);
int cf_send_2d(cf_port_t* port, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
int cf_receive_2d(cf_port_t* port, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4,
                  uint32_t* p5);
int cf_open_internal(cf_port_t* port);
int cf_close_internal(cf_port_t* port);

// Completion.
int cf_wait(cf_request_handle_t request);  // 0 success, -1 failure
int cf_test(cf_request_handle_t* request);
void cf_release_ref(cf_request_handle_t* request, void* a, void* b);
unsigned cf_wait_any(cf_request_handle_t* requests, unsigned n);
int cf_wait_all(cf_request_handle_t* requests, int n);
int cf_get_status(void);
void cf_set_status(int status);
