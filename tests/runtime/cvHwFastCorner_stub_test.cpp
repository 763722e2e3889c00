// The accelerated corner overlay through the stub, on the emulated board: the frame
// it produces, the order in which it drives the hardware, cache maintenance, and a
// buffer the runtime does not know.
#include "cvHwFastCorner_stub.h"

#include <fcntl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emu/clock.h"
#include "my_ocv_hw.h"
#include "partition_fixture.h"
#include "pixel/frame_picture.h"
#include "platform/platform.h"
#include "sds_lib.h"
#include "support/emulation.h"
#include "support/overlay_cases.h"
#include "support/test_data.h"

namespace {

constexpr unsigned kFrameBytes = 1843200;
constexpr size_t kFrameWords = kFrameBytes / 2;

class Stub : public fctest::PartitionOnBoard {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, fctest::fresh_process_death_test_style());
    PartitionOnBoard::SetUp();
    open();
  }
  void TearDown() override {
    for (uint16_t* frame : frames_)
      if (frame != nullptr) sds_munmap(frame);
    close_last_partition();
  }
  // The runtime opened by the start hook's work, and frames 0 and 1 of the
  // frame-buffer module mapped as the program maps them.
  void open(emu::BoardBuilder builder = emu::BoardBuilder()) {
    build(std::move(builder));
    init_first_partition();
    ASSERT_EQ(platform::system("insmod /lib/modules/4.0.0-fpga-apf/extra/fbpool.ko"), 0);
    for (int i = 0; i < 2; ++i) {
      physical_[i] = attribute(i);
      frames_[i] = static_cast<uint16_t*>(sds_mmap(physical_[i], kFrameBytes, nullptr));
      ASSERT_NE(frames_[i], nullptr);
    }
  }
  static unsigned attribute(int index) {
    const std::string path =
        "/sys/bus/platform/drivers/fbpool/buffer_base_phys" + std::to_string(index);
    const int fd = platform::open(path.c_str(), O_RDONLY);
    char text[32] = {};
    EXPECT_GT(platform::read(fd, text, sizeof text - 1), 0);
    platform::close(fd);
    return static_cast<unsigned>(std::strtoul(text, nullptr, 16));
  }
  std::vector<std::string> accesses() const {
    std::vector<std::string> out;
    char line[48];
    for (const auto& a : register_accesses()) {
      if (a.kind == emu::EventKind::RegRead)
        std::snprintf(line, sizeof line, "R %08llx", static_cast<unsigned long long>(a.address));
      else
        std::snprintf(line, sizeof line, "W %08llx=%x", static_cast<unsigned long long>(a.address),
                      a.value);
      out.push_back(line);
    }
    return out;
  }

  unsigned physical_[2] = {};
  uint16_t* frames_[2] = {};
};

TEST_F(Stub, Frame_IsWhatTheHardwareFunctionComputes_OnRealPictures) {
  for (const char* picture : {"left01.jpg", "fruits.jpg", "building.jpg"}) {
    std::vector<uint16_t> in;
    ASSERT_TRUE(pixel::loadFrame(fctest::sample(picture), in)) << picture;
    std::vector<uint16_t> reference(kFrameWords);
    cvHwFastCorner(in.data(), reference.data());
    std::copy(in.begin(), in.end(), frames_[0]);
    std::fill(frames_[1], frames_[1] + kFrameWords, 0xAAAA);
    _p0_cvHwFastCorner_0_num_video_out = 0;

    _p0_cvHwFastCorner_0(frames_[0], frames_[1]);

    EXPECT_EQ(fctest::frameDifferences(std::vector<uint16_t>(frames_[1], frames_[1] + kFrameWords),
                                       reference),
              "")
        << picture;
    EXPECT_EQ(_p0_cvHwFastCorner_0_num_video_out, kFrameBytes) << picture;
    EXPECT_TRUE(std::equal(in.begin(), in.end(), frames_[0])) << picture;
  }
}

// With a fabric clock the waits poll several times, which shows their order: the
// three command words before any engine is programmed, both engines programmed
// before either wait, the input waited on first.
TEST_F(Stub, DrivesTheHardwareInOrder) {
  auto clock = std::make_shared<emu::SteppedClock>();
  clock->set_step_per_read(1'000'000);
  close_last_partition();
  fctest::reset_kernel_interface();
  fctest::reset_partition0();
  open(emu::BoardBuilder().clock(clock).fabric_clock(150));
  board_->log().clear();

  _p0_cvHwFastCorner_0(frames_[0], frames_[1]);

  const auto lines = accesses();
  ASSERT_GT(lines.size(), 12u);
  char in_address[32], out_address[32];
  std::snprintf(in_address, sizeof in_address, "W 80400018=%x", physical_[0]);
  std::snprintf(out_address, sizeof out_address, "W 80410048=%x", physical_[1]);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 9),
            (std::vector<std::string>{"W 83c00028=0", "W 83c00028=10000", "W 83c00028=20000",
                                      "W 80400000=1", in_address, "W 80400028=1c2000",
                                      "W 80410030=1", out_address, "W 80410058=1c2000"}));
  // Then only the waits: the input's status polls, then the output's, then its count.
  size_t i = 9;
  while (i < lines.size() && lines[i] == "R 80400004") ++i;
  EXPECT_GT(i, 10u);  // polled more than once
  const size_t output_polls = i;
  while (i < lines.size() && lines[i] == "R 80410034") ++i;
  EXPECT_GT(i, output_polls);
  ASSERT_EQ(i + 1, lines.size());
  EXPECT_EQ(lines[i], "R 80410058");
  EXPECT_EQ(_p0_cvHwFastCorner_0_num_video_out, kFrameBytes);
  EXPECT_TRUE(board_->log().of_kind(emu::EventKind::Shell).empty());  // no partition switch

  // From the second call on, each engine's status is read before it is programmed.
  board_->log().clear();
  _p0_cvHwFastCorner_0(frames_[0], frames_[1]);
  const auto again = accesses();
  ASSERT_GT(again.size(), 14u);
  EXPECT_EQ(again[3], "R 80400004");
  EXPECT_EQ(again[4], "W 80400000=1");
  EXPECT_EQ(again[7], "R 80410034");
  EXPECT_EQ(again[8], "W 80410030=1");
}

// Buffers from sds_alloc are cached: the input is flushed before it is sent and the
// output invalidated after it is received, over the whole frame. Mapped frames are
// not.
TEST_F(Stub, CacheMaintenance_OnlyForAllocatedBuffers) {
  _p0_cvHwFastCorner_0(frames_[0], frames_[1]);
  EXPECT_TRUE(driver().cache_ops().empty());

  auto* in = static_cast<unsigned short*>(sds_alloc(kFrameBytes));
  auto* out = static_cast<unsigned short*>(sds_alloc(kFrameBytes));
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  std::copy(frames_[0], frames_[0] + kFrameWords, in);
  _p0_cvHwFastCorner_0(in, out);
  const auto ops = driver().cache_ops();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].operation, 0u);
  EXPECT_EQ(ops[0].physical, xlnkGetBufPhyAddr(in));
  EXPECT_EQ(ops[0].length, kFrameBytes);
  EXPECT_EQ(ops[1].operation, 1u);
  EXPECT_EQ(ops[1].physical, xlnkGetBufPhyAddr(out));
  EXPECT_EQ(ops[1].length, kFrameBytes);
  EXPECT_TRUE(std::equal(out, out + kFrameWords, frames_[1]));
  sds_free(in);
  sds_free(out);
}

// When the start command cannot be queued for want of memory, neither engine is
// programmed: an engine fed or drained without a started accelerator would never go
// idle. The call says so once and returns.
TEST_F(Stub, NoMemoryForTheStartCommand_NoEngineProgrammed_Returns) {
  close_last_partition();
  fctest::reset_kernel_interface();
  fctest::reset_partition0();
  open(emu::BoardBuilder().request_allocations(0));
  board_->log().clear();
  fctest::on_new_thread([this] {
    testing::internal::CaptureStderr();
    _p0_cvHwFastCorner_0(frames_[0], frames_[1]);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: no mem for request alloc\n");
    EXPECT_EQ(cf_get_status(), 5);
  });
  EXPECT_EQ(accesses(), std::vector<std::string>{});
  EXPECT_EQ(_p0_request_0, nullptr);
  EXPECT_EQ(_p0_request_1, nullptr);
  EXPECT_EQ(_p0_swinst_cvHwFastCorner_0_video_in_info.started, 0);
  EXPECT_EQ(_p0_swinst_cvHwFastCorner_0_video_out_info.started, 0);
}

TEST_F(Stub, BufferOutsideTheTable_EndsTheProcessWithStatus1) {
  static std::vector<unsigned short> heap(kFrameWords);
  EXPECT_EXIT(_p0_cvHwFastCorner_0(heap.data(), frames_[1]), testing::ExitedWithCode(1),
              "^ERROR: DMASIMPLE could not find physical address for buffer - make sure the "
              "buffer is allocated with sds_alloc\n$");
}

}  // namespace
