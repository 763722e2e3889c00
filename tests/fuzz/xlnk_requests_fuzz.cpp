// The emulated data-mover driver's request surface: any sequence of requests, each
// any request number with any 88-byte block, mappings of /dev/xlnk at any offset,
// and device rescans. Every request answers 0 or an error; it writes only the
// answer fields of its own request and nothing when it fails; every buffer and
// descriptor space lies in the driver's pool and none overlap; memory around the
// pool stays untouched; a mapping succeeds exactly for a live buffer's offset and
// reaches that buffer; a reset releases everything.
#include <fcntl.h>
#include <sys/mman.h>

#include <fuzzer/FuzzedDataProvider.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "emu/board_builder.h"
#include "emu/ddr_layout.h"
#include "emu/kernel/xlnk.h"
#include "fuzz_support.h"
#include "platform/platform.h"

namespace {

namespace layout = emu::layout;

constexpr size_t kBlockSize = 88;
constexpr uint32_t kPoolEnd = layout::kXlnkPoolBase + layout::kXlnkPoolSize;
constexpr uint32_t kPage = layout::kPageSize;
constexpr uint8_t kCanary = 0xA5;

// The block bytes a request may change: its answer fields.
struct Answer {
  uint32_t offset;
  uint32_t size;
};
struct Request {
  unsigned long number;
  std::vector<Answer> answers;
};
const Request kRequests[] = {
    {0xC0045802, {{4, 4}, {8, 4}}},  // allocate buffer: id, physical address
    {0xC0045803, {}},                // free buffer
    {0xC0045804, {}},                // register dma-buf
    {0xC0045805, {}},                // unregister dma-buf
    {0xC0045807, {{64, 12}}},        // request channel: handle, descriptor space, size
    {0xC0045808, {{68, 8}}},         // submit: transfer handle, descriptor index
    {0xC0045809, {{4, 84}}},         // wait: count delivered, extra output words
    {0xC004580A, {}},                // release channel
    {0xC0045810, {}},                // register device
    {0xC0045811, {}},                // register DMA engine
    {0xC0045812, {}},                // unregister device
    {0xC0045818, {}},                // cache maintenance
    {0xC0045864, {}},                // reset
    {0xC0045865, {}},                // init
};
constexpr int kRequestCount = sizeof kRequests / sizeof kRequests[0];

const Request* known(unsigned long number) {
  for (const Request& r : kRequests)
    if (r.number == number) return &r;
  return nullptr;
}

bool may_change(const Request* request, size_t byte) {
  if (request == nullptr) return false;
  for (const Answer& a : request->answers)
    if (byte >= a.offset && byte < a.offset + a.size) return true;
  return false;
}

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// The board lives for the whole run, without a driver of its own: each input gets a
// fresh driver, as after a reboot, so that it replays alike on its own.
emu::Board* board_ = nullptr;

class Run {
 public:
  Run() : driver_(std::make_unique<emu::XlnkDriver>(*board_)) {
    for (uint32_t page : {layout::kXlnkPoolBase - kPage, kPoolEnd})
      std::memset(board_->memory().ddr(page), kCanary, kPage);
    fd_ = platform::open("/dev/xlnk", O_RDWR);
    fcfuzz::check(fd_ >= 0, "/dev/xlnk does not open");
  }

  void request(unsigned long number, FuzzedDataProvider& in) {
    std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(kBlockSize);
    bytes.resize(kBlockSize);
    // A block of exactly its size on the heap, so that a byte beyond it is caught.
    std::unique_ptr<uint8_t[]> block(new uint8_t[kBlockSize]);
    std::memcpy(block.get(), bytes.data(), kBlockSize);
    errno = 0;
    const int result = platform::ioctl(fd_, number, block.get());
    const std::string what = "request " + hex(number);
    fcfuzz::check(
        result == 0 || (result == -1 && errno > 0),
        what + " answered " + std::to_string(result) + " with errno " + std::to_string(errno));
    const Request* request = result == 0 ? known(number) : nullptr;
    for (size_t i = 0; i < kBlockSize; ++i)
      fcfuzz::check(
          block[i] == bytes[i] || may_change(request, i),
          what + (result == 0 ? "" : " failed and") + " changed block byte " + std::to_string(i));
    check_state();
  }

  void null_request(unsigned long number) {
    errno = 0;
    fcfuzz::check(platform::ioctl(fd_, number, nullptr) == -1 && errno == EFAULT,
                  "a request without a block was not refused");
  }

  // A mapping of /dev/xlnk succeeds exactly at a live buffer's offset, for no more
  // than its pages, and reaches that buffer.
  void map(FuzzedDataProvider& in) {
    const bool exact = in.ConsumeBool();
    const auto id = in.ConsumeIntegralInRange<uint32_t>(0, 255);
    const auto offset =
        exact ? static_cast<off_t>(static_cast<uint64_t>(id) << 24) : in.ConsumeIntegral<off_t>();
    const auto length = in.ConsumeIntegralInRange<size_t>(0, layout::kXlnkPoolSize + kPage);
    const bool shared = in.ConsumeBool();

    const emu::XlnkDriver::Buffer* target = nullptr;
    const auto buffers = driver().buffers();
    for (const auto& b : buffers)
      if (offset >= 0 && static_cast<uint64_t>(offset) == uint64_t{b.id} << 24) target = &b;
    const bool fits = target != nullptr && length > 0 &&
                      length <= (uint64_t{target->length} + kPage - 1) / kPage * kPage;
    const size_t mappings = board_->memory().live_mappings();
    void* address = platform::mmap(nullptr, length, PROT_READ | PROT_WRITE,
                                   shared ? MAP_SHARED : MAP_PRIVATE, fd_, offset);
    const std::string what = "mapping of " + std::to_string(length) + " bytes at offset " +
                             hex(static_cast<uint64_t>(offset));
    fcfuzz::check((address != MAP_FAILED) == (fits && shared),
                  what + (address == MAP_FAILED ? " failed" : " succeeded"));
    if (address == MAP_FAILED) return;
    auto* bytes = static_cast<uint8_t*>(address);
    const auto last = static_cast<uint32_t>(length) - 1;
    bytes[last] = 0xC3;
    bytes[0] = 0x3C;
    const uint8_t* memory = board_->memory().ddr(target->physical);
    fcfuzz::check(memory[0] == 0x3C && (last == 0 || memory[last] == 0xC3),
                  what + " does not reach its buffer");
    fcfuzz::check(platform::munmap(address, length) == 0, what + " does not unmap");
    fcfuzz::check(board_->memory().live_mappings() == mappings, what + " left a mapping");
  }

  // What `mdev -s` does: every registered device gets its UIO file.
  void scan() {
    fcfuzz::check(platform::system("mdev -s") == 0, "mdev -s failed");
    for (const auto& d : driver().devices())
      fcfuzz::check(board_->files().exists("/dev/uio" + std::to_string(d.number)),
                    "registered device " + std::to_string(d.number) + " has no UIO file");
  }

  // The reset releases every buffer and channel; the pool's neighbours are intact.
  void finish() {
    uint8_t block[kBlockSize] = {};
    fcfuzz::check(platform::ioctl(fd_, 0xC0045864, block) == 0, "reset failed");
    fcfuzz::check(driver().buffers().empty() && driver().channels().empty(),
                  "the reset left buffers or channels");
    fcfuzz::check(platform::close(fd_) == 0, "/dev/xlnk does not close");
    fcfuzz::check(board_->files().open_count() == 0, "a board file is left open");
    for (uint32_t page : {layout::kXlnkPoolBase - kPage, kPoolEnd}) {
      const uint8_t* bytes = board_->memory().ddr(page);
      fcfuzz::check(std::all_of(bytes, bytes + kPage, [](uint8_t b) { return b == kCanary; }),
                    "memory beside the pool at " + hex(page) + " was written");
    }
  }

 private:
  emu::XlnkDriver& driver() { return *driver_; }

  // Buffers and descriptor spaces: inside the pool, page runs that do not overlap.
  void check_state() {
    struct Span {
      uint64_t first;
      uint64_t end;
    };
    std::vector<Span> spans;
    for (const auto& b : driver().buffers()) {
      fcfuzz::check(b.id >= 1 && b.id <= emu::XlnkDriver::kMaxBufferId,
                    "buffer id " + std::to_string(b.id));
      spans.push_back(Span{b.physical, uint64_t{b.physical} + b.length});
    }
    for (const auto& c : driver().channels())
      spans.push_back(Span{c.bd_physical, uint64_t{c.bd_physical} + c.bd_size});
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.first < b.first; });
    uint64_t previous_end = layout::kXlnkPoolBase;
    for (const Span& r : spans) {
      fcfuzz::check(r.first >= previous_end && r.first % kPage == 0 && r.end <= kPoolEnd,
                    "pool memory at " + hex(r.first) + ".." + hex(r.end) +
                        " lies outside the pool or overlaps another");
      previous_end = (r.end + kPage - 1) / kPage * kPage;
    }
  }

  std::unique_ptr<emu::XlnkDriver> driver_;
  int fd_ = -1;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  board_ = emu::BoardBuilder().no_xlnk().no_input().build().release();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Run run;
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange(0, 9)) {
      case 7:
        run.request(in.ConsumeIntegral<unsigned long>(), in);
        break;
      case 8:
        run.map(in);
        break;
      case 9:
        if (in.ConsumeBool()) {
          run.scan();
        } else {
          run.null_request(kRequests[in.ConsumeIntegralInRange(0, kRequestCount - 1)].number);
        }
        break;
      default:
        run.request(kRequests[in.ConsumeIntegralInRange(0, kRequestCount - 1)].number, in);
        break;
    }
  }
  run.finish();
  return 0;
}
