/*
 * Runs the colour path over a row, choosing at each call the widest kernel that the build and the
 * processor allow. Each vector kernel hands its leftover tail to the scalar table loop.
 */
#include "colour_row.h"

#include "colour_tables.h"
#include "cpu_features.h"

namespace fabric {

void colour_row_scalar(const uint16_t* in, uint8_t* luma, uint16_t* out, int n) {
  const ColourTables& tables = colour_tables();
  for (int i = 0; i < n; ++i) {
    const uint16_t word = in[i];  // read before `out`, which may be `in`
    luma[i] = tables.luma[word];
    out[i] = tables.pass[word];
  }
}

// Each feature answer is cached after its first query, so this check costs little per row.
void colour_row(const uint16_t* in, uint8_t* luma, uint16_t* out, int n) {
#if defined(__x86_64__) || defined(__i386__)
  if (x86_has_avx512vnni()) {
    colour_row_avx512(in, luma, out, n);
    return;
  }
  if (x86_has_avx2()) {
    colour_row_avx2(in, luma, out, n);
    return;
  }
  colour_row_sse2(in, luma, out, n);
#elif defined(__ARM_NEON)
  colour_row_neon(in, luma, out, n);
#else
  colour_row_scalar(in, luma, out, n);
#endif
}

}  // namespace fabric
