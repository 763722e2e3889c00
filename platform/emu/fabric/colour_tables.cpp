/*
 * Builds the per-word luma and round-trip tables by converting each 16-bit word to fixed-point Y,
 * Cr and Cb and back again. It also exposes the single-word conversions that fill those tables.
 */
#include "colour_tables.h"

#include "colour_coefficients.h"
#include "regmap/pixel16.h"

namespace fabric {

namespace {

using namespace coefficients;

struct YCrCb {
  int y, cr, cb;
};

// Chroma is centred on 128. Each product is in fixed-point units of kOne until round_to_byte.
YCrCb forward(int b, int g, int r) {
  const int y = round_to_byte(kLumaRed * r + kLumaGreen * g + kLumaBlue * b);
  return {y, round_to_byte((r - y) * kCrScale + 128 * kOne),
          round_to_byte((b - y) * kCbScale + 128 * kOne)};
}

YCrCb forward(uint16_t word) {
  uint8_t b = 0, g = 0, r = 0;
  regmap::pixel16::unpack(word, b, g, r);
  return forward(b, g, r);
}

}  // namespace

uint8_t luma_of_word(uint16_t word) {
  return static_cast<uint8_t>(forward(word).y);
}

uint16_t round_trip_word(uint16_t word) {
  const YCrCb c = forward(word);
  // Y is scaled back to fixed point so that the chroma terms add to it before a single rounding
  // per channel.
  const int64_t y = c.y * kOne;
  const int b = round_to_byte(y + (c.cb - 128) * kBlueFromCb);
  const int g = round_to_byte(y + (c.cr - 128) * kGreenFromCr + (c.cb - 128) * kGreenFromCb);
  const int r = round_to_byte(y + (c.cr - 128) * kRedFromCr);
  return regmap::pixel16::pack(static_cast<uint8_t>(b), static_cast<uint8_t>(g),
                               static_cast<uint8_t>(r));
}

const ColourTables& colour_tables() {
  // Never destroyed: the fabric's worker threads may still be reading the tables
  // while a signal's exit runs the static destructors.
  static const ColourTables* const tables = [] {
    auto* t = new ColourTables();
    // All 65536 words are filled, so any input word indexes both tables.
    for (uint32_t w = 0; w < 65536; ++w) {
      t->luma[w] = luma_of_word(static_cast<uint16_t>(w));
      t->pass[w] = round_trip_word(static_cast<uint16_t>(w));
    }
    return t;
  }();
  return *tables;
}

}  // namespace fabric
