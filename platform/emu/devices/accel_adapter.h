// The accelerator adapter and the accelerator behind it. The adapter's window has a
// control register, a read-only status register, the command register and the
// scalar registers; two streams connect the accelerator to the DMA engines.
//
// A start sequence arms the accelerator: an inputs word, an outputs word and a start
// word, in that order, each of its exact form (opcode, argument masks of the form
// 2^n - 1, the outputs word's low mask covering its high mask, nothing in the other
// bits). Any other word, or a word out of its place, drops the sequence: nothing is
// armed, so the streams offered wait and their engines stay busy, and the emulator
// says so once.
//
// An armed accelerator with a frame offered on its input stream and a buffer waiting
// on its output stream runs: it computes the corner overlay of the input frame into
// the output buffer at once, straight between the two DDR buffers. Without a fabric
// clock both transfers are done as soon as the frame is computed; with one, no
// earlier than one pixel per clock after the run started, as read from the board's
// clock. A stream offered to an accelerator that is not started waits, and the
// emulator says so once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "../clock.h"
#include "../device.h"
#include "../physical_map.h"
#include "corner_accelerator.h"
#include "regmap/accel_adapter.h"
#include "stream_port.h"

namespace emu {

class AccelAdapter final : public Device {
 public:
  // Bytes of the frame that each run takes in and gives out.
  static constexpr uint32_t kFrameBytes = CornerAccelerator::kFrameBytes;

  // fabric_clock_mhz 0: runs take no board time.
  AccelAdapter(Clock& clock, const PhysicalMap& memory, double fabric_clock_mhz = 0);
  ~AccelAdapter() override;

  uint32_t read(uint32_t offset) override;
  void write(uint32_t offset, uint32_t value) override;
  void reset() override;

  // The stream the memory-to-stream engine feeds, and the one the stream-to-memory
  // engine drains.
  StreamPort* input() { return &input_; }
  StreamPort* output() { return &output_; }

  // Runs started since the board was made.
  uint64_t runs() const;

 private:
  // One stream's transfer, as the engine handed it over.
  struct Transfer {
    bool offered = false;  // handed over and not yet finished
    bool in_run = false;   // taken by a run, which finishes it at done_ns
    bool refused = false;  // cannot be honoured; reported as an error
    uint32_t physical = 0;
    uint32_t length = 0;
    uint64_t done_ns = 0;
    bool said_waiting = false;
  };

  class Port final : public StreamPort {
   public:
    Port(AccelAdapter& adapter, bool input) : adapter_(adapter), input_(input) {}
    void start(uint32_t physical, uint32_t length) override;
    StreamProgress progress() override;
    void cancel() override;

   private:
    AccelAdapter& adapter_;
    bool input_;
  };

  Transfer& transfer(bool input) { return input ? in_ : out_; }
  void offer(bool input, uint32_t physical, uint32_t length);
  StreamProgress progress_of(bool input);
  void command(uint32_t word);
  // Why a word cannot be the next word of the start sequence, or null.
  const char* misplaced_command(uint32_t word) const;
  // Starts a run when the accelerator is armed and both streams are ready.
  void try_run();
  uint32_t read_status();
  // The register of a scalar argument, or null.
  uint32_t* scalar_register(uint32_t offset);
  void say_once(bool& said, const char* what);

  Clock& clock_;
  const PhysicalMap& memory_;
  const uint64_t run_ns_;
  Port input_{*this, true};
  Port output_{*this, false};
  CornerAccelerator accelerator_;

  uint32_t control_ = 0;
  uint32_t last_command_ = 0;
  int sequence_step_ = 0;  // words of the start sequence received: 0, 1 or 2
  uint32_t scalars_[3 * regmap::accel_adapter::kScalarsPerKind] = {};
  bool armed_ = false;
  uint64_t last_end_ns_ = 0;
  // Atomic so that runs() takes no lock: it may be asked at exit while a thread
  // stopped by a signal holds the model's mutex.
  std::atomic<uint64_t> runs_{0};
  Transfer in_;
  Transfer out_;
  bool said_not_started_ = false;
  bool said_length_ = false;
  bool said_command_ = false;
};

}  // namespace emu
