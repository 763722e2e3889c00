/*
 * Builds the emulated physical address space. The constructor backs DDR with a sparse memory file
 * and keeps one shared view of it for the board. Windows attach device models at non-overlapping
 * bases. map() hands out either further shared views of the same file, which alias the board's
 * view, or inaccessible anonymous guard regions over one register window, and records each under
 * mappings_mutex_. read32 and write32 turn an address inside a guard record back into a window and
 * offset, call the device under the device's own mutex, and log the access.
 */
#include "physical_map.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "ddr_layout.h"

namespace emu {

namespace {

[[noreturn]] void die(const char* what) {
  std::perror(what);
  std::abort();
}

// kPageSize must be a power of two for the mask to work; with 4096, a length of 5000 gives (5000 +
// 4095) & ~4095 = 8192.
size_t page_round_up(size_t length) {
  return (length + layout::kPageSize - 1) & ~size_t{layout::kPageSize - 1};
}

}  // namespace

PhysicalMap::PhysicalMap(EventLog& log) : log_(log) {
  ddr_fd_ = UniqueFd(::memfd_create("emu-ddr", MFD_CLOEXEC));
  if (ddr_fd_.get() < 0) die("emu: memfd_create for DDR");
  // ftruncate only sets the size, so pages take memory when first touched, and MAP_NORESERVE
  // avoids reserving swap for the whole DDR size; any failure here aborts.
  if (::ftruncate(ddr_fd_.get(), layout::kDdrSize) != 0) die("emu: sizing DDR");
  void* view = ::mmap(nullptr, layout::kDdrSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_NORESERVE,
                      ddr_fd_.get(), 0);
  if (view == MAP_FAILED) die("emu: mapping DDR");
  ddr_view_ = static_cast<uint8_t*>(view);
}

PhysicalMap::~PhysicalMap() {
  // Unmaps what the product left mapped, then the board's view; the memory file itself closes
  // afterwards when ddr_fd_ is destroyed.
  for (const Mapping& m : mappings_) ::munmap(reinterpret_cast<void*>(m.start), m.length);
  ::munmap(ddr_view_, layout::kDdrSize);
}

bool PhysicalMap::in_ddr(uint64_t physical, uint64_t length) const {
  // Ordered so nothing wraps: length is checked against kDdrSize before kDdrSize - length is
  // taken, and physical - kDdrBase only after physical >= kDdrBase; e.g. a DDR of 0x100 bytes at
  // base 0 refuses 0xF0 with length 0x20, since 0xF0 > 0xE0.
  return physical >= layout::kDdrBase && length <= layout::kDdrSize &&
         physical - layout::kDdrBase <= layout::kDdrSize - length;
}

void PhysicalMap::add_window(uint32_t base, uint32_t size, std::unique_ptr<Device> device) {
  for (const Window& w : windows_) {
    // Half-open ranges overlap when each starts before the other ends; 64-bit sums keep a window
    // ending at the top of the 32-bit space from wrapping to 0.
    if (base < uint64_t{w.base} + w.size && w.base < uint64_t{base} + size) {
      std::fprintf(stderr, "emu: window of %s at 0x%08x overlaps %s\n", device->name().c_str(),
                   base, w.device->name().c_str());
      std::abort();
    }
  }
  windows_.push_back(Window{base, size, std::move(device)});
}

void PhysicalMap::replace_device(uint32_t base, std::unique_ptr<Device> device) {
  for (Window& w : windows_) {
    // Only an exact base matches, not an address inside a window.
    if (w.base == base) {
      w.device = std::move(device);
      return;
    }
  }
  std::fprintf(stderr, "emu: no window at 0x%08x to replace\n", base);
  std::abort();
}

Device* PhysicalMap::device_at(uint32_t base) const {
  for (const Window& w : windows_)
    if (w.base == base) return w.device.get();
  return nullptr;
}

const PhysicalMap::Window* PhysicalMap::window_containing(uint64_t physical) const {
  // Subtracting instead of comparing with base + size avoids overflow at the top of the address
  // space.
  for (const Window& w : windows_)
    if (physical >= w.base && physical - w.base < w.size) return &w;
  return nullptr;
}

void* PhysicalMap::map(uint64_t physical, size_t length, int prot) {
  // The start must be page aligned, but the length need not be; it is rounded up below.
  if (length == 0 || physical % layout::kPageSize != 0) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  const size_t span = page_round_up(length);
  void* address = MAP_FAILED;
  bool guard = false;
  // The rounded span, not the requested length, must lie in DDR or inside a single window, so a
  // span reaching into a neighbouring window is refused.
  if (in_ddr(physical, span)) {
    address = ::mmap(nullptr, span, prot, MAP_SHARED, ddr_fd_.get(), static_cast<off_t>(physical));
  } else if (const Window* w = window_containing(physical);
             w != nullptr && physical - w->base + span <= w->size) {
    // The guard ignores prot and is always PROT_NONE, so a direct load or store faults; registers
    // are reached only through read32 and write32.
    address = ::mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    guard = true;
  } else {
    std::fprintf(stderr,
                 "emu: mapping of 0x%llx..0x%llx refused: not DDR nor one register window\n",
                 static_cast<unsigned long long>(physical),
                 static_cast<unsigned long long>(physical + span - 1));
    errno = EINVAL;
    return MAP_FAILED;
  }
  if (address == MAP_FAILED) return MAP_FAILED;
  // Recorded only after mmap succeeds; exclusive lock because resolve reads the list under a
  // shared one.
  std::unique_lock<std::shared_mutex> lock(mappings_mutex_);
  mappings_.push_back(Mapping{reinterpret_cast<uintptr_t>(address), span, physical, guard});
  return address;
}

bool PhysicalMap::unmap(void* address, size_t length) {
  const auto start = reinterpret_cast<uintptr_t>(address);
  std::unique_lock<std::shared_mutex> lock(mappings_mutex_);
  auto it = std::find_if(mappings_.begin(), mappings_.end(),
                         [start](const Mapping& m) { return m.start == start; });
  if (it == mappings_.end()) return false;
  // A partial unmap keeps the record of what stays mapped.
  const size_t span = std::min(page_round_up(length), it->length);
  ::munmap(address, span);
  if (span == it->length) {
    mappings_.erase(it);
  } else {
    it->start += span;
    it->length -= span;
    it->physical += span;
  }
  return true;
}

size_t PhysicalMap::live_mappings() const {
  std::shared_lock<std::shared_mutex> lock(mappings_mutex_);
  return mappings_.size();
}

const PhysicalMap::Window* PhysicalMap::resolve(const volatile void* address,
                                                uint32_t& offset) const {
  const auto a = reinterpret_cast<uintptr_t>(address);
  std::shared_lock<std::shared_mutex> lock(mappings_mutex_);
  for (const Mapping& m : mappings_) {
    // DDR views are skipped, so their addresses yield null and the caller accesses them directly.
    if (!m.guard || a < m.start || a - m.start >= m.length) continue;
    const uint64_t physical = m.physical + (a - m.start);
    const Window* w = window_containing(physical);
    if (w == nullptr) return nullptr;
    offset = static_cast<uint32_t>(physical - w->base);
    return w;
  }
  return nullptr;
}

bool PhysicalMap::read32(const volatile void* address, uint32_t& value) {
  uint32_t offset = 0;
  const Window* w = resolve(address, offset);
  if (w == nullptr) return false;
  {
    // The device's mutex serialises this access with other threads driving the same model; the log
    // entry is added after it is released.
    std::lock_guard<std::mutex> lock(w->device->mutex());
    value = w->device->read(offset);
  }
  if (log_.enabled())
    log_.add(Event{EventKind::RegRead, w->base + offset, value, w->device->name(), {}});
  return true;
}

bool PhysicalMap::write32(volatile void* address, uint32_t value) {
  uint32_t offset = 0;
  const Window* w = resolve(address, offset);
  if (w == nullptr) return false;
  // Logged before the write takes effect, so that a transfer the write starts logs
  // its own events after it.
  if (log_.enabled())
    log_.add(Event{EventKind::RegWrite, w->base + offset, value, w->device->name(), {}});
  std::lock_guard<std::mutex> lock(w->device->mutex());
  w->device->write(offset, value);
  return true;
}

}  // namespace emu
