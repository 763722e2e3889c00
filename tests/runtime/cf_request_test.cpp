// Requests: the per-thread pool and the on-free handlers.
#include "cf_request.h"

#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Both entries are null; the tests only check that alloc stores this pointer in the request
// header.
cf_request_handlers_t handlers{nullptr, nullptr};
// note appends to this string, so the order in which on-free handlers ran reads off as text; three
// handlers with "a", "b", "c" give "abc".
std::string trail;

// The argument is a NUL-terminated string, passed as the handler's void* data.
void note(void* text) {
  trail += static_cast<const char*>(text);
}

TEST(Request, Alloc_SetsTheHeader) {
  cf_request_handle_t request = cf_request_alloc(CF_REQUEST_SIZE, &handlers);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->context, cf_get_current_context());
  EXPECT_EQ(request->handlers, &handlers);
  EXPECT_EQ(request->next, nullptr);
  EXPECT_EQ(request->reserved, nullptr);
  EXPECT_EQ(request->on_free, nullptr);
  cf_request_free(request);
}

// second is freed before first, so first is the most recently freed; the two allocs after that
// return first, then second, which shows a last-in, first-out pool.
TEST(Request, Free_RunsHandlersInOrder_ThenTheNextAllocReusesIt) {
  trail.clear();
  cf_request_handle_t first = cf_request_alloc(sizeof(cf_request_info_t), &handlers);
  cf_request_handle_t second = cf_request_alloc(sizeof(cf_request_info_t), &handlers);
  // A return of 0 means the handler was accepted.
  EXPECT_EQ(cf_request_add_on_free_handler(first, note, const_cast<char*>("a")), 0);
  EXPECT_EQ(cf_request_add_on_free_handler(first, note, const_cast<char*>("b")), 0);
  EXPECT_EQ(cf_request_add_on_free_handler(first, note, const_cast<char*>("c")), 0);
  cf_request_free(second);
  cf_request_free(first);
  EXPECT_EQ(trail, "abc");
  // Freeing clears the on-free list, so a reused request starts with no handlers.
  EXPECT_EQ(first->on_free, nullptr);
  // Last freed, first reused, with a clean header.
  EXPECT_EQ(cf_request_alloc(CF_REQUEST_SIZE, &handlers), first);
  EXPECT_EQ(first->next, nullptr);
  EXPECT_EQ(cf_request_alloc(CF_REQUEST_SIZE, &handlers), second);
  cf_request_handle_t third = cf_request_alloc(CF_REQUEST_SIZE, &handlers);
  EXPECT_NE(third, first);
  for (cf_request_handle_t r : {first, second, third}) cf_request_free(r);
}

// mine sits in the main thread's pool, yet the other thread's alloc does not get it. After the
// join, the main thread gets mine back, so the other thread's free did not go into this pool.
TEST(Request, Pools_ArePerThread) {
  cf_request_handle_t mine = cf_request_alloc(CF_REQUEST_SIZE, &handlers);
  cf_request_free(mine);
  std::thread([&] {
    cf_request_handle_t theirs = cf_request_alloc(CF_REQUEST_SIZE, &handlers);
    EXPECT_NE(theirs, mine);
    cf_request_free(theirs);
  }).join();
  EXPECT_EQ(cf_request_alloc(CF_REQUEST_SIZE, &handlers), mine);
  cf_request_free(mine);
}

// One byte over CF_REQUEST_SIZE breaks the limit quoted in the assertion: the header plus eight
// pointer-sized words.
TEST(Request, SizeAboveHeaderPlusEightWords_IsAnAssertion) {
  EXPECT_DEATH(cf_request_alloc(CF_REQUEST_SIZE + 1, &handlers),
               "Assertion `size <= \\(sizeof\\(cf_request_info_t\\) \\+ 8 \\* sizeof\\(void "
               "\\*\\)\\)' failed");
}

// A request is tied to the context of the thread that allocated it, and both free and add-handler
// assert on any other thread. The owner frees it at the end.
TEST(Request, UseByAnotherThread_IsAnAssertion) {
  cf_request_handle_t request = cf_request_alloc(CF_REQUEST_SIZE, &handlers);
  EXPECT_DEATH(std::thread([&] { cf_request_free(request); }).join(),
               "Assertion `request->context == context' failed");
  EXPECT_DEATH(std::thread([&] { cf_request_add_on_free_handler(request, note, nullptr); }).join(),
               "Assertion `request->context == context' failed");
  cf_request_free(request);
}

}  // namespace
