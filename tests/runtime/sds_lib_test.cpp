// The public calls and the request queues.
#include "sds_lib.h"

#include <gtest/gtest.h>

#include "cf_lib.h"
#include "emu/kernel/fbpool.h"
#include "runtime_fixture.h"
#include "xlnk-perf.h"

namespace {

constexpr unsigned kFrameBytes = 1843200;

class PublicCalls : public fctest::RuntimeOnBoard {};

// Regions start at slot 100. Unmapping a pointer inside a region, but not at its start, returns
// that pointer's value cast to int and keeps the slot. Unmapping at the start frees the slot. The
// next mapping still takes slot 101, not 100. A zero length gives null.
TEST_F(PublicCalls, MmapThenMunmap_FreesTheSlot_WhichIsNotReused) {
  const unsigned physical = emu::Fbpool::frame_physical(1);
  auto* frame = static_cast<uint8_t*>(sds_mmap(physical, kFrameBytes, nullptr));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(xlnkGetBufPhyAddr(frame + 2560), physical + 2560);
  EXPECT_EQ(sds_munmap(frame + 2), static_cast<int>(reinterpret_cast<intptr_t>(frame + 2)));
  EXPECT_EQ(xlnkBufPool[100], frame);
  EXPECT_EQ(sds_munmap(frame), 0);
  EXPECT_EQ(xlnkBufPool[100], nullptr);
  EXPECT_EQ(sds_mmap(physical, kFrameBytes, nullptr), xlnkBufPool[101]);
  EXPECT_EQ(sds_mmap(physical, 0, nullptr), nullptr);
}

// A zero-byte request gives null and sends nothing to the driver. Both sds_alloc and
// sds_alloc_cacheable record kind 1, and non_cacheable records 0.
TEST_F(PublicCalls, Alloc_RecordsTheKindOfBuffer) {
  open_driver();
  EXPECT_EQ(sds_alloc(0), nullptr);
  EXPECT_TRUE(ioctls().empty());
  void* cached = sds_alloc(100);
  void* cacheable = sds_alloc_cacheable(100);
  void* plain = sds_alloc_non_cacheable(100);
  int kind = -1;
  xlnkGetBufPhyAddrAndCacheable(cached, &kind);
  EXPECT_EQ(kind, 1);
  xlnkGetBufPhyAddrAndCacheable(cacheable, &kind);
  EXPECT_EQ(kind, 1);
  xlnkGetBufPhyAddrAndCacheable(plain, &kind);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(sds_free(plain), 0);
  // The second free of the same pointer finds no slot, so it returns the pointer's value instead
  // of 0.
  EXPECT_EQ(sds_free(plain), static_cast<int>(reinterpret_cast<intptr_t>(plain)));
  EXPECT_EQ(sds_register_dmabuf(cached, 3), 0);
  EXPECT_EQ(sds_unregister_dmabuf(cached, 3), 0);
  // The register call and the unregister call each leave one entry in the driver's dmabuf record.
  EXPECT_EQ(driver().dmabufs().size(), 2u);
}

// The stepped clock advances by an odd 7 per read, yet every reading comes back even. A reading is
// twice the timer count, as in the trace test's 325 counts read as 650.
TEST_F(PublicCalls, ClockReadings_AreEven) {
  auto clock = std::make_shared<emu::SteppedClock>();
  clock->set_step_per_read(7);
  build(emu::BoardBuilder().clock(clock));
  xlnkCounterMap();
  sds_set_counter(0x7FFFFFFF, 1);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(sds_clock_counter() % 2, 0u);
    EXPECT_EQ(sds_clock_counter32() % 2, 0u);
  }
  // After this call the counter starts again from near zero, so a reading stays below 64.
  sds_set_counter(0, 0);
  EXPECT_LT(sds_clock_counter(), 64u);
}

// Requests of a mover that completes at once, recording the order of waits.
std::vector<int> waited;
// The header comes first, so a pointer to it can be cast back to the whole Tagged.
// cf_request_alloc is given sizeof(Tagged) so the tag fits.
struct Tagged {
  cf_request_info_t header;
  int tag;
};
// Records the tag, releases the request and returns 1 straight away, so the order of waits shows
// up in waited.
int tagged_test(cf_request_info_t* request) {
  waited.push_back(reinterpret_cast<Tagged*>(request)->tag);
  cf_request_free(request);
  return 1;
}
// Only the test handler is given; the second entry stays null.
cf_request_handlers_t tagged_handlers{tagged_test, nullptr};
cf_request_handle_t tagged(int tag) {
  auto* r = reinterpret_cast<Tagged*>(cf_request_alloc(sizeof(Tagged), &tagged_handlers));
  r->tag = tag;
  return &r->header;
}

class RequestQueues : public testing::Test {
 protected:
  // waited is global, so it is cleared before each test.
  void SetUp() override { waited.clear(); }
};

// Two groups under id 7. Each sds_wait completes only the oldest group, and each group's requests
// complete in the order they were given.
TEST_F(RequestQueues, GroupsAreWaitedOldestFirst) {
  cf_request_handle_t first[2] = {tagged(1), tagged(2)};
  cf_request_handle_t second[1] = {tagged(3)};
  sds_insert_req(7, first, 2);
  // Clearing the caller's array has no effect on the waits, because the queue copied the handles
  // at insertion.
  first[0] = first[1] = nullptr;  // the queue keeps its own copy
  sds_insert_req(7, second, 1);
  sds_wait(7);
  EXPECT_EQ(waited, (std::vector<int>{1, 2}));
  sds_wait(7);
  EXPECT_EQ(waited, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(qPool[7]->count, 0);
}

// An id never used prints nothing. A queue that existed but has been emptied prints the three-line
// warning once per extra wait.
TEST_F(RequestQueues, WaitOnAnUnknownId_IsSilent_AndOnAnEmptiedQueueWarns) {
  testing::internal::CaptureStderr();
  sds_wait(100);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  cf_request_handle_t one[1] = {tagged(1)};
  sds_insert_req(100, one, 1);
  sds_wait(100);
  testing::internal::CaptureStderr();
  sds_wait(100);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING: empty queue of requests associated with id 100\n"
            "       : likely cause is due to mismatch between pipelining depth and buffer\n"
            "       : depth. This could also indicate an error in pipelining of user code\n");
}

// Three full rounds of SDS_QUEUE_DEPTH insertions and waits carry the queue's positions around the
// ring. Empty groups (null, 0) fill entries without any request. A tagged request added afterwards
// is still waited.
TEST_F(RequestQueues, QueueWrapsAround) {
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < SDS_QUEUE_DEPTH; ++i) sds_insert_req(5, nullptr, 0);
    for (int i = 0; i < SDS_QUEUE_DEPTH; ++i) sds_wait(5);
  }
  cf_request_handle_t one[1] = {tagged(9)};
  sds_insert_req(5, one, 1);
  sds_wait(5);
  EXPECT_EQ(waited, std::vector<int>{9});
}

// The queue holds SDS_QUEUE_DEPTH entries. One insertion more ends the process with code 1 and
// this single line.
TEST_F(RequestQueues, The2049thInsertion_EndsTheProcess) {
  EXPECT_EXIT(
      {
        for (int i = 0; i <= SDS_QUEUE_DEPTH; ++i) sds_insert_req(3, nullptr, 0);
      },
      testing::ExitedWithCode(1),
      "^ERROR: cannot add more entries to request queue associated with id 3\n$");
}

// An out-of-range id makes sds_insert_req exit with code 1. The same kind of id in sds_wait only
// prints the line and returns.
TEST_F(RequestQueues, IdsOutsideTheTable_AreRefused) {
  EXPECT_EXIT(sds_insert_req(2048, nullptr, 0), testing::ExitedWithCode(1),
              "^ERROR: request queue id 2048 is outside 0 to 2047\n$");
  testing::internal::CaptureStderr();
  sds_wait(-1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: request queue id -1 is outside 0 to 2047\n");
}

}  // namespace
