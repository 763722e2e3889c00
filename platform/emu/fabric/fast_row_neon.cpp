// FAST on 16 centres at a time with NEON, which the board's processor has.
#include "fast_row.h"

#ifdef FABRIC_HAVE_NEON_KERNELS

#include <arm_neon.h>

#include "fast_row_simd.h"

namespace fabric {

namespace {

// The byte operations the kernel uses; u = unsigned saturating or unsigned order.
struct Neon {
  using Reg = uint8x16_t;
  static constexpr int kWidth = 16;
  static Reg load(const uint8_t* p) { return vld1q_u8(p); }
  static void store(uint8_t* p, Reg a) { vst1q_u8(p, a); }
  static Reg zero() { return vdupq_n_u8(0); }
  static Reg set1(uint8_t a) { return vdupq_n_u8(a); }
  static Reg addsu(Reg a, Reg b) { return vqaddq_u8(a, b); }
  static Reg subsu(Reg a, Reg b) { return vqsubq_u8(a, b); }
  static Reg minu(Reg a, Reg b) { return vminq_u8(a, b); }
  static Reg maxu(Reg a, Reg b) { return vmaxq_u8(a, b); }
  // One bit per lane, lane 0 lowest: whether the lane is not 0. Each lane's test,
  // all ones or 0, keeps its own bit value; three pairwise additions sum each half
  // into one byte.
  static uint32_t nonzero(Reg a) {
    static const uint8_t kLaneBits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t bits = vandq_u8(vtstq_u8(a, a), vld1q_u8(kLaneBits));
    uint8x8_t sum = vpadd_u8(vget_low_u8(bits), vget_high_u8(bits));
    sum = vpadd_u8(sum, sum);
    sum = vpadd_u8(sum, sum);
    return vget_lane_u16(vreinterpret_u16_u8(sum), 0);
  }
  using Mask = uint8x16_t;
  static Mask zeroLanes(Reg a) { return vceqq_u8(a, zero()); }
  static Reg select(Mask m, Reg a, Reg b) { return vbslq_u8(m, b, a); }
  static Reg keep(Reg a, Reg lanes) { return vandq_u8(a, vtstq_u8(lanes, lanes)); }
};

}  // namespace

int fast_row_neon(Lines lines, int c0, int c1, int threshold, uint8_t* scores, uint16_t* columns) {
  return simd::fast_row<Neon>(lines, c0, c1, threshold, scores, columns);
}

}  // namespace fabric

#endif
