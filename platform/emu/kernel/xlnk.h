// The data-mover driver behind /dev/xlnk: kernel buffers from a contiguous pool in
// DDR (ids 1..199, mapped at file offset id << 24), registration of devices (whose
// UIO files appear at the next `mdev -s`) and DMA engines, cache maintenance
// (recorded; nothing to do on this board), init and reset, and scatter-gather
// channels whose submissions and waits are recorded and complete at once. Every
// argument block received goes into the event log as it arrived.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../board.h"
#include "uio.h"
#include "xlnk_pool.h"

namespace emu {

class XlnkNode;

class XlnkDriver final : public Component {
 public:
  static constexpr const char* kPath = "/dev/xlnk";
  static constexpr uint32_t kMaxBufferId = 199;
  static constexpr uint32_t kBdSpaceSize = 4096;

  struct Buffer {
    uint32_t id;
    uint32_t physical;
    uint32_t length;
    bool cacheable;
  };
  struct Device {
    std::string name;
    uint32_t number;
    uint32_t physical;
    uint32_t size;
    std::array<uint32_t, 4> values;
  };
  struct DmaEngine {
    std::string name;
    std::array<uint32_t, 14> values;
  };
  struct CacheOp {
    uint32_t physical;
    uint32_t length;
    uint32_t operation;  // 0 flush, 1 invalidate
  };
  struct Dmabuf {
    bool registering;  // false: an unregister request
    int32_t handle;
    uint32_t address;
  };
  struct Submission {
    uint32_t transfer;
    uint32_t buffer;
    uint32_t offset;
    uint32_t length;
    uint32_t mode;
    std::vector<uint32_t> words_in;
    uint32_t words_out_count;
    uint32_t flags;
    uint32_t bd_index;
  };
  struct Channel {
    uint32_t handle;
    std::string name;
    uint32_t bd_physical;
    uint32_t bd_size;
    uint32_t next_bd = 0;
    std::vector<Submission> submissions;
    std::vector<uint32_t> waits;  // transfer handles, in the order waited on
  };

  explicit XlnkDriver(Board& board);
  ~XlnkDriver() override;

  // A request on /dev/xlnk: 0 or a negative errno value.
  int ioctl(unsigned long request, void* argument);
  void* mmap(size_t length, int prot, int flags, off_t offset);

  // A registration left by an earlier run of the product (the marker is present):
  // the device is known and its UIO file exists.
  void preregister(uint32_t number, uint32_t physical, uint32_t size);
  // The UIO device of a registered device number, once its file exists.
  std::shared_ptr<UioDevice> uio(uint32_t number) const;

  // What tests look at.
  std::vector<Buffer> buffers() const;
  std::vector<Device> devices() const;
  std::vector<DmaEngine> dma_engines() const;
  std::vector<CacheOp> cache_ops() const;
  std::vector<Dmabuf> dmabufs() const;
  std::vector<Channel> channels() const;
  int init_count() const;
  int reset_count() const;

 private:
  using Block = uint8_t*;
  int handle(unsigned long request, Block block);
  int alloc_buf(Block block);
  int free_buf(Block block);
  int dmabuf(Block block, bool registering);
  int dma_request(Block block);
  int dma_submit(Block block);
  int dma_wait(Block block);
  int dma_release(Block block);
  int dev_register(Block block);
  int dma_register(Block block);
  int dev_unregister(Block block);
  int cache(Block block);
  int reset();
  // Creates the UIO files of registered devices that have none (what mdev does).
  void scan();
  std::string uio_path(uint32_t number) const;

  Board& board_;
  std::shared_ptr<XlnkNode> node_;
  int scan_number_ = -1;
  mutable std::mutex mutex_;
  XlnkPool pool_;
  std::map<uint32_t, Buffer> buffers_;
  std::vector<Device> devices_;
  std::map<uint32_t, std::shared_ptr<UioDevice>> uio_;
  std::vector<DmaEngine> dma_engines_;
  std::vector<CacheOp> cache_ops_;
  std::vector<Dmabuf> dmabufs_;
  std::map<uint32_t, Channel> channels_;
  std::map<uint32_t, uint32_t> transfers_;  // transfer handle -> channel handle
  uint32_t next_channel_ = 1;
  uint32_t next_transfer_ = 1;
  int init_count_ = 0;
  int reset_count_ = 0;
};

}  // namespace emu
