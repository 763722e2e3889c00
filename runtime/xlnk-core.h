// The runtime's boundary to the operating system: the data-mover driver behind
// /dev/xlnk (buffers, registration, cache maintenance, scatter-gather channels),
// the buffer table that turns CPU addresses into physical ones, mappings of
// physical memory through /dev/mem and of register windows through UIO devices,
// and the process-wide set-up of the first open.
#pragma once

#include <cstdint>

constexpr int XLNK_BUF_TABLE_SIZE = 200;
constexpr int XLNK_FIRST_REGION_SLOT = 100;

// Kinds of a buffer-table slot.
constexpr int XLNK_KIND_PLAIN = 0;      // uncached kernel buffer, or a caller-mapped region
constexpr int XLNK_KIND_DEVMEM = 1;     // region mapped here through /dev/mem
constexpr int XLNK_KIND_CACHEABLE = 2;  // cached kernel buffer

extern int xlnkFileHandle;
extern int xlnkUsageCount;
extern int fdMem;
extern int currBufIndex;

extern int cfMapped[XLNK_BUF_TABLE_SIZE];
extern void* xlnkBufPool[XLNK_BUF_TABLE_SIZE];
extern unsigned xlnkBufLens[XLNK_BUF_TABLE_SIZE];
extern unsigned xlnkBufPhyPool[XLNK_BUF_TABLE_SIZE];

// One driver request's argument block.
struct xlnk_ioctl_block_t {
  uint8_t bytes[88];
};

struct xlnk_dma_channel_t {
  char name[128];
  uint32_t handle;
  uint32_t bd_phys;
  void* bd_virt;
  uint32_t bd_size;
};

struct xlnk_dma_transfer_t {
  int poll;    // 1 when submitted in polling mode
  void* desc;  // the transfer's descriptor, in the channel's descriptor space
  uint32_t handle;
};

// Driver handle and process set-up.
int cf_xlnk_open(int first);
int cf_xlnk_init(int first);
int xlnkClose(int first, int unused);
// The handler of a terminating signal (the process set-up of the first open installs
// it, xlnk-exit.h): begins the signal's exit.
void xlnk_exception_handler(int signal);

// Physical memory through /dev/mem.
int xlnk_mmap_init(void);
void xlnk_mmap_shutdown(void);
void* xlnk_mmap(unsigned physical, unsigned length);
int xlnk_munmap(void* address, unsigned length);
void* xlnk_mmap2(unsigned physical, unsigned length, void* address);
int xlnk_munmap2(void* address);

// Kernel buffers and the buffer table.
void* xlnkAllocBufInternal(unsigned length, int cacheable);
void* xlnkAllocBuf(int length);
int xlnkFreeBuf(void* address);
unsigned xlnkGetBufPhyAddr(void* address);
unsigned xlnkGetBufPhyAddrAndCacheable(void* address, int* cacheable);
void* xlnkMmap(void* address, unsigned length, unsigned offset);
int xlnk_register_dmabuf(void* address, int dmabuf);
int xlnk_unregister_dmabuf(void* address, int dmabuf);
void xlnkFlushCache(unsigned physical, unsigned length);
void xlnkInvalidateCache(unsigned physical, unsigned length);

// Device registration.
int xlnkDevRegister(const char* name, unsigned device_number, unsigned physical_base, unsigned size,
                    unsigned a, unsigned b, unsigned c, unsigned d);
int xlnkDevUnregister(unsigned physical_base);
int xlnkDmaUnregister(unsigned physical_base);
int xlnkDmaRegister(const char* name, unsigned v0, unsigned v1, unsigned v2, unsigned v3,
                    unsigned v4, unsigned v5, unsigned v6, unsigned v7, unsigned v8, unsigned v9,
                    unsigned v10, unsigned v11, unsigned v12, unsigned v13);

// Scatter-gather DMA channels.
int xlnkDMARequest(const char* name, xlnk_dma_channel_t** channel);
int xlnkDMASubmit(xlnk_dma_channel_t* channel, void* buffer, unsigned length, int mode,
                  unsigned words_in_count, const unsigned* words_in, int words_out_count, int flags,
                  xlnk_dma_transfer_t** transfer);
int xlnkDMAWait(xlnk_dma_transfer_t* transfer, unsigned words_out_count, unsigned* words_out);
int xlnkDMARelease(xlnk_dma_channel_t* channel);

// UIO devices.
void* xlnkUioMap2(int device_number, unsigned physical_base, unsigned size, int* descriptor);
void* xlnkUioMap(int device_number, unsigned physical_base, unsigned size);
int xlnkUioUnMap(void* address, unsigned size);
int xlnkUioUnMap2(void* address, unsigned size, int descriptor);
int xlnkUioWaitIntr(int descriptor);
int xlnkUioEnableIntr(int descriptor);
void xlnkUioWrite32(void* base, unsigned offset, unsigned value);
unsigned xlnkUioRead32(void* base, unsigned offset);
