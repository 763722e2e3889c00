/*
 * Emulates the data-mover driver behind /dev/xlnk. XlnkNode, the file placed there, forwards ioctl
 * and mmap to the driver until the destructor detaches it. ioctl copies the argument block for the
 * event log, then handle dispatches under the driver mutex to one method per request, each reading
 * fields of the block and writing its answers back into it. Buffers and descriptor spaces are page
 * runs of the XlnkPool, and registered devices get UioDevice files when the shell's device scan
 * calls scan.
 */
#include "xlnk.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "../ddr_layout.h"
#include "regmap/xlnk_ioctl.h"

namespace emu {

namespace xi = regmap::xlnk;

namespace {

// memcpy reads the word at any alignment of block + offset, without treating the byte buffer as
// uint32_t.
uint32_t get32(const uint8_t* block, uint32_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, block + offset, sizeof value);
  return value;
}

void put32(uint8_t* block, uint32_t offset, uint32_t value) {
  std::memcpy(block + offset, &value, sizeof value);
}

std::string get_name(const uint8_t* block, uint32_t offset, uint32_t size) {
  const auto* text = reinterpret_cast<const char*>(block + offset);
  // strnlen bounds the name by its field, so an unterminated name stops at size bytes instead of
  // running past the field.
  return std::string(text, strnlen(text, size));
}

// An allocation's answer: through the caller's word where the block carries its
// address (a 32-bit process), else in the field itself.
void answer(uint8_t* block, uint32_t field, uint32_t value) {
  // In a 32-bit process a nonzero field is taken as a pointer into the caller's memory and the
  // value is stored there; in a 64-bit process, or when the field is 0, the value replaces the
  // field itself.
  const uint32_t address = get32(block, field);
  if (sizeof(void*) == sizeof(uint32_t) && address != 0) {
    std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(address)), &value, sizeof value);
  } else {
    put32(block, field, value);
  }
}

}  // namespace

// The node is shared with the file table. Its mutex makes detach wait for a call already in
// progress, and after detach every ioctl and mmap answers ENODEV instead of reaching the driver.
class XlnkNode final : public FileNode {
 public:
  explicit XlnkNode(XlnkDriver* driver) : driver_(driver) {}
  int ioctl(OpenFile&, unsigned long request, void* argument) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return driver_ != nullptr ? driver_->ioctl(request, argument) : -ENODEV;
  }
  void* mmap(OpenFile&, size_t length, int prot, int flags, off_t offset) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (driver_ == nullptr) {
      errno = ENODEV;
      return MAP_FAILED;
    }
    return driver_->mmap(length, prot, flags, offset);
  }
  void detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    driver_ = nullptr;
  }

 private:
  std::mutex mutex_;
  XlnkDriver* driver_;
};

XlnkDriver::XlnkDriver(Board& board)
    : board_(board),
      node_(std::make_shared<XlnkNode>(this)),
      pool_(layout::kXlnkPoolBase, layout::kXlnkPoolSize) {
  // The hook's number is kept so that the destructor can remove it.
  board_.files().add(kPath, node_);
  scan_number_ = board_.shell().add_device_scan([this] { scan(); });
}

XlnkDriver::~XlnkDriver() {
  // The scan hook goes first so that no scan runs during teardown, and the node is detached so
  // that no request enters the driver. Then each UIO device wakes its blocked readers with EIO
  // before its file is removed.
  board_.shell().remove_device_scan(scan_number_);
  node_->detach();
  board_.files().remove(kPath);
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [number, device] : uio_) {
    device->shutdown();
    board_.files().remove(uio_path(number));
  }
}

int XlnkDriver::ioctl(unsigned long request, void* argument) {
  auto* block = static_cast<uint8_t*>(argument);
  if (block == nullptr) return -EFAULT;
  // The block is copied before the handler writes answers into it, so the log holds the request as
  // it was received; the caller must supply at least kBlockSize bytes.
  std::vector<uint8_t> received(block, block + xi::kBlockSize);
  const int result = handle(request, block);
  if (board_.log().enabled())
    board_.log().add(Event{EventKind::Ioctl, request, static_cast<uint32_t>(result), kPath,
                           std::move(received)});
  return result;
}

int XlnkDriver::handle(unsigned long request, Block block) {
  // Every handler runs under mutex_, which is why none of them locks; an unknown request code
  // answers -ENOTTY, and kInit only counts.
  std::lock_guard<std::mutex> lock(mutex_);
  switch (request) {
    case xi::kAllocBuf:
      return alloc_buf(block);
    case xi::kFreeBuf:
      return free_buf(block);
    case xi::kRegisterDmabuf:
      return dmabuf(block, true);
    case xi::kUnregisterDmabuf:
      return dmabuf(block, false);
    case xi::kDmaRequest:
      return dma_request(block);
    case xi::kDmaSubmit:
      return dma_submit(block);
    case xi::kDmaWait:
      return dma_wait(block);
    case xi::kDmaRelease:
      return dma_release(block);
    case xi::kDevRegister:
      return dev_register(block);
    case xi::kDmaRegister:
      return dma_register(block);
    case xi::kDevUnregister:
      return dev_unregister(block);
    case xi::kCacheCtrl:
      return cache(block);
    case xi::kReset:
      return reset();
    case xi::kInit:
      ++init_count_;
      return 0;
    default:
      return -ENOTTY;
  }
}

int XlnkDriver::alloc_buf(Block block) {
  const uint32_t length = get32(block, xi::alloc::kLength);
  if (length == 0) return -EINVAL;
  // The lowest free id from 1 is taken: with ids 1, 2 and 4 live, the new buffer gets 3, and with
  // all 199 live the call fails with ENOMEM.
  uint32_t id = 1;
  while (id <= kMaxBufferId && buffers_.count(id) != 0) ++id;
  if (id > kMaxBufferId) return -ENOMEM;
  const uint32_t physical = pool_.allocate(length);
  // A pool address of 0 means no run was free; the buffer's memory is zeroed before its id and
  // address are answered.
  if (physical == 0) return -ENOMEM;
  std::memset(board_.memory().ddr(physical), 0, length);
  buffers_[id] = Buffer{id, physical, length, get32(block, xi::alloc::kCacheable) != 0};
  answer(block, xi::alloc::kIdAddress, id);
  answer(block, xi::alloc::kPhysAddress, physical);
  return 0;
}

int XlnkDriver::free_buf(Block block) {
  auto it = buffers_.find(get32(block, xi::free_buf::kId));
  if (it == buffers_.end()) return -EINVAL;
  pool_.release(it->second.physical);
  buffers_.erase(it);
  return 0;
}

void* XlnkDriver::mmap(size_t length, int prot, int flags, off_t offset) {
  uint32_t physical = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The offset carries the buffer id above kBufferIdShift and must be zero below it: with a
    // shift of 24, offset 3 << 24 maps buffer 3, while (3 << 24) + 4096 is refused.
    const auto id = static_cast<uint64_t>(offset) >> xi::kBufferIdShift;
    const uint64_t within = static_cast<uint64_t>(offset) & ((1ull << xi::kBufferIdShift) - 1);
    // Compared before narrowing: an offset with bits above the id's must not reach
    // the buffer whose id its low bits spell.
    auto it = id <= kMaxBufferId ? buffers_.find(static_cast<uint32_t>(id)) : buffers_.end();
    // The mapping may cover the buffer's length rounded up to whole pages. The span is computed in
    // 64 bits and is 0 for an unknown id, which is refused anyway.
    const uint64_t span =
        (uint64_t{it == buffers_.end() ? 0 : it->second.length} + layout::kPageSize - 1) &
        ~uint64_t{layout::kPageSize - 1};
    if (it == buffers_.end() || within != 0 || (flags & MAP_SHARED) == 0 || length > span) {
      errno = EINVAL;
      return MAP_FAILED;
    }
    physical = it->second.physical;
  }
  return board_.map_physical(physical, length, prot);
}

int XlnkDriver::dmabuf(Block block, bool registering) {
  // Register and unregister requests are only recorded, in order, for tests.
  dmabufs_.push_back(Dmabuf{registering, static_cast<int32_t>(get32(block, xi::dmabuf::kHandle)),
                            get32(block, xi::dmabuf::kAddress)});
  return 0;
}

int XlnkDriver::dma_request(Block block) {
  namespace f = xi::dma_request;
  // Each channel gets its own zeroed descriptor space from the pool. Channel handles count up from
  // 1 and are never reused, not even after a reset.
  const uint32_t bd = pool_.allocate(kBdSpaceSize);
  if (bd == 0) return -ENOMEM;
  std::memset(board_.memory().ddr(bd), 0, kBdSpaceSize);
  Channel channel;
  channel.handle = next_channel_++;
  channel.name = get_name(block, f::kName, f::kNameSize);
  channel.bd_physical = bd;
  channel.bd_size = kBdSpaceSize;
  put32(block, f::kHandle, channel.handle);
  put32(block, f::kBdPhys, bd);
  put32(block, f::kBdSize, kBdSpaceSize);
  channels_[channel.handle] = std::move(channel);
  return 0;
}

// The transfer completes at once: its descriptor is marked done for a caller that
// polls it.
int XlnkDriver::dma_submit(Block block) {
  namespace f = xi::dma_submit;
  auto it = channels_.find(get32(block, f::kChannel));
  if (it == channels_.end()) return -EINVAL;
  Channel& channel = it->second;
  Submission s{};
  s.transfer = next_transfer_++;
  s.buffer = get32(block, f::kBuffer);
  s.offset = get32(block, f::kOffset);
  s.length = get32(block, f::kLength);
  s.mode = get32(block, f::kMode);
  // At most kMaxWordsIn extra input words are kept, whatever count the caller gives.
  const uint32_t words = std::min(get32(block, f::kWordsInCount), f::kMaxWordsIn);
  for (uint32_t i = 0; i < words; ++i) s.words_in.push_back(get32(block, f::kWordsIn + 4 * i));
  s.words_out_count = get32(block, f::kWordsOutCount);
  s.flags = get32(block, f::kFlags);
  // Descriptors are used round robin: with a 4096-byte space and a stride of 64, there are 64
  // slots, and the 65th submission reuses slot 0.
  s.bd_index = channel.next_bd++ % (channel.bd_size / xi::kBdStride);
  uint8_t* bd = board_.memory().ddr(channel.bd_physical + s.bd_index * xi::kBdStride);
  put32(bd, xi::kBdControl, 0);
  // Control is cleared and bit 31 of the status is set, the done mark that a polling caller looks
  // for.
  put32(bd, xi::kBdStatus, 1u << 31);
  put32(block, f::kTransfer, s.transfer);
  put32(block, f::kBdIndex, s.bd_index);
  transfers_[s.transfer] = channel.handle;
  channel.submissions.push_back(std::move(s));
  return 0;
}

// Delivers as many extra output words as wanted, up to the submission's extra
// input words, which it echoes.
int XlnkDriver::dma_wait(Block block) {
  namespace f = xi::dma_wait;
  const uint32_t transfer = get32(block, f::kTransfer);
  auto it = transfers_.find(transfer);
  if (it == transfers_.end()) return -EINVAL;
  Channel& channel = channels_.at(it->second);
  // The transfer is forgotten at once, so a second wait on the same handle answers -EINVAL. Every
  // handle in transfers_ names a live channel whose submissions hold it, because release and reset
  // drop the handles along with their channels.
  transfers_.erase(it);
  const auto submission =
      std::find_if(channel.submissions.begin(), channel.submissions.end(),
                   [transfer](const Submission& s) { return s.transfer == transfer; });
  // For example, asking for 5 output words after submitting 3 input words delivers 3, never more
  // than kMaxWordsOut; the delivered count is written back into the block.
  const uint32_t delivered =
      std::min({get32(block, f::kWordsOutCount), static_cast<uint32_t>(submission->words_in.size()),
                f::kMaxWordsOut});
  put32(block, f::kWordsOutCount, delivered);
  for (uint32_t i = 0; i < delivered; ++i)
    put32(block, f::kWordsOut + 4 * i, submission->words_in[i]);
  channel.waits.push_back(transfer);
  return 0;
}

int XlnkDriver::dma_release(Block block) {
  auto it = channels_.find(get32(block, xi::dma_release::kChannel));
  if (it == channels_.end()) return -EINVAL;
  pool_.release(it->second.bd_physical);
  // Transfers still pending on the channel are dropped, so a later wait answers -EINVAL instead of
  // reaching the erased channel.
  for (auto t = transfers_.begin(); t != transfers_.end();)
    t = t->second == it->first ? transfers_.erase(t) : std::next(t);
  channels_.erase(it);
  return 0;
}

int XlnkDriver::dev_register(Block block) {
  namespace f = xi::dev_register;
  Device device{get_name(block, f::kName, f::kNameSize),
                get32(block, f::kDeviceNumber),
                get32(block, f::kPhysBase),
                get32(block, f::kSize),
                {}};
  for (uint32_t i = 0; i < 4; ++i) device.values[i] = get32(block, f::kValueA + 4 * i);
  // A device whose physical base or number is already registered answers -EBUSY; its UIO file is
  // created only by the next scan.
  for (const Device& d : devices_)
    if (d.physical == device.physical || d.number == device.number) return -EBUSY;
  devices_.push_back(std::move(device));
  return 0;
}

int XlnkDriver::dma_register(Block block) {
  namespace f = xi::dma_register;
  DmaEngine engine{get_name(block, f::kName, f::kNameSize), {}};
  for (uint32_t i = 0; i < f::kValueCount; ++i) engine.values[i] = get32(block, f::kValues + 4 * i);
  dma_engines_.push_back(std::move(engine));
  return 0;
}

// The device goes, and with it its UIO file.
int XlnkDriver::dev_unregister(Block block) {
  // The device is found by its physical base. If it was scanned, its UIO device wakes blocked
  // readers with EIO before its file is removed.
  const uint32_t physical = get32(block, xi::dev_unregister::kPhysBase);
  auto it = std::find_if(devices_.begin(), devices_.end(),
                         [physical](const Device& d) { return d.physical == physical; });
  if (it == devices_.end()) return -ENODEV;
  if (auto uio = uio_.find(it->number); uio != uio_.end()) {
    uio->second->shutdown();
    board_.files().remove(uio_path(it->number));
    uio_.erase(uio);
  }
  devices_.erase(it);
  return 0;
}

int XlnkDriver::cache(Block block) {
  const CacheOp op{get32(block, xi::cache::kPhys), get32(block, xi::cache::kLength),
                   get32(block, xi::cache::kOperation)};
  // Only operation codes up to kInvalidate are accepted; nothing is flushed, and the request is
  // only recorded.
  if (op.operation > xi::cache::kInvalidate) return -EINVAL;
  cache_ops_.push_back(op);
  return 0;
}

// Everything the process held goes: buffers and channels. Registrations stay.
int XlnkDriver::reset() {
  // Pool runs are released before the maps are cleared. Devices, engines, UIO files, records and
  // both handle counters all stay.
  for (const auto& [id, buffer] : buffers_) pool_.release(buffer.physical);
  buffers_.clear();
  for (const auto& [handle, channel] : channels_) pool_.release(channel.bd_physical);
  channels_.clear();
  transfers_.clear();
  ++reset_count_;
  return 0;
}

void XlnkDriver::scan() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Device& d : devices_) {
    // Devices that already have a UIO file are skipped, so repeated scans create each file once;
    // number 2, for instance, gives /dev/uio2.
    if (uio_.count(d.number) != 0) continue;
    auto device = std::make_shared<UioDevice>(board_, d.physical, d.size);
    uio_[d.number] = device;
    board_.files().add(uio_path(d.number), device);
  }
}

void XlnkDriver::preregister(uint32_t number, uint32_t physical, uint32_t size) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    devices_.push_back(Device{"fpga-xlnk-eng", number, physical, size, {}});
  }
  // scan takes mutex_ itself, so it is called only after the lock above is released, since
  // std::mutex is not recursive.
  scan();
}

std::string XlnkDriver::uio_path(uint32_t number) const {
  return "/dev/uio" + std::to_string(number);
}

std::shared_ptr<UioDevice> XlnkDriver::uio(uint32_t number) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = uio_.find(number);
  return it == uio_.end() ? nullptr : it->second;
}

std::vector<XlnkDriver::Buffer> XlnkDriver::buffers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Buffer> out;
  for (const auto& [id, buffer] : buffers_) out.push_back(buffer);
  return out;
}

std::vector<XlnkDriver::Device> XlnkDriver::devices() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return devices_;
}

std::vector<XlnkDriver::DmaEngine> XlnkDriver::dma_engines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dma_engines_;
}

std::vector<XlnkDriver::CacheOp> XlnkDriver::cache_ops() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cache_ops_;
}

std::vector<XlnkDriver::Dmabuf> XlnkDriver::dmabufs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dmabufs_;
}

std::vector<XlnkDriver::Channel> XlnkDriver::channels() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Channel> out;
  for (const auto& [handle, channel] : channels_) out.push_back(channel);
  return out;
}

int XlnkDriver::init_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return init_count_;
}

int XlnkDriver::reset_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reset_count_;
}

}  // namespace emu
