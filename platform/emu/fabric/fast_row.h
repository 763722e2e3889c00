// FAST over a run of one row: the segment test (9 contiguous circle points all more
// than the threshold darker, or all brighter, than the centre) and the score of each
// corner. The scalar loop is the reference; the SIMD kernels cover whole blocks of
// the run with the same result and leave the tail to it.
#pragma once

#include <cstdint>

#include "circle.h"

namespace fabric {

// Tests the centres (s, c) for c0 <= c < c1, all at least 3 from both ends of the
// rows. For each corner writes its score to scores[c] (other entries are left as
// they are, except that the SIMD kernels write 0 over the non-corners of blocks that
// hold a corner) and appends c to `columns`, ascending. Returns how many.
int fast_row(Lines lines, int c0, int c1, int threshold, uint8_t* scores, uint16_t* columns);

int fast_row_scalar(Lines lines, int c0, int c1, int threshold, uint8_t* scores, uint16_t* columns);

#if defined(__x86_64__) || defined(__i386__)
#define FABRIC_HAVE_X86_KERNELS 1
int fast_row_sse2(Lines lines, int c0, int c1, int threshold, uint8_t* scores, uint16_t* columns);
// Only on processors with AVX2 (x86_has_avx2() of cpu_features.h).
int fast_row_avx2(Lines lines, int c0, int c1, int threshold, uint8_t* scores, uint16_t* columns);
// Only on processors with AVX-512 byte and word instructions (x86_has_avx512bw()).
int fast_row_avx512(Lines lines, int c0, int c1, int threshold, uint8_t* scores, uint16_t* columns);
#endif

#if defined(__ARM_NEON)
#define FABRIC_HAVE_NEON_KERNELS 1
int fast_row_neon(Lines lines, int c0, int c1, int threshold, uint8_t* scores, uint16_t* columns);
#endif

}  // namespace fabric
