// Where things live in the emulated board's physical memory.
#pragma once

#include <cstdint>

namespace emu::layout {

constexpr uint32_t kDdrBase = 0x00000000;
constexpr uint32_t kDdrSize = 512u << 20;

// Contiguous pool of the data-mover driver, for its kernel buffers.
constexpr uint32_t kXlnkPoolBase = 0x10000000;
constexpr uint32_t kXlnkPoolSize = 0x08000000;

// The frame-buffer module reserves its three frames here, back to back.
constexpr uint32_t kFbpoolBase = 0x1F000000;
constexpr uint32_t kFrameBytes = 1280 * 720 * 2;
constexpr int kFrameCount = 3;

constexpr uint32_t kPageSize = 4096;

}  // namespace emu::layout
