// Per-word tables of the accelerator's colour path. A pixel's luma and, away from
// the marks, its output word depend on its own 16-bit input word alone: unpack,
// convert to Y, Cr, Cb with the fixed-point coefficients, convert back, pack.
#pragma once

#include <cstdint>

namespace fabric {

struct ColourTables {
  uint8_t luma[65536];   // Y of each input word
  uint16_t pass[65536];  // the output word of each input word when unmarked
};

// Built on first use; safe to call from any thread.
const ColourTables& colour_tables();

// One word through the colour path, computed without the tables.
uint8_t luma_of_word(uint16_t word);
uint16_t round_trip_word(uint16_t word);

}  // namespace fabric
