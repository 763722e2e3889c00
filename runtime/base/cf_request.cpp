/*
 * Keeps a per-thread pool of fixed-size request blocks. cf_request_alloc pops a block from the
 * current context's free list or mallocs a new one, and cf_request_free runs the request's on-free
 * handlers in the order they were added before pushing the block back. The asserts require the
 * calling thread's context to own the request. cf_request_pool_release frees whatever the pool
 * still holds.
 */
#include "cf_request.h"

#include <cstdlib>

#include "cf_assert.h"
#include "platform/platform.h"

constexpr int kStatusNoMemory = 5;

cf_request_handle_t cf_request_alloc(unsigned size, cf_request_handlers_t* handlers) {
  cf_context_t* context = cf_get_current_context();
  CF_ASSERT(size <= CF_REQUEST_SIZE, "size <= (sizeof(cf_request_info_t) + 8 * sizeof(void *))");
  // Every block is CF_REQUEST_SIZE bytes, so any pooled block can serve any size up to that limit.
  cf_request_handle_t request = context->free_requests;
  if (request != nullptr) {
    context->free_requests = request->next;
  } else {
    request = static_cast<cf_request_handle_t>(platform::malloc(CF_REQUEST_SIZE));
    if (request == nullptr) {
      context->status = kStatusNoMemory;
      return nullptr;
    }
  }
  // A reused block still holds the links and handlers of its last use, so every header field is
  // reset here.
  request->context = context;
  request->handlers = handlers;
  request->next = nullptr;
  request->reserved = nullptr;
  request->on_free = nullptr;
  return request;
}

int cf_request_add_on_free_handler(cf_request_handle_t request, void (*function)(void*),
                                   void* pointer) {
  cf_context_t* context = cf_get_current_context();
  CF_ASSERT(request->context == context, "request->context == context");
  auto* node = static_cast<cf_on_free_handler_t*>(std::malloc(sizeof(cf_on_free_handler_t)));
  if (node == nullptr) {
    context->status = kStatusNoMemory;
    return kStatusNoMemory;
  }
  *node = cf_on_free_handler_t{nullptr, function, pointer};
  cf_request_append_on_free(request, node);
  return 0;
}

void cf_request_append_on_free(cf_request_handle_t request, cf_on_free_handler_t* node) {
  node->next = nullptr;
  cf_on_free_handler_t** tail = &request->on_free;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = node;
}

void cf_request_free(cf_request_handle_t request) {
  cf_context_t* context = cf_get_current_context();
  CF_ASSERT(request->context == context, "request->context == context");
  while (cf_on_free_handler_t* node = request->on_free) {
    request->on_free = node->next;
    node->function(node->pointer);
    std::free(node);
  }
  // The block goes on the front of the list, so the most recently freed block is the next one
  // handed out.
  request->next = context->free_requests;
  context->free_requests = request;
}

void cf_request_pool_release(cf_context_t* context) {
  while (cf_request_handle_t request = context->free_requests) {
    context->free_requests = request->next;
    std::free(request);
  }
}
