// Driver of the video DMA: a read channel (memory to the video output) and a write
// channel (video input to memory), each configured with a frame geometry and a set of
// frame stores, started, and parked on one frame store or cycling through them.
#pragma once

#include <cstdint>

#include "regmap/vdma.h"

// Channel directions.
constexpr uint16_t XAXIVDMA_WRITE = 1;  // stream to memory: the input
constexpr uint16_t XAXIVDMA_READ = 2;   // memory to stream: the output

constexpr int XAXIVDMA_MAX_FRAMESTORE = 32;
// Polls of a channel reset, or of a starting channel, before the driver gives up.
constexpr int XAXIVDMA_RESET_POLLS = 100000;

// One core as the build configured it.
struct XAxiVdma_Config {
  uint16_t DeviceId;
  uint32_t BaseAddress;  // physical
  int MaxFrameStoreNum;
  int HasMm2S;  // read channel present
  int HasMm2SDRE;
  int Mm2SWordLen;  // memory data width in bits
  int Mm2SStreamWidth;
  int Mm2SBufDepth;
  int HasS2Mm;  // write channel present
  int HasS2MmDRE;
  int S2MmWordLen;
  int S2MmStreamWidth;
  int S2MmBufDepth;
  int HasSG;
  int AddrWidth;
};

constexpr int XAXIVDMA_DEVICE_COUNT = 1;
extern XAxiVdma_Config XAxiVdma_ConfigTable[XAXIVDMA_DEVICE_COUNT];

// Per-channel set-up.
struct VdmaChannelSetup {
  int vSize;        // lines per frame
  int hSizeBytes;   // bytes per line
  int strideBytes;  // bytes from one line to the next
  int frameDelay;
  int circular;  // 1: cycle through the frame stores; 0: park
  int syncEnable;
  int syncSource;
  int frameCounterEnable;
  uint32_t frameStoreAddrs[XAXIVDMA_MAX_FRAMESTORE];  // physical
  int parkFrame;
  int genlockRepeat;
};

struct XAxiVdma_Channel {
  uintptr_t ChanBase;  // the core's mapped register base
  const regmap::vdma::ChannelRegs* Regs;
  int IsValid;
  int AddrAlign;  // bytes a frame-store address must be a multiple of
  int NumFrames;
  int Vsize;  // kept from the configuration; writing it starts the transfers
};

struct XAxiVdma {
  XAxiVdma_Config Config;
  uintptr_t BaseAddr;
  int IsReady;
  int MaxNumFrames;
  XAxiVdma_Channel ReadChannel;
  XAxiVdma_Channel WriteChannel;
};

// The configuration of a device, or null.
XAxiVdma_Config* XAxiVdma_LookupConfig(uint16_t DeviceId);
// Resets both channels. 0, or 1 when a reset does not complete or there is no base.
int XAxiVdma_CfgInitialize(XAxiVdma* InstancePtr, const XAxiVdma_Config* CfgPtr,
                           uintptr_t EffectiveAddr);
// Frame geometry and mode; the line count is kept for XAxiVdma_DmaStart.
int XAxiVdma_DmaConfig(XAxiVdma* InstancePtr, uint16_t Direction, const VdmaChannelSetup* Setup);
// Start addresses of the frame stores, each a multiple of the memory word.
int XAxiVdma_DmaSetBufferAddr(XAxiVdma* InstancePtr, uint16_t Direction,
                              const uint32_t* BufferAddrSet);
// Runs the channel and starts the transfers. 9 when the channel stays halted.
int XAxiVdma_DmaStart(XAxiVdma* InstancePtr, uint16_t Direction);
// Makes a running channel repeat one frame store.
int XAxiVdma_StartParking(XAxiVdma* InstancePtr, int FrameIndex, uint16_t Direction);
void XAxiVdma_DmaStop(XAxiVdma* InstancePtr, uint16_t Direction);
// Non-zero while the channel is neither halted nor idle.
int XAxiVdma_IsBusy(XAxiVdma* InstancePtr, uint16_t Direction);
// The channel's error bits (status bits 11..4).
uint32_t XAxiVdma_GetDmaChannelErrors(XAxiVdma* InstancePtr, uint16_t Direction);
int XAxiVdma_ClearDmaChannelErrors(XAxiVdma* InstancePtr, uint16_t Direction, uint32_t ErrorMask);
void XAxiVdma_Reset(XAxiVdma* InstancePtr, uint16_t Direction);
// Non-zero while the channel's reset is in progress.
int XAxiVdma_ResetNotDone(XAxiVdma* InstancePtr, uint16_t Direction);
