// The 16-bit packed pixel of the frame buffers: red in bits 15..11, blue in bits
// 10..6, green in bits 5..0. Unpacked, each field sits at the top of its byte with
// zero low bits; packing keeps the top bits of each byte (truncation).
#pragma once

#include <cstdint>

namespace regmap::pixel16 {

constexpr unsigned kRedShift = 11;
constexpr unsigned kBlueShift = 6;
constexpr unsigned kGreenShift = 0;

constexpr uint16_t kRedMask = 0xF800;
constexpr uint16_t kBlueMask = 0x07C0;
constexpr uint16_t kGreenMask = 0x003F;

constexpr unsigned kRedBits = 5;
constexpr unsigned kBlueBits = 5;
constexpr unsigned kGreenBits = 6;

// One pixel from its 8-bit blue, green and red bytes.
constexpr uint16_t pack(uint8_t b, uint8_t g, uint8_t r) {
  return static_cast<uint16_t>(((r >> (8 - kRedBits)) << kRedShift) |
                               ((b >> (8 - kBlueBits)) << kBlueShift) |
                               ((g >> (8 - kGreenBits)) << kGreenShift));
}

// One pixel into 8-bit blue, green and red bytes, each field at the top of its byte.
constexpr void unpack(uint16_t v, uint8_t& b, uint8_t& g, uint8_t& r) {
  b = static_cast<uint8_t>(((v & kBlueMask) >> kBlueShift) << (8 - kBlueBits));
  g = static_cast<uint8_t>(((v & kGreenMask) >> kGreenShift) << (8 - kGreenBits));
  r = static_cast<uint8_t>(((v & kRedMask) >> kRedShift) << (8 - kRedBits));
}

}  // namespace regmap::pixel16
