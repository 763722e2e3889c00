// The emulated board's physical address space: DDR (a sparse memory file, so that
// every mapping of the same physical range aliases) and register windows, each
// served by a device model. Mappings handed to the product are either views of DDR
// or guard mappings (no access rights) whose registers are reached only through the
// seam's 32-bit read and write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "device.h"
#include "event_log.h"
#include "resources.h"

namespace emu {

class PhysicalMap {
 public:
  explicit PhysicalMap(EventLog& log);
  ~PhysicalMap();
  PhysicalMap(const PhysicalMap&) = delete;
  PhysicalMap& operator=(const PhysicalMap&) = delete;

  // DDR as the board's own components see it.
  uint8_t* ddr(uint32_t physical) const { return ddr_view_ + physical; }
  bool in_ddr(uint64_t physical, uint64_t length) const;

  // Places a device model behind the register window [base, base + size); windows
  // never overlap.
  void add_window(uint32_t base, uint32_t size, std::unique_ptr<Device> device);
  // Puts another model behind an existing window (a test's probe, a fuller model).
  void replace_device(uint32_t base, std::unique_ptr<Device> device);
  // The model whose window starts exactly at base, or null.
  Device* device_at(uint32_t base) const;
  template <class T>
  T* device_at(uint32_t base) const {
    return dynamic_cast<T*>(device_at(base));
  }

  // Maps [physical, physical + length) for the product: a view of DDR or a guard
  // mapping of register windows. Anything else fails with errno set, as Linux would.
  void* map(uint64_t physical, size_t length, int prot);
  // Releases a mapping made by map(); false when the range is not one of them.
  bool unmap(void* address, size_t length);
  // Number of live mappings made by map(), for tests that check nothing is left.
  size_t live_mappings() const;

  // Register access through a guard mapping. False when the address lies in none.
  bool read32(const volatile void* address, uint32_t& value);
  bool write32(volatile void* address, uint32_t value);

 private:
  struct Window {
    uint32_t base;
    uint32_t size;
    std::unique_ptr<Device> device;
  };
  struct Mapping {
    uintptr_t start;
    size_t length;
    uint64_t physical;
    bool guard;
  };

  const Window* window_containing(uint64_t physical) const;
  // The register window and its offset behind a guard-mapped address, or null.
  const Window* resolve(const volatile void* address, uint32_t& offset) const;

  EventLog& log_;
  UniqueFd ddr_fd_;
  uint8_t* ddr_view_ = nullptr;
  std::vector<Window> windows_;
  mutable std::shared_mutex mappings_mutex_;
  std::vector<Mapping> mappings_;
};

}  // namespace emu
