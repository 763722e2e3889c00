// The register port on the emulated accelerator adapter: which words a send writes
// where, and what a receive reads back into the buffer.
#include "axi_lite_dm.h"

#include <sys/mman.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "runtime_fixture.h"

namespace {

// Fixture that opens the accelerator adapter at 0x83C00000 as device 4 and drives it through one
// register port whose transfer operation each test picks.
class RegisterPort : public fctest::RuntimeOnBoard {
 protected:
  // The board is built from board_builder_, which a derived fixture may change in its constructor
  // before SetUp runs.
  void SetUp() override {
    fctest::reset_kernel_interface();
    build(board_builder_);
    open_driver();
    ASSERT_EQ(accel_register(&accel_), 0);
    ASSERT_EQ(cf_xlnk_init(0), 0);
    ASSERT_EQ(accel_open(&accel_), 0);
    ASSERT_NE(accel_.virt_base, MAP_FAILED);
  }
  void TearDown() override { accel_close(&accel_); }

  // Opens a port on the register of that name.
  void open(const char* name, int auto_inc = 0) {
    // The register is resolved by name when the port opens; auto_inc decides whether successive
    // words go to successive registers.
    info_ = axi_lite_info_t{&accel_, name, 0, 0, 0, auto_inc, 0, 0};
    // The handle starts pointing at info_, so the check below shows open clears it; clearing the
    // log afterwards limits every later check to the transfer.
    cf_request_handle_t request = reinterpret_cast<cf_request_handle_t>(&info_);
    EXPECT_EQ(axi_lite_open(&port_, &request), 0);
    EXPECT_EQ(request, nullptr);
    board_->log().clear();
  }
  // The register writes since the port was opened, as (offset, value).
  std::vector<std::pair<uint32_t, uint32_t>> writes() const {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const auto& e : board_->log().of_kind(emu::EventKind::RegWrite))
      out.emplace_back(static_cast<uint32_t>(e.address - 0x83C00000), e.value);
    return out;
  }
  void send(const void* buffer, unsigned length) {
    cf_request_handle_t request = nullptr;
    ASSERT_EQ(cf_send_i(&port_, buffer, length, &request), 0);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(cf_wait(request), 0);
  }
  uint32_t receive(void* buffer, unsigned length) {
    // Starts at 99 so a matching count is one the receive wrote.
    uint32_t count = 99;
    cf_request_handle_t request = nullptr;
    EXPECT_EQ(cf_receive_i(&port_, buffer, length, &count, &request), 0);
    EXPECT_TRUE(board_->log().of_kind(emu::EventKind::RegRead).empty());  // not yet
    EXPECT_EQ(cf_wait(request), 0);
    return count;
  }
  // Writes straight into the emulated device so a receive has values to read; tests call it before
  // open, which clears the log.
  void set(uint32_t offset, uint32_t value) {
    board_->memory().device_at(0x83C00000)->write(offset, value);
  }

  emu::BoardBuilder board_builder_;
  accel_info_t accel_{4, 0x83C00000, 0x10000, nullptr, 0, 0, 0, "axis_acc_adapter"};
  axi_lite_info_t info_{};
  // The transfer slot starts empty; each test sets xfer_op to a send or a receive.
  cf_port_t port_{&info_,  axi_lite_open, axi_lite_close, cf_op(axi_lite_recv_ref),
                  nullptr, nullptr,       nullptr,        nullptr};
};

using Writes = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(RegisterPort, Open_ResolvesTheRegister) {
  // IOSCALAR1_REG resolves to data register 0xA4, an aux register and mask, and a ready register
  // and mask.
  open("IOSCALAR1_REG");
  EXPECT_EQ(info_.reg, 0xA4u);
  EXPECT_EQ(info_.aux_reg, 0x1A4u);
  EXPECT_EQ(info_.aux_mask, 0x20u);
  EXPECT_EQ(info_.ready_reg, 0x1E4u);
  EXPECT_EQ(info_.ready_mask, 0x10u);
  EXPECT_EQ(info_.auto_inc, 0);
  EXPECT_EQ(axi_lite_open(&port_, nullptr), 0);  // the glue opens with no request out
  EXPECT_EQ(axi_lite_close(&port_, nullptr), 0);
}

TEST_F(RegisterPort, Send_WordsPerLength) {
  port_.xfer_op = cf_op(axi_lite_send);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    Writes expected;
  };
  // Two bytes FF FF form 0xFFFF, sign-extended to 0xFFFFFFFF, while FF 7F stays 0x7FFF and a
  // single 0xFF stays 0xFF. Length 6 writes two words, the second taking bytes 5, 6 and padding 7,
  // 8 as 0x08070605; length 3 sends one whole word with padding byte 4. With auto_inc 0 every word
  // goes to 0x28.
  const Case cases[] = {
      {"1 byte, zero-extended", {0xFF}, {{0x28, 0x000000FF}}},
      {"2 bytes, sign-extended", {0xFF, 0xFF}, {{0x28, 0xFFFFFFFF}}},
      {"2 bytes, positive", {0xFF, 0x7F}, {{0x28, 0x00007FFF}}},
      {"12 bytes, in buffer order",
       {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0},
       {{0x28, 0x00000000}, {0x28, 0x00010000}, {0x28, 0x00020000}}},
      {"6 bytes, the last word read whole from the padded buffer",
       {1, 2, 3, 4, 5, 6},
       {{0x28, 0x04030201}, {0x28, 0x08070605}}},
      {"3 bytes, one whole word", {1, 2, 3}, {{0x28, 0x04030201}}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    // Reopening per case clears the log, so each case sees only its own writes.
    open("CMD_REG");
    // Callers pad their buffers to whole words; here the padding is 7, 8 and so on.
    std::vector<uint8_t> padded = c.bytes;
    while (padded.size() % 4 != 0) padded.push_back(static_cast<uint8_t>(padded.size() + 1));
    // The unpadded length is passed, so the port alone decides how far past it to read.
    send(padded.data(), static_cast<unsigned>(c.bytes.size()));
    EXPECT_EQ(writes(), c.expected) << c.what;
  }
}

TEST_F(RegisterPort, SendWithAutoIncrement_SuccessiveRegisters) {
  port_.xfer_op = cf_op(axi_lite_send);
  open("ISCALAR0_REG", 1);
  const uint32_t words[] = {7, 8, 9};
  send(words, sizeof words);
  // With auto_inc 1 each word lands 4 bytes past the previous one, starting at ISCALAR0_REG's
  // 0x80.
  EXPECT_EQ(writes(), (Writes{{0x80, 7}, {0x84, 8}, {0x88, 9}}));
}

TEST_F(RegisterPort, Receive_ReadsInTheWait_OnlyTheBytesOfItsLength) {
  port_.xfer_op = cf_op(axi_lite_recv);
  set(0x80, 0x44332211);
  set(0x84, 0x88776655);
  set(0x88, 0xCCBBAA99);
  struct Case {
    unsigned length;
    std::vector<uint8_t> expected;  // the first 12 bytes of the buffer afterwards
  };
  // Registers are read as little-endian words, so 0x44332211 gives 11 22 33 44; a length of 6
  // copies only 6 bytes, leaving the 0xEE fill from byte 6 on.
  const Case cases[] = {
      {1, {0x11, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {2, {0x11, 0x22, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {6, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {12, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC}},
  };
  for (const Case& c : cases) {
    // A numeric name resolves directly to that offset; the count reported equals the length asked
    // for.
    open("0x80", 1);
    std::vector<uint8_t> buffer(12, 0xEE);
    EXPECT_EQ(receive(buffer.data(), c.length), c.length);
    EXPECT_EQ(buffer, c.expected) << c.length;
  }
}

TEST_F(RegisterPort, ReceiveWithoutAutoIncrement_ReadsOneRegisterAgain) {
  port_.xfer_op = cf_op(axi_lite_recv);
  set(0x80, 0x01020304);
  open("ISCALAR0_REG");
  uint32_t words[2] = {};
  // Without auto_inc both words come from 0x80, and no readiness register is polled.
  EXPECT_EQ(receive(words, sizeof words), 8u);
  EXPECT_EQ(words[0], 0x01020304u);
  EXPECT_EQ(words[1], 0x01020304u);
  for (const auto& read : board_->log().of_kind(emu::EventKind::RegRead))
    EXPECT_EQ(read.address, 0x83C00080u);  // an input scalar has no ready register
}

// An adapter whose output scalar 0 is empty for its first three readiness reads.
class FillingScalar final : public emu::Device {
 public:
  FillingScalar() : Device("accelerator adapter") {}
  uint32_t read(uint32_t offset) override {
    // The ready register at 0x1C0 reports 0x10 for its first three reads and 0 afterwards; only
    // 0xC0 holds data.
    if (offset == 0x1C0) return ++polls_ <= 3 ? 0x10 : 0;
    return offset == 0xC0 ? 0xCAFE : 0;
  }
  void write(uint32_t, uint32_t) override {}
  void reset() override {}

 private:
  int polls_ = 0;
};

TEST_F(RegisterPort, ReceiveOfAnOutputScalar_WaitsUntilItIsNotEmpty) {
  port_.xfer_op = cf_op(axi_lite_recv);
  board_->memory().replace_device(0x83C00000, std::make_unique<FillingScalar>());
  open("OSCALAR0_REG");
  uint32_t value = 0;
  // The wait reads 0x1C0 four times, three while 0x10 shows it empty and once after, then reads
  // the data at 0xC0.
  EXPECT_EQ(receive(&value, 4), 4u);
  EXPECT_EQ(value, 0xCAFEu);
  std::vector<uint64_t> reads;
  for (const auto& read : board_->log().of_kind(emu::EventKind::RegRead))
    reads.push_back(read.address);
  EXPECT_EQ(reads,
            (std::vector<uint64_t>{0x83C001C0, 0x83C001C0, 0x83C001C0, 0x83C001C0, 0x83C000C0}));
}

class RegisterPortWithoutMemory : public RegisterPort {
 protected:
  // Takes effect because the base SetUp builds the board from board_builder_ after this
  // constructor.
  RegisterPortWithoutMemory() { board_builder_.request_allocations(0); }
};

// No memory for a request: the message, status 5 with no request handed out, the
// context's status 5, and no register touched, for a send and a receive alike.
TEST_F(RegisterPortWithoutMemory, Status5_NoRequest_NoRegisterTouched) {
  open("CMD_REG");
  // On a fresh thread, so the status 5 the calls set lands only in that thread's context.
  fctest::on_new_thread([this] {
    const uint32_t words[3] = {1, 2, 3};
    uint32_t buffer[3] = {};
    uint32_t count = 77;
    cf_request_info_t placeholder{};
    cf_request_handle_t sent = &placeholder, received = &placeholder;
    testing::internal::CaptureStderr();
    EXPECT_EQ(axi_lite_send(&port_, words, sizeof words, &sent), 5);
    EXPECT_EQ(axi_lite_recv(&port_, buffer, sizeof buffer, &count, &received), 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: no mem for request alloc\nERROR: no mem for request alloc\n");
    EXPECT_EQ(sent, nullptr);
    EXPECT_EQ(received, nullptr);
    EXPECT_EQ(cf_get_status(), 5);
    EXPECT_EQ(count, 77u);
  });
  // Not even a read reached the board after open cleared the log.
  EXPECT_TRUE(board_->log().snapshot().empty());
}

TEST(RegisterPortOperations, NotSupportedOrNothingToDo) {
  // With null arguments: receive by reference returns -1, register and unregister return 0, wait
  // returns 1.
  EXPECT_EQ(axi_lite_recv_ref(nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(axi_lite_register(nullptr), 0);
  EXPECT_EQ(axi_lite_unregister(nullptr), 0);
  EXPECT_EQ(axi_lite_wait(nullptr), 1);
}

}  // namespace
