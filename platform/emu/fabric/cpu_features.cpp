/*
 * Asks the processor about each feature once and caches the answer in a function-local static.
 */
#include "cpu_features.h"

namespace fabric {

#if defined(__x86_64__) || defined(__i386__)
bool x86_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

bool x86_has_avx512bw() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return has;
}

bool x86_has_avx512vnni() {
  // VNNI counts only when AVX-512 BW is also present.
  static const bool has = x86_has_avx512bw() && __builtin_cpu_supports("avx512vnni");
  return has;
}
#endif

}  // namespace fabric
