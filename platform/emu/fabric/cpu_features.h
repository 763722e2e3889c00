// What the processor offers beyond the instruction set the build assumes; asked
// once, then remembered.
#pragma once

namespace fabric {

#if defined(__x86_64__) || defined(__i386__)
bool x86_has_avx2();
// AVX-512 with its byte and word instructions.
bool x86_has_avx512bw();
// AVX-512 with its word instructions and its 16-bit dot products (VNNI).
bool x86_has_avx512vnni();
#endif

}  // namespace fabric
