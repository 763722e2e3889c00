// Ports, submissions and waits, against a recording data mover.
#include "cf_lib.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A request of the recording mover: completes after a number of tests, with a
// result. Until then each test notifies its own thread, as completion code would,
// so that the wait tests again instead of sleeping.
struct FakeRequest {
  // Must stay first: the framework passes a cf_request_info_t pointer that fake_test casts back to
  // the whole FakeRequest.
  cf_request_info_t header;
  int tests_left;
  int result;
  std::atomic<bool>* done;  // when set: complete once *done is true
};

// Holds each tested request's result field; tests give requests distinct results so it serves as
// an id, and SetUp clears it.
std::vector<int> tested;  // ids of requests tested, in order

// With done set, the request stays pending until the flag is true and notifies nobody, so its
// waiter must sleep. Otherwise it returns 0 and notifies its own context tests_left times, then
// completes: tests_left 3 gives three 0s and the result on the fourth test. Completion frees the
// request, so it must not be tested again.
int fake_test(cf_request_info_t* request) {
  auto* r = reinterpret_cast<FakeRequest*>(request);
  tested.push_back(r->result);
  if (r->done != nullptr && !r->done->load()) return 0;
  if (r->done == nullptr && r->tests_left-- > 0) {
    cf_context_notify(request->context->id);
    return 0;
  }
  const int result = r->result;
  cf_request_free(request);
  return result;
}

// Only the test handler is given.
cf_request_handlers_t fake_handlers{fake_test, nullptr};

cf_request_handle_t make_request(int result, int tests_left = 0,
                                 std::atomic<bool>* done = nullptr) {
  // Allocated at FakeRequest's size through the framework, which fills the header; the remaining
  // fields are set here.
  auto* r = reinterpret_cast<FakeRequest*>(cf_request_alloc(sizeof(FakeRequest), &fake_handlers));
  r->tests_left = tests_left;
  r->result = result;
  r->done = done;
  return &r->header;
}

// A request of another thread that is still running; that thread frees it when
// the holder goes.
class ForeignRequest {
 public:
  // The request is made on the new thread, so it belongs to that thread's context; the constructor
  // spins until it exists so get() never returns null. thread_ is declared last, so request_,
  // ready_ and dismissed_ are initialized before the thread can touch them, and the request is
  // freed only after the destructor sets dismissed_.
  ForeignRequest()
      : thread_([this] {
          request_ = make_request(1);
          ready_ = true;
          while (!dismissed_.load()) std::this_thread::yield();
          cf_request_free(request_);
        }) {
    while (!ready_.load()) std::this_thread::yield();
  }
  ~ForeignRequest() {
    dismissed_ = true;
    thread_.join();
  }
  cf_request_handle_t get() const { return request_; }

 private:
  cf_request_handle_t request_ = nullptr;
  std::atomic<bool> ready_{false};
  std::atomic<bool> dismissed_{false};
  std::thread thread_;
};

// What the last slot operation was called with.
struct Call {
  const char* slot = nullptr;
  std::vector<uintptr_t> args;
  std::vector<uint32_t> iov;
};
// last, op_status and op_result are shared by every fake slot operation; SetUp resets them per
// test.
Call last;
int op_status = 0;
int op_result = 1;

template <class... Args>
int record(const char* slot, cf_request_handle_t* request, Args... args) {
  // Arguments are kept as integers for comparison. A nonzero op_status refuses the call, nulling
  // the handle; otherwise a request that completes on its first test with op_result is handed out.
  last = Call{slot, {(uintptr_t)args...}, {}};
  if (op_status != 0) {
    if (request != nullptr) *request = nullptr;
    return op_status;
  }
  if (request != nullptr) *request = make_request(op_result);
  return 0;
}

int ref_op(cf_port_t*, void* a, void* b, cf_request_handle_t* r) {
  return record("ref", r, a, b);
}
int ref3_op(cf_port_t*, void* a, void* b, void* c, cf_request_handle_t* r) {
  return record("ref3", r, a, b, c);
}
int send_op(cf_port_t*, const void* buffer, unsigned length, cf_request_handle_t* r) {
  return record("send", r, buffer, length);
}
int receive_op(cf_port_t*, void* buffer, unsigned length, uint32_t* count, cf_request_handle_t* r) {
  return record("receive", r, buffer, length, count);
}
int send_iov_op(cf_port_t*, void* iov, unsigned count, cf_request_handle_t* r) {
  const int status = record("send_iov", r, iov, count);
  // Each vector entry is four 32-bit words, so count entries are copied as 4 * count words.
  last.iov.assign(static_cast<uint32_t*>(iov), static_cast<uint32_t*>(iov) + 4 * count);
  return status;
}
int receive_iov_op(cf_port_t*, void* iov, unsigned count, uint32_t* received,
                   cf_request_handle_t* r) {
  const int status = record("receive_iov", r, iov, count, received);
  last.iov.assign(static_cast<uint32_t*>(iov), static_cast<uint32_t*>(iov) + 4 * count);
  return status;
}
int free_op(cf_port_t*, void* a, cf_request_handle_t* r) {
  return record("free", r, a);
}
// Takes no request; returning 42 shows cf_addressable_map passes the slot's value through.
int map_op(cf_port_t*, void* a, void* b) {
  record("map", nullptr, a, b);
  return 42;
}
int open_op(cf_port_t*, cf_request_handle_t* r) {
  return record("open", r);
}

class Framework : public testing::Test {
 protected:
  void SetUp() override {
    tested.clear();
    last = {};
    op_status = 0;
    op_result = 1;
  }
  // Open and close both use open_op. addressable_ routes getbuf and setbuf to ref3_op, alloc to
  // ref_op, free to free_op and map to map_op.
  cf_port_t stream_{nullptr, open_op, open_op, cf_op(ref_op), cf_op(send_op), cf_op(send_iov_op),
                    nullptr, nullptr};
  cf_port_t input_{
      nullptr, open_op, open_op, cf_op(ref_op), cf_op(receive_op), cf_op(receive_iov_op),
      nullptr, nullptr};
  cf_port_t addressable_{nullptr,        open_op,       open_op,        cf_op(ref3_op),
                         cf_op(ref3_op), cf_op(ref_op), cf_op(free_op), cf_op(map_op)};
  // Fake addresses that the operations only record, never dereference.
  void* a_ = reinterpret_cast<void*>(0x1111);
  void* b_ = reinterpret_cast<void*>(0x2222);
  void* c_ = reinterpret_cast<void*>(0x3333);
  uint32_t count_ = 0;
};

TEST_F(Framework, Submissions_ForwardToTheirSlots) {
  cf_request_handle_t request = nullptr;
  const auto a = reinterpret_cast<uintptr_t>(a_);
  const auto b = reinterpret_cast<uintptr_t>(b_);
  const auto c = reinterpret_cast<uintptr_t>(c_);
  const auto n = reinterpret_cast<uintptr_t>(&count_);
  struct Case {
    std::function<int()> submit;
    const char* slot;
    std::vector<uintptr_t> args;
  } cases[] = {
      {[&] { return cf_send_i(&stream_, a_, 64, &request); }, "send", {a, 64}},
      {[&] { return cf_receive_i(&input_, a_, 64, &count_, &request); }, "receive", {a, 64, n}},
      {[&] { return cf_send_ref_i(&stream_, a_, b_, &request); }, "ref", {a, b}},
      {[&] { return cf_receive_ref_i(&input_, a_, b_, &request); }, "ref", {a, b}},
      {[&] { return cf_getbuf_i(&addressable_, a_, b_, c_, &request); }, "ref3", {a, b, c}},
      {[&] { return cf_setbuf_i(&addressable_, a_, b_, c_, &request); }, "ref3", {a, b, c}},
      {[&] { return cf_addressable_alloc_i(&addressable_, a_, b_, &request); }, "ref", {a, b}},
      {[&] { return cf_addressable_free_i(&addressable_, a_, &request); }, "free", {a}},
  };
  // Each request completes on its first test, so the wait both checks success and frees it.
  for (auto& k : cases) {
    request = nullptr;
    EXPECT_EQ(k.submit(), 0) << k.slot;
    EXPECT_STREQ(last.slot, k.slot);
    EXPECT_EQ(last.args, k.args) << k.slot;
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(cf_wait(request), 0);
  }
  EXPECT_EQ(cf_addressable_map(&addressable_, a_, b_), 42);
  EXPECT_EQ(last.args, (std::vector<uintptr_t>{a, b}));
}

TEST_F(Framework, BlockingForms_WaitOnSuccess_AndPassFailuresThrough) {
  EXPECT_EQ(cf_send(&stream_, a_, 8), 0);
  EXPECT_EQ(cf_receive(&input_, a_, 8, &count_), 0);
  EXPECT_EQ(cf_send_ref(&stream_, a_, b_), 0);
  EXPECT_EQ(cf_getbuf(&addressable_, a_, b_, c_), 0);
  EXPECT_EQ(cf_setbuf(&addressable_, a_, b_, c_), 0);
  EXPECT_EQ(cf_addressable_alloc(&addressable_, a_, b_), 0);
  EXPECT_EQ(cf_addressable_free(&addressable_, a_), 0);
  EXPECT_EQ(cf_send_iov(&stream_, a_, 0), 0);
  EXPECT_EQ(cf_receive_iov(&input_, a_, 0, &count_), 0);
  EXPECT_EQ(cf_open_internal(&stream_), 0);
  EXPECT_EQ(cf_close_internal(&stream_), 0);
  cf_request_handle_t request = nullptr;
  EXPECT_EQ(cf_receive_ref(&input_, a_, b_, &request), 0);
  EXPECT_EQ(tested.size(), 12u);  // every blocking call waited

  op_result = -3;  // the transfer failed
  // A result of -3 comes back from the blocking form as -1.
  EXPECT_EQ(cf_send(&stream_, a_, 8), -1);
  op_status = 5;  // nothing submitted: no wait
  tested.clear();
  EXPECT_EQ(cf_send(&stream_, a_, 8), 5);
  EXPECT_EQ(cf_send_2d(&stream_, 1, 2, 3, 4), 5);
  EXPECT_TRUE(tested.empty());
}

TEST_F(Framework, TwoDimensional_BuildsTheTwoEntryVector) {
  // For 0xA0, 0x20, 0x30, 0x40 the framework builds two entries of four words, 0xA0 0 0x30 0x40
  // then 0 0 1 0x20, and passes a count of 2.
  const std::vector<uint32_t> expected = {0xA0, 0, 0x30, 0x40, 0, 0, 1, 0x20};
  cf_request_handle_t request = nullptr;
  ASSERT_EQ(cf_send_2d_i(&stream_, 0xA0, 0x20, 0x30, 0x40, &request), 0);
  EXPECT_STREQ(last.slot, "send_iov");
  EXPECT_EQ(last.args[1], 2u);
  EXPECT_EQ(last.iov, expected);
  ASSERT_NE(request->on_free, nullptr);  // frees the vector with the request
  EXPECT_EQ(request->on_free->pointer, reinterpret_cast<void*>(last.args[0]));
  EXPECT_EQ(cf_wait(request), 0);

  ASSERT_EQ(cf_receive_2d_i(&input_, 0xA0, 0x20, 0x30, 0x40, &count_, &request), 0);
  EXPECT_STREQ(last.slot, "receive_iov");
  // The received-count pointer is passed through as the third argument.
  EXPECT_EQ(last.args[2], reinterpret_cast<uintptr_t>(&count_));
  EXPECT_EQ(last.iov, expected);
  EXPECT_EQ(cf_wait(request), 0);

  EXPECT_EQ(cf_send_2d(&stream_, 0xA0, 0x20, 0x30, 0x40), 0);
  EXPECT_EQ(last.iov, expected);
  EXPECT_EQ(cf_receive_2d(&input_, 0xA0, 0x20, 0x30, 0x40, &count_), 0);
  EXPECT_EQ(last.iov, expected);

  op_status = 7;  // refused: the vector is released at once
  EXPECT_EQ(cf_send_2d_i(&stream_, 1, 2, 3, 4, &request), 7);
  EXPECT_EQ(request, nullptr);
}

TEST_F(Framework, Wait_ResultFollowsTheSignOfTheTest) {
  // tests_left 3 means four tests; a positive result makes wait return 0, a negative one -1.
  EXPECT_EQ(cf_wait(make_request(7, 3)), 0);
  EXPECT_EQ(tested.size(), 4u);
  EXPECT_EQ(cf_wait(make_request(-2)), -1);
  cf_request_handle_t request = make_request(1, 1);
  // cf_test does not block: the first call finds the request pending, the second completes it.
  EXPECT_EQ(cf_test(&request), 0);
  EXPECT_EQ(cf_test(&request), 1);
}

TEST_F(Framework, WaitAny_ReturnsTheFirstComplete_LeavingTheRestUntested) {
  cf_request_handle_t none[1] = {nullptr};
  EXPECT_EQ(cf_wait_any(none, 0), 0u);
  cf_request_handle_t requests[3] = {make_request(10, 5), make_request(11, 1), make_request(12)};
  // One pass: 10 and 11 are pending, 12 completes, so index 2 returns. On the second call 11 has
  // used up its pending test and completes at index 1, while 10 keeps 3 pending tests for the
  // final wait.
  EXPECT_EQ(cf_wait_any(requests, 3), 2u);
  EXPECT_EQ(tested, (std::vector<int>{10, 11, 12}));
  tested.clear();
  EXPECT_EQ(cf_wait_any(requests, 2), 1u);
  EXPECT_EQ(tested, (std::vector<int>{10, 11}));
  EXPECT_EQ(cf_wait(requests[0]), 0);
}

TEST_F(Framework, WaitAll_StopsAtTheFirstFailure) {
  cf_request_handle_t ok[3] = {make_request(1), make_request(1), make_request(1)};
  EXPECT_EQ(cf_wait_all(ok, 3), 3);
  cf_request_handle_t failing[3] = {make_request(1), make_request(-1), make_request(33)};
  // The second request fails with -1, so wait_all returns 1 without testing the third, which the
  // last wait then frees.
  EXPECT_EQ(cf_wait_all(failing, 3), 1);
  EXPECT_EQ(tested, (std::vector<int>{1, 1, 1, 1, -1}));
  EXPECT_EQ(cf_wait(failing[2]), 0);
}

TEST_F(Framework, Status_IsPerThread) {
  cf_set_status(5);
  std::thread([] { EXPECT_EQ(cf_get_status(), 0); }).join();
  EXPECT_EQ(cf_get_status(), 5);
  // Reset so later tests on this thread start from status 0.
  cf_set_status(0);
}

TEST_F(Framework, RequestsOfAnotherThread_AreAssertions) {
  cf_request_handle_t mine = make_request(1);
  ForeignRequest foreign;
  cf_request_handle_t theirs = foreign.get();
  // Waiting or testing another thread's request fails a context assertion; in wait_any, which
  // assertion fires depends on which request comes first.
  EXPECT_DEATH(cf_wait(theirs), "Assertion `context == cf_get_current_context\\(\\)' failed");
  EXPECT_DEATH(cf_test(&theirs), "Assertion `p->context == cf_get_current_context\\(\\)' failed");
  cf_request_handle_t mixed[2] = {mine, theirs};
  EXPECT_DEATH(cf_wait_any(mixed, 2), "Assertion `context == p->context' failed");
  cf_request_handle_t foreign_first[2] = {theirs, mine};
  EXPECT_DEATH(cf_wait_any(foreign_first, 2),
               "Assertion `context == cf_get_current_context\\(\\)' failed");
  EXPECT_EQ(cf_wait(mine), 0);
}

// A request completed by another thread: the waiter sleeps on its notification
// word and is woken by the completing thread's notify.
TEST_F(Framework, Wait_SleepsUntilNotified) {
  std::atomic<bool> done{false};
  // With done set, fake_test never notifies, so the wait has to sleep.
  cf_request_handle_t request = make_request(1, 0, &done);
  const int id = cf_get_current_context()->id;
  std::thread completer([&] {
    while (event_notification_area[id - 1].state.load() != 2) std::this_thread::yield();
    done = true;
    cf_context_notify(id);
  });
  EXPECT_EQ(cf_wait(request), 0);
  completer.join();
  // At least one test before sleeping and one after the wake.
  EXPECT_GE(tested.size(), 2u);
}

}  // namespace
