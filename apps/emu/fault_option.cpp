/*
 * Turns one --fault argument into a change to emu::Faults by looking up its name in a constant
 * table. Each entry pairs a name with a description of its value, or null for a flag, and a
 * function that checks the value and sets the field. apply_fault splits the text at its first '=',
 * runs the matching entry and turns a refusal into an error text. fault_names lists the entries
 * for the help and for the unknown-name error.
 */
#include "fault_option.h"

#include <cstdlib>

namespace {

// The value text serves twice: as the hint in the "needs =<...>" error and as the mark that makes
// fault_names show the entry as "name=N".
struct FaultOption {
  const char* name;
  const char* value;  // what the value means, or null for a flag
  bool (*apply)(const std::string& value, emu::Faults& faults);
};

// Base 0 lets strtoul take decimal, 0x hex or leading-0 octal, and the whole text must be
// consumed, so "12x" fails. Empty text is refused first because strtoul would read nothing, leave
// end at the terminator and so accept it as 0.
bool parse_number(const std::string& text, unsigned long& number) {
  if (text.empty()) return false;
  char* end = nullptr;
  number = std::strtoul(text.c_str(), &end, 0);
  return *end == '\0';
}

// Every flag entry uses this. Any non-empty value is refused, so "no-xlnk=1" reports "takes no
// value", while "no-xlnk=" has an empty value and is accepted.
bool flag(bool emu::Faults::*member, const std::string& value, emu::Faults& faults) {
  if (!value.empty()) return false;
  faults.*member = true;
  return true;
}

// Plain function pointers: the table is constant-initialised, ready before any static
// initialiser runs.
constexpr FaultOption kFaults[] = {
    {"missing-sysfs-attribute", "frame index 0..2",
     [](const std::string& v, emu::Faults& f) {
       unsigned long index = 0;
       // Only 0, 1 or 2 pass: "missing-sysfs-attribute=0x2" parses to 2 and is kept.
       if (!parse_number(v, index) || index > 2) return false;
       f.missing_sysfs_attribute = static_cast<int>(index);
       return true;
     }},
    {"refuse-mapping", "physical address of a 64 KiB window",
     [](const std::string& v, emu::Faults& f) {
       unsigned long base = 0;
       if (!parse_number(v, base) || base > 0xFFFFFFFFul) return false;
       // Each use appends one 64 KiB (0x10000) window, so repeating the option refuses several
       // windows rather than replacing the first.
       f.refused_mappings.emplace_back(static_cast<uint32_t>(base), 0x10000u);
       return true;
     }},
    {"dev-mem-refused", nullptr,
     [](const std::string& v, emu::Faults& f) { return flag(&emu::Faults::devmem_refused, v, f); }},
    {"no-xlnk", nullptr,
     [](const std::string& v, emu::Faults& f) { return flag(&emu::Faults::no_xlnk, v, f); }},
    {"marker-present", nullptr,
     [](const std::string& v, emu::Faults& f) { return flag(&emu::Faults::marker_present, v, f); }},
    {"input-never-ready", nullptr,
     [](const std::string& v, emu::Faults& f) {
       return flag(&emu::Faults::input_never_ready, v, f);
     }},
    {"vdma-error-bits", nullptr,
     [](const std::string& v, emu::Faults& f) {
       return flag(&emu::Faults::vdma_error_bits, v, f);
     }},
    {"clock-never-locks", nullptr,
     [](const std::string& v, emu::Faults& f) {
       return flag(&emu::Faults::clock_never_locks, v, f);
     }},
    {"vdma-reset-stuck", nullptr,
     [](const std::string& v, emu::Faults& f) {
       return flag(&emu::Faults::vdma_reset_stuck, v, f);
     }},
    {"request-allocations", "requests the runtime can allocate",
     [](const std::string& v, emu::Faults& f) {
       unsigned long count = 0;
       // The cap keeps the cast to long in range even where long is 32 bits.
       if (!parse_number(v, count) || count > 1'000'000'000ul) return false;
       f.request_allocations = static_cast<long>(count);
       return true;
     }},
    {"vdma-stays-halted", nullptr,
     [](const std::string& v, emu::Faults& f) {
       return flag(&emu::Faults::vdma_stays_halted, v, f);
     }},
};

}  // namespace

std::string apply_fault(const std::string& text, emu::Faults& faults) {
  // Only the first '=' splits: "refuse-mapping=1=2" gives the value "1=2", which parse_number
  // rejects. Without '=', npos makes the whole text the name and leaves the value empty.
  const size_t equals = text.find('=');
  const std::string name = text.substr(0, equals);
  const std::string value = equals == std::string::npos ? "" : text.substr(equals + 1);
  for (const FaultOption& option : kFaults) {
    if (name != option.name) continue;
    // The first entry with a matching name decides. A refusal returns its error at once rather
    // than trying later entries.
    if (option.apply(value, faults)) return {};
    return option.value != nullptr ? std::string("needs =<") + option.value + ">"
                                   : std::string("takes no value");
  }
  return "unknown fault (known: " + fault_names() + ")";
}

// Names come in table order, joined by ", ". Entries that take a value show as "name=N", e.g.
// "missing-sysfs-attribute=N, refuse-mapping=N, dev-mem-refused, ...".
std::string fault_names() {
  std::string names;
  for (const FaultOption& option : kFaults) {
    if (!names.empty()) names += ", ";
    names += option.name;
    if (option.value != nullptr) names += "=N";
  }
  return names;
}
