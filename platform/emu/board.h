// The emulated board: physical memory and register windows with their device
// models, the board's files, its shell, its kernel modules and its video source and
// monitor. One board is installed at a time; the emulator backend of the seam routes
// the product's calls to it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clock.h"
#include "event_log.h"
#include "faults.h"
#include "file_namespace.h"
#include "io/input_config.h"
#include "physical_map.h"
#include "shell.h"

namespace emu {

// A part of the board with state of its own beyond a register window (a kernel
// module, a driver, the video source). Destroyed before memory and devices.
class Component {
 public:
  virtual ~Component() = default;
};

struct BoardConfig {
  std::shared_ptr<Clock> clock;  // null: the host's monotonic clock
  Faults faults;
  double sleep_scale = 1.0;  // the product's sleeps last this many times their length
  bool log_events = false;
  InputConfig input;  // what is connected to the HDMI input
  // Clock of the accelerator in MHz: a frame takes at least one clock per pixel of
  // board time. 0: a frame is done as soon as it is computed.
  double fabric_clock_mhz = 0;
};

class Board {
 public:
  // Builds the standard board and installs it as the current one. Only one board
  // may be installed at a time.
  explicit Board(BoardConfig config = {});
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // The installed board, or null.
  static Board* current();

  const BoardConfig& config() const { return config_; }
  const Faults& faults() const { return config_.faults; }
  Clock& clock() { return *clock_; }
  EventLog& log() { return log_; }
  PhysicalMap& memory() { return memory_; }
  FileNamespace& files() { return files_; }
  Shell& shell() { return shell_; }

  void add_component(std::unique_ptr<Component> component);
  template <class T>
  T* component() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }

  // The seam's calls as the board answers them; -1 with errno on failure.
  int open(const char* path, int flags);
  int close(int fd);
  ssize_t read(int fd, void* buffer, size_t count);
  ssize_t write(int fd, const void* buffer, size_t count);
  void* mmap(size_t length, int prot, int flags, int fd, off_t offset);
  int ioctl(int fd, unsigned long request, void* argument);
  int system(const char* command);
  unsigned sleep(unsigned seconds);
  // Null with ENOMEM once the request-allocation fault's memory has run out.
  void* malloc(size_t size);

  // Maps physical memory for the product (what /dev/mem and the drivers' mmap do),
  // honouring the refused-mapping faults.
  void* map_physical(uint64_t physical, size_t length, int prot);

 private:
  BoardConfig config_;
  std::shared_ptr<Clock> clock_;
  EventLog log_;
  PhysicalMap memory_;
  FileNamespace files_;
  Shell shell_;
  std::vector<std::unique_ptr<Component>> components_;
  std::atomic<long> allocations_left_;  // negative: no limit
};

// Adds the standard board's devices, files and modules.
void assemble_standard_board(Board& board);

}  // namespace emu
