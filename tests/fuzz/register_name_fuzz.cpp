// Register names looked up for an accelerator: any name, for the adapter kind the
// program uses, the other known kind, an unknown kind or no kind, and for no
// accelerator. For the adapter the name resolves exactly when it is one of the
// table's names or offsets, else the error is printed and the companion fields are
// cleared while the readiness fields keep their values; for the other kinds the name
// is read as a number with automatic base. The table and the number rule are written
// out here on their own.
#include <fuzzer/FuzzedDataProvider.h>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "xd_adapter.h"

namespace {

struct Row {
  std::vector<std::string> names;
  uint32_t reg, aux_reg, aux_mask, ready_reg, ready_mask;
};

std::string offset_name(uint32_t offset) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%X", offset);
  return text;
}

std::vector<Row> adapter_table() {
  std::vector<Row> rows = {{{"CTRL_REG", "0x0"}, 0x00, 0, 0, 0, 0},
                           {{"STATUS_REG", "0x4"}, 0x04, 0, 0, 0, 0},
                           {{"CMD_REG", "0x28"}, 0x28, 0, 0, 0, 0}};
  for (uint32_t k = 0; k < 8; ++k) {
    rows.push_back({{"ISCALAR" + std::to_string(k) + "_REG", offset_name(0x80 + 4 * k)},
                    0x80 + 4 * k,
                    0x180 + 4 * k,
                    0x20,
                    0,
                    0});
  }
  for (uint32_t k = 0; k < 8; ++k) {
    rows.push_back({{"ISCALAR" + std::to_string(k + 8) + "_REG",
                     "IOSCALAR" + std::to_string(k) + "_REG", offset_name(0xA0 + 4 * k)},
                    0xA0 + 4 * k,
                    0x1A0 + 4 * k,
                    0x20,
                    0x1E0 + 4 * k,
                    0x10});
  }
  for (uint32_t k = 0; k < 8; ++k) {
    rows.push_back({{"OSCALAR" + std::to_string(k) + "_REG", offset_name(0xC0 + 4 * k)},
                    0xC0 + 4 * k,
                    0,
                    0,
                    0x1C0 + 4 * k,
                    0x10});
  }
  return rows;
}

const std::vector<Row>& table() {
  static const std::vector<Row> rows = adapter_table();
  return rows;
}

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// The name read as a long integer with automatic base (decimal, hexadecimal after
// "0x", octal after a leading 0), out-of-range values held at the limits of long.
long number_of(const std::string& name) {
  size_t i = 0;
  while (i < name.size() && blank(name[i])) ++i;
  bool negative = false;
  if (i < name.size() && (name[i] == '+' || name[i] == '-')) negative = name[i++] == '-';
  unsigned base = 10;
  // "0x" counts as a prefix only before a digit; alone, its 0 is the number.
  if (i + 2 < name.size() && name[i] == '0' && (name[i + 1] == 'x' || name[i + 1] == 'X') &&
      digit_value(name[i + 2]) < 16) {
    base = 16;
    i += 2;
  } else if (i < name.size() && name[i] == '0') {
    base = 8;
  }
  unsigned long long magnitude = 0;
  bool huge = false;
  for (; i < name.size() && digit_value(name[i]) < static_cast<int>(base); ++i) {
    const auto digit = static_cast<unsigned>(digit_value(name[i]));
    if (magnitude > (ULLONG_MAX - digit) / base) huge = true;
    if (!huge) magnitude = magnitude * base + digit;
  }
  constexpr unsigned long long kLimit = static_cast<unsigned long long>(LONG_MAX);
  if (negative) return huge || magnitude > kLimit ? LONG_MIN : -static_cast<long>(magnitude);
  return huge || magnitude > kLimit ? LONG_MAX : static_cast<long>(magnitude);
}

constexpr uint32_t kUntouched = 0xA5A5A5A5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int kind = in.ConsumeIntegralInRange(0, 4);  // 4: no accelerator at all
  // Both strings as the lookup sees them: up to their first NUL.
  const std::string other_kind = kind == 3 ? in.ConsumeRandomLengthString(24).c_str() : "";
  const std::string name = in.ConsumeRemainingBytesAsString().c_str();  // up to a NUL

  accel_info_t accel{};
  accel.adapter = kind == 0   ? ACCEL_ADAPTER_AXIS
                  : kind == 1 ? ACCEL_ADAPTER_GENERIC
                  : kind == 2 ? nullptr
                              : other_kind.c_str();
  uint32_t got[5] = {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
  uint32_t want[5] = {0, 0, 0, 0, 0};
  std::string said;
  bool axis = kind == 0 || (kind == 3 && other_kind == ACCEL_ADAPTER_AXIS);
  if (kind == 4) {
    axis = false;
  } else if (!axis) {
    want[0] = static_cast<uint32_t>(number_of(name));
  } else {
    const Row* found = nullptr;
    for (const Row& row : table()) {
      for (const std::string& n : row.names)
        if (n == name) found = &row;
      if (found != nullptr) break;
    }
    if (found != nullptr) {
      const uint32_t values[5] = {found->reg, found->aux_reg, found->aux_mask, found->ready_reg,
                                  found->ready_mask};
      for (int i = 0; i < 5; ++i) want[i] = values[i];
    } else {
      said = "ERROR: unknown register name " + name + "\n";
      want[3] = want[4] = kUntouched;
    }
  }

  std::string printed;
  {
    fcfuzz::StdioCapture io;
    accel_get_reg_info(kind == 4 ? nullptr : &accel, name.c_str(), &got[0], &got[1], &got[2],
                       &got[3], &got[4]);
    printed = io.err() + io.out();
  }
  const std::string what =
      "kind " + std::to_string(kind) + ", name \"" + fcfuzz::escaped(name) + "\": ";
  for (int i = 0; i < 5; ++i)
    fcfuzz::check(got[i] == want[i], what + "result " + std::to_string(i) + " is " +
                                         std::to_string(got[i]) + ", expected " +
                                         std::to_string(want[i]));
  fcfuzz::check(printed == said, what + "printed \"" + fcfuzz::escaped(printed) + "\"");
  return 0;
}
