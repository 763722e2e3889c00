// Requests: one per submitted transfer, allocated from the submitting thread's pool
// and used only by that thread. A request is the header below followed by up to
// eight pointer-sized words that the data mover defines.
#pragma once

#include <cstddef>

#include "cf_pthread.h"

struct cf_request_info_t;

struct cf_request_handlers_t {
  // 0 while incomplete; once complete (and already freed), positive for success,
  // negative for failure.
  int (*test)(cf_request_info_t* request);
  void (*release_ref)(cf_request_info_t* request, void* a, void* b);
};

struct cf_on_free_handler_t {
  cf_on_free_handler_t* next;
  void (*function)(void* pointer);
  void* pointer;
};

struct cf_request_info_t {
  cf_request_info_t* next;  // link in the owner's pool, null while in use
  void* reserved;
  cf_context_t* context;
  cf_request_handlers_t* handlers;
  cf_on_free_handler_t* on_free;
};

typedef cf_request_info_t* cf_request_handle_t;

constexpr unsigned CF_REQUEST_MOVER_WORDS = 8;
constexpr size_t CF_REQUEST_SIZE =
    sizeof(cf_request_info_t) + CF_REQUEST_MOVER_WORDS * sizeof(void*);

// A request of the calling thread, or null with the context's status set to 5.
// size counts the header; at most CF_REQUEST_SIZE.
cf_request_handle_t cf_request_alloc(unsigned size, cf_request_handlers_t* handlers);
// Runs function(pointer) when the request is freed, after the handlers added before.
// Returns 0, or 5 (and the context's status 5) when no handler could be allocated.
int cf_request_add_on_free_handler(cf_request_handle_t request, void (*function)(void*),
                                   void* pointer);
// Appends a handler node the caller allocated with malloc; it is freed after it runs.
void cf_request_append_on_free(cf_request_handle_t request, cf_on_free_handler_t* node);
// Runs the on-free handlers in order, then returns the request to its owner's pool.
void cf_request_free(cf_request_handle_t request);

// Frees the pooled requests of a context whose thread is ending.
void cf_request_pool_release(cf_context_t* context);
