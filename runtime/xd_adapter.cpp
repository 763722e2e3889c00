/*
 * Implements the accelerator adapter layer over the xlnk driver: registering and mapping an
 * accelerator's register window, resolving register names to offsets, building the command words
 * that start it, and polling it for completion. For an AXIS adapter, a name is looked up in a
 * fixed table that also gives the companion and readiness registers of scalar ports. For any other
 * adapter, the name itself is parsed as a number. accel_set_wait_flag arms a single accel_wait,
 * which spins on the adapter's done register.
 */
#include "xd_adapter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "regmap/accel_adapter.h"
#include "xlnk-core.h"

namespace aa = regmap::accel_adapter;

namespace {

constexpr const char* kDeviceName = "fpga-xlnk-eng";

// One row of the adapter's register table: the names that reach a register and
// what the register port needs to know about it.
struct RegisterRow {
  const char* names[3];  // unused names are null
  uint32_t reg;
  uint32_t aux_reg;
  uint32_t aux_mask;
  uint32_t ready_reg;
  uint32_t ready_mask;
};

constexpr RegisterRow plain(const char* name, const char* offset, uint32_t reg) {
  return {{name, offset, nullptr}, reg, 0, 0, 0, 0};
}
// Input scalar k: a companion register, no readiness to wait for.
constexpr RegisterRow input_scalar(const char* name, const char* offset, uint32_t k) {
  // Scalar k's registers are 4 bytes apart, so input scalar 3's main register is kInputScalar +
  // 12.
  RegisterRow row = plain(name, offset, aa::kInputScalar + 4 * k);
  row.aux_reg = aa::kInputScalarAux + 4 * k;
  row.aux_mask = aa::kScalarAuxMask;
  return row;
}
// In/out scalar k: two names and an offset; a companion register and a readiness one.
constexpr RegisterRow inout_scalar(const char* name, const char* alias, const char* offset,
                                   uint32_t k) {
  RegisterRow row = plain(name, alias, aa::kInOutScalar + 4 * k);
  row.names[2] = offset;
  row.aux_reg = aa::kInOutScalarAux + 4 * k;
  row.aux_mask = aa::kScalarAuxMask;
  row.ready_reg = aa::kInOutScalarReady + 4 * k;
  row.ready_mask = aa::kScalarEmpty;
  return row;
}
// Output scalar k: a readiness register, no companion.
constexpr RegisterRow output_scalar(const char* name, const char* offset, uint32_t k) {
  RegisterRow row = plain(name, offset, aa::kOutputScalar + 4 * k);
  row.ready_reg = aa::kOutputScalarReady + 4 * k;
  row.ready_mask = aa::kScalarEmpty;
  return row;
}

// In/out rows answer to three names: ISCALAR8_REG, IOSCALAR0_REG and 0xA0 all reach in/out scalar
// 0.
constexpr RegisterRow kRegisters[] = {
    plain("CTRL_REG", "0x0", aa::kControl),
    plain("STATUS_REG", "0x4", aa::kStatus),
    plain("CMD_REG", "0x28", aa::kCommand),
    input_scalar("ISCALAR0_REG", "0x80", 0),
    input_scalar("ISCALAR1_REG", "0x84", 1),
    input_scalar("ISCALAR2_REG", "0x88", 2),
    input_scalar("ISCALAR3_REG", "0x8C", 3),
    input_scalar("ISCALAR4_REG", "0x90", 4),
    input_scalar("ISCALAR5_REG", "0x94", 5),
    input_scalar("ISCALAR6_REG", "0x98", 6),
    input_scalar("ISCALAR7_REG", "0x9C", 7),
    inout_scalar("ISCALAR8_REG", "IOSCALAR0_REG", "0xA0", 0),
    inout_scalar("ISCALAR9_REG", "IOSCALAR1_REG", "0xA4", 1),
    inout_scalar("ISCALAR10_REG", "IOSCALAR2_REG", "0xA8", 2),
    inout_scalar("ISCALAR11_REG", "IOSCALAR3_REG", "0xAC", 3),
    inout_scalar("ISCALAR12_REG", "IOSCALAR4_REG", "0xB0", 4),
    inout_scalar("ISCALAR13_REG", "IOSCALAR5_REG", "0xB4", 5),
    inout_scalar("ISCALAR14_REG", "IOSCALAR6_REG", "0xB8", 6),
    inout_scalar("ISCALAR15_REG", "IOSCALAR7_REG", "0xBC", 7),
    output_scalar("OSCALAR0_REG", "0xC0", 0),
    output_scalar("OSCALAR1_REG", "0xC4", 1),
    output_scalar("OSCALAR2_REG", "0xC8", 2),
    output_scalar("OSCALAR3_REG", "0xCC", 3),
    output_scalar("OSCALAR4_REG", "0xD0", 4),
    output_scalar("OSCALAR5_REG", "0xD4", 5),
    output_scalar("OSCALAR6_REG", "0xD8", 6),
    output_scalar("OSCALAR7_REG", "0xDC", 7),
};

// Linear search in table order, returning the first row with any matching name.
const RegisterRow* find_register(const char* name) {
  for (const RegisterRow& row : kRegisters)
    for (const char* candidate : row.names)
      if (candidate != nullptr && std::strcmp(candidate, name) == 0) return &row;
  return nullptr;
}

bool is_kind(const accel_info_t* accel, const char* kind) {
  return accel->adapter != nullptr && std::strcmp(accel->adapter, kind) == 0;
}

// 2^n - 1, and 0 for n <= 0.
uint32_t ones(int n) {
  if (n <= 0) return 0;
  // Shifting a 32-bit unsigned by 32 or more is undefined, so n >= 32 is answered directly.
  if (n >= 32) return 0xFFFFFFFFu;
  return (1u << n) - 1;
}

}  // namespace

int accel_register(accel_info_t* accel) {
  return xlnkDevRegister(kDeviceName, static_cast<unsigned>(accel->uio_id), accel->phys_base,
                         accel->size, 0, 0, 0, 0);
}

int accel_unregister(accel_info_t* accel) {
  return xlnkDevUnregister(accel->phys_base);
}

int accel_open(accel_info_t* accel) {
  // The virtual base is stored for later reads. The result is 0 whatever the mapping returned.
  accel->virt_base = xlnkUioMap(accel->uio_id, accel->phys_base, accel->size);
  return 0;
}

int accel_close(accel_info_t* accel) {
  return xlnkUioUnMap(accel->virt_base, accel->size);
}

void accel_get_reg_info(accel_info_t* accel, const char* name, uint32_t* reg, uint32_t* aux_reg,
                        uint32_t* aux_mask, uint32_t* ready_reg, uint32_t* ready_mask) {
  if (accel == nullptr) {
    *reg = *aux_reg = *aux_mask = *ready_reg = *ready_mask = 0;
    return;
  }
  // Any non-AXIS adapter takes the name as the offset itself, parsed by strtol with base 0, so
  // "0x28" and "40" both give 40. Such adapters get no companion or readiness registers.
  if (!is_kind(accel, ACCEL_ADAPTER_AXIS)) {
    *reg = static_cast<uint32_t>(std::strtol(name, nullptr, 0));
    *aux_reg = *aux_mask = *ready_reg = *ready_mask = 0;
    return;
  }
  if (const RegisterRow* row = find_register(name)) {
    *reg = row->reg;
    *aux_reg = row->aux_reg;
    *aux_mask = row->aux_mask;
    *ready_reg = row->ready_reg;
    *ready_mask = row->ready_mask;
    return;
  }
  // An unknown AXIS name is reported, and its register, companion register and companion mask are
  // zeroed.
  std::fprintf(stderr, "ERROR: unknown register name %s\n", name);
  *reg = *aux_reg = *aux_mask = 0;
}

void accel_get_start_seq(int a, int b, int c, int d, int flag, uint32_t** sequence,
                         unsigned* count) {
  // The caller owns the words and frees them with accel_release_start_seq. On allocation failure
  // the sequence is null and count is 0.
  auto* words = static_cast<uint32_t*>(std::malloc(3 * sizeof(uint32_t)));
  *sequence = words;
  if (words == nullptr) {
    *count = 0;
    return;
  }
  // Counts become runs of ones: a = 2, b = 3 gives kCommandInputs | 3 << kCommandHighShift | 7.
  // The outputs word uses c for the high field and c + d for the low, so c = 1, d = 2 gives 1 high
  // and 7 low.
  words[0] = aa::kCommandInputs | ones(a) << aa::kCommandHighShift | ones(b);
  words[1] = aa::kCommandOutputs | ones(c) << aa::kCommandHighShift | ones(c + d);
  words[2] = flag != 0 ? aa::kCommandStartFlagged : aa::kCommandStart;
  *count = 3;
}

void accel_release_start_seq(uint32_t** sequence) {
  std::free(*sequence);
}

void accel_set_wait_flag(accel_info_t* accel) {
  if (is_kind(accel, ACCEL_ADAPTER_AXIS)) {
    accel->wait_reg = aa::kStatus;
    accel->wait_mask = aa::kStatusDone;
  } else if (is_kind(accel, ACCEL_ADAPTER_GENERIC)) {
    accel->wait_reg = aa::kControl;
    accel->wait_mask = aa::kGenericControlDone;
  } else {
    accel->wait_reg = 0;
    accel->wait_mask = 0;
  }
  accel->wait_flag = 1;
}

uint32_t accel_wait(accel_info_t* accel) {
  // Without an armed flag this returns 0 at once. After a done read the flag is cleared, so each
  // arming allows one wait.
  if (accel->wait_flag == 0) return 0;
  uint32_t value = 0;
  do {
    value = xlnkUioRead32(accel->virt_base, accel->wait_reg);
  } while ((value & accel->wait_mask) == 0);
  accel->wait_flag = 0;
  return value;
}

int accel_adapter_has_space(accel_info_t* accel, uint32_t offset) {
  // Returns 1 when the kScalarSpace bit of the register at offset is set, else 0.
  return (xlnkUioRead32(accel->virt_base, offset) & aa::kScalarSpace) != 0 ? 1 : 0;
}
