/*
 * Finds the executable segments of the shared objects that hold the C library, the allocator, the
 * C++ runtime and the dynamic loader, then checks an interrupted context's program counter against
 * them. xlnk_safe_point_init walks the loaded objects with dl_iterate_phdr, and collect copies
 * each matching object's segments into g_ranges. The count is published with a release store only
 * after the table is filled, so range_of, which loads it with acquire, reads only finished
 * entries. A program counter outside every range is safe, and so is one inside a range that sits
 * at or just past a system-call instruction.
 */
#include "xlnk-safe-point.h"

#include <link.h>
#include <signal.h>
#include <sys/auxv.h>
#include <ucontext.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <gnu/libc-version.h>

namespace {

struct CodeRange {
  uintptr_t begin;
  uintptr_t end;
  // Checks that the bytes [at, at + bytes) lie inside [begin, end). With {0x1000, 0x2000}, at
  // 0x1ffe holds 2 bytes but not 4.
  bool contains(uintptr_t at, uintptr_t bytes) const { return at >= begin && at + bytes <= end; }
};

// Segments beyond the sixteenth are not recorded, so a pc in one of them finds no range.
constexpr int kMaxRanges = 16;
CodeRange g_ranges[kMaxRanges];
// Zero until init has finished. It is also what makes a second init call return at once.
std::atomic<int> g_range_count{0};

// One function of each library: the C library, the allocator (the C library's, or a
// sanitizer's that replaces it), the C++ runtime.
struct Search {
  uintptr_t probes[3];
  // The loader's base from AT_BASE, or 0 when there is none, which then matches no object.
  uintptr_t loader_base;
  int count;
};

int collect(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  // The program itself, or a program linked with all of them, is never one of them.
  if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
  // The loader is recognised by its load address alone, without probes.
  bool wanted = search->loader_base != 0 && info->dlpi_addr == search->loader_base;
  for (int i = 0; i < info->dlpi_phnum && !wanted; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
    const CodeRange range{info->dlpi_addr + segment.p_vaddr,
                          info->dlpi_addr + segment.p_vaddr + segment.p_memsz};
    for (uintptr_t probe : search->probes) wanted = wanted || range.contains(probe, 1);
  }
  if (!wanted) return 0;
  // Every executable loadable segment of a wanted object is recorded, not just the one a probe
  // fell in.
  for (int i = 0; i < info->dlpi_phnum && search->count < kMaxRanges; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
    g_ranges[search->count++] = {info->dlpi_addr + segment.p_vaddr,
                                 info->dlpi_addr + segment.p_vaddr + segment.p_memsz};
  }
  return 0;
}

const CodeRange* range_of(uintptr_t pc) {
  const int count = g_range_count.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i)
    if (g_ranges[i].contains(pc, 1)) return &g_ranges[i];
  return nullptr;
}

template <class Word>
bool code_at(const CodeRange& range, uintptr_t at, Word instruction) {
  // The bounds check keeps memcpy inside the recorded segment. A 2-byte word at end - 1 gives
  // false without being read.
  if (!range.contains(at, sizeof(Word))) return false;
  Word word;
  // memcpy reads the instruction without needing it to be aligned.
  std::memcpy(&word, reinterpret_cast<const void*>(at), sizeof word);
  return word == instruction;
}

// The interrupted program counter, the result register, and whether the thread sits in
// a system call: at the call's instruction, which the kernel backs up to when it will
// restart the call after the handler, or just after it with the call interrupted.
#if defined(__x86_64__)
uintptr_t program_counter(const ucontext_t& uc) {
  return static_cast<uintptr_t>(uc.uc_mcontext.gregs[REG_RIP]);
}
bool in_system_call(const ucontext_t& uc, const CodeRange& range, uintptr_t pc) {
  constexpr uint16_t kSyscall = 0x050f;  // 0f 05
  const bool interrupted = static_cast<long>(uc.uc_mcontext.gregs[REG_RAX]) == -EINTR;
  return code_at(range, pc, kSyscall) || (interrupted && code_at(range, pc - 2, kSyscall));
}
#elif defined(__aarch64__)
uintptr_t program_counter(const ucontext_t& uc) {
  return static_cast<uintptr_t>(uc.uc_mcontext.pc);
}
bool in_system_call(const ucontext_t& uc, const CodeRange& range, uintptr_t pc) {
  constexpr uint32_t kSvc = 0xd4000001;  // svc #0
  const bool interrupted = static_cast<long>(uc.uc_mcontext.regs[0]) == -EINTR;
  return code_at(range, pc, kSvc) || (interrupted && code_at(range, pc - 4, kSvc));
}
#elif defined(__arm__)
uintptr_t program_counter(const ucontext_t& uc) {
  return static_cast<uintptr_t>(uc.uc_mcontext.arm_pc);
}
bool in_system_call(const ucontext_t& uc, const CodeRange& range, uintptr_t pc) {
  // CPSR bit 5 selects Thumb state, where the instruction is 2 bytes rather than 4.
  constexpr unsigned long kThumbState = 1ul << 5;
  const bool interrupted = static_cast<long>(uc.uc_mcontext.arm_r0) == -EINTR;
  if ((uc.uc_mcontext.arm_cpsr & kThumbState) != 0) {
    constexpr uint16_t kSvc = 0xdf00;  // svc #0, Thumb
    return code_at(range, pc, kSvc) || (interrupted && code_at(range, pc - 2, kSvc));
  }
  constexpr uint32_t kSvc = 0xef000000;  // svc #0, always
  return code_at(range, pc, kSvc) || (interrupted && code_at(range, pc - 4, kSvc));
}
#else
// A pc of 0 makes xlnk_safe_point skip the lookup, so these targets always report safe.
uintptr_t program_counter(const ucontext_t&) {
  return 0;
}
bool in_system_call(const ucontext_t&, const CodeRange&, uintptr_t) {
  return true;
}
#endif

}  // namespace

void xlnk_safe_point_init(void) {
  // If no range was found, the count stays 0 and a later call searches again.
  if (g_range_count.load() != 0) return;
  Search search{
      {reinterpret_cast<uintptr_t>(&gnu_get_libc_version),
       reinterpret_cast<uintptr_t>(&std::malloc), reinterpret_cast<uintptr_t>(&std::get_terminate)},
      getauxval(AT_BASE),
      0};
  dl_iterate_phdr(collect, &search);
  // Published only after collect has written every entry.
  g_range_count.store(search.count, std::memory_order_release);
}

bool xlnk_safe_point(const void* context) {
  if (context == nullptr) return true;
  const auto& uc = *static_cast<const ucontext_t*>(context);
  const uintptr_t pc = program_counter(uc);
  // A pc of 0 or one outside every range means the thread is not in those libraries.
  const CodeRange* range = pc == 0 ? nullptr : range_of(pc);
  return range == nullptr || in_system_call(uc, *range, pc);
}
