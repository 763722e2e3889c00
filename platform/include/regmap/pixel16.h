// The frame buffers' 16-bit pixel: red in bits 15..11, blue in bits 10..6, green in
// bits 5..0. Unpacked to blue, green, red bytes with each field at the top of its byte
// and zero low bits; packed back by truncation, so unpack then pack is exact.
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

// Where each field sits in its 8-bit channel: 5-bit fields from bit 3, 6-bit from bit 2.
constexpr unsigned kRedByteShift = 8 - kRedBits;
constexpr unsigned kBlueByteShift = 8 - kBlueBits;
constexpr unsigned kGreenByteShift = 8 - kGreenBits;

// Channel order of the unpacked image.
constexpr int kBlueChannel = 0;
constexpr int kGreenChannel = 1;
constexpr int kRedChannel = 2;

constexpr uint16_t pack(uint8_t blue, uint8_t green, uint8_t red) {
  return static_cast<uint16_t>(((red >> kRedByteShift) << kRedShift) |
                               ((blue >> kBlueByteShift) << kBlueShift) |
                               ((green >> kGreenByteShift) << kGreenShift));
}

constexpr uint8_t blue_of(uint16_t pixel) {
  return static_cast<uint8_t>(((pixel & kBlueMask) >> kBlueShift) << kBlueByteShift);
}
constexpr uint8_t green_of(uint16_t pixel) {
  return static_cast<uint8_t>(((pixel & kGreenMask) >> kGreenShift) << kGreenByteShift);
}
constexpr uint8_t red_of(uint16_t pixel) {
  return static_cast<uint8_t>(((pixel & kRedMask) >> kRedShift) << kRedByteShift);
}

// One pixel to three bytes in blue, green, red order.
inline void unpack(uint16_t pixel, uint8_t* bgr) {
  bgr[kBlueChannel] = blue_of(pixel);
  bgr[kGreenChannel] = green_of(pixel);
  bgr[kRedChannel] = red_of(pixel);
}

// One pixel into its blue, green and red bytes.
constexpr void unpack(uint16_t pixel, uint8_t& blue, uint8_t& green, uint8_t& red) {
  blue = blue_of(pixel);
  green = green_of(pixel);
  red = red_of(pixel);
}

// Three bytes in blue, green, red order to one pixel.
inline uint16_t pack(const uint8_t* bgr) {
  return pack(bgr[kBlueChannel], bgr[kGreenChannel], bgr[kRedChannel]);
}

static_assert(pack(255, 255, 255) == 0xFFFF);
static_assert(pack(7, 3, 7) == 0x0000);
static_assert(pack(8, 4, 8) == 0x0841);
static_assert(red_of(0xF800) == 248 && blue_of(0x07C0) == 248 && green_of(0x003F) == 252);

}  // namespace regmap::pixel16
