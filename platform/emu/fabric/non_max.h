// Suppression of FAST corners: a corner survives when its score is strictly greater
// than the scores of its 8 neighbours, over a three-row ring of scores (0 where no
// corner), exactly like the fabric's line buffer of scores.
#pragma once

#include <cstdint>

namespace fabric {

// Writes the corner columns of the middle row `here` that survive to `survivors`, in
// order, without a branch per corner, and returns how many; `survivors` may be
// `columns` itself.
inline int suppress_row(const uint8_t* above, const uint8_t* here, const uint8_t* below,
                        const uint16_t* columns, int count, uint16_t* survivors) {
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    const int c = columns[i];
    const uint8_t v = here[c];
    const int strict = (v > here[c - 1]) & (v > here[c + 1]) & (v > above[c - 1]) & (v > above[c]) &
                       (v > above[c + 1]) & (v > below[c - 1]) & (v > below[c]) &
                       (v > below[c + 1]);
    survivors[kept] = static_cast<uint16_t>(c);
    kept += strict;
  }
  return kept;
}

}  // namespace fabric
