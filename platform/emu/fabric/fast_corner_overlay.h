// The accelerator's computation: the corner-overlay frame, word for word, from one
// input frame of Pixel16 words. Every pixel passes through the colour round trip;
// FAST corners (threshold 20) on the luma whose score is strictly greater than
// their 8 neighbours' get a 3 x 3 square of the marker word centred on them.
#pragma once

#include <cstdint>

namespace fabric {

constexpr int kFrameRows = 720;
constexpr int kFrameCols = 1280;
constexpr uint16_t kMarkWord = 0x003F;  // the marker colour, packed
constexpr int kMaxCols = 65535;         // columns are kept as 16-bit numbers

// Computes the output frame of `in` (rows x cols words, rows following each other
// without a gap) into `out` on the calling thread, and returns the number of corners
// marked; -1, with nothing written, for more than kMaxCols columns. `out` may be
// `in` itself: as in the fabric's stream, an output row is written only after the
// input row it replaces was read.
int fast_corner_overlay(const uint16_t* in, uint16_t* out, int rows = kFrameRows,
                        int cols = kFrameCols);

// Computes output rows [r0, r1) of the same frame only, reading the input rows they
// need (up to 5 beyond each end); returns the number of corners in those rows.
// Bands of one frame can be computed side by side when input and output do not
// overlap.
int fast_corner_overlay_rows(const uint16_t* in, uint16_t* out, int rows, int cols, int r0, int r1);

}  // namespace fabric
