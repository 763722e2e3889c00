#include "accel_adapter.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace emu {

namespace aa = regmap::accel_adapter;

namespace {

constexpr uint64_t kPixelsPerFrame = AccelAdapter::kFrameBytes / 2;

// Board time of one run at the fabric clock: one pixel per clock.
uint64_t run_ns(double fabric_clock_mhz) {
  if (fabric_clock_mhz <= 0) return 0;
  return static_cast<uint64_t>(static_cast<double>(kPixelsPerFrame) * 1000.0 / fabric_clock_mhz);
}

// An argument mask of the start sequence: 2^n - 1.
bool ones(uint32_t mask) {
  return (mask & (mask + 1)) == 0;
}

}  // namespace

AccelAdapter::AccelAdapter(Clock& clock, const PhysicalMap& memory, double fabric_clock_mhz)
    : Device("accelerator adapter"),
      clock_(clock),
      memory_(memory),
      run_ns_(run_ns(fabric_clock_mhz)) {}

AccelAdapter::~AccelAdapter() = default;

void AccelAdapter::reset() {
  control_ = last_command_ = 0;
  sequence_step_ = 0;
  std::fill(std::begin(scalars_), std::end(scalars_), 0u);
  armed_ = false;
  in_ = Transfer{};
  out_ = Transfer{};
}

void AccelAdapter::say_once(bool& said, const char* what) {
  if (said) return;
  said = true;
  std::fprintf(stderr, "emu: %s: %s\n", name().c_str(), what);
}

uint64_t AccelAdapter::runs() const {
  return runs_.load();
}

void AccelAdapter::Port::start(uint32_t physical, uint32_t length) {
  std::lock_guard<std::mutex> lock(adapter_.mutex());
  adapter_.offer(input_, physical, length);
}

StreamProgress AccelAdapter::Port::progress() {
  std::lock_guard<std::mutex> lock(adapter_.mutex());
  return adapter_.progress_of(input_);
}

void AccelAdapter::Port::cancel() {
  std::lock_guard<std::mutex> lock(adapter_.mutex());
  adapter_.transfer(input_) = Transfer{};
}

// Each run takes exactly one frame in and gives exactly one frame out: an input of
// another length, or an output buffer too small for the frame, cannot be honoured.
// An output buffer larger than the frame receives the frame.
void AccelAdapter::offer(bool input, uint32_t physical, uint32_t length) {
  Transfer& t = transfer(input);
  const bool said_before = t.said_waiting;
  t = Transfer{};
  t.said_waiting = said_before;
  if (input ? length != kFrameBytes : length < kFrameBytes) {
    t.refused = true;
    char what[160];
    std::snprintf(what, sizeof what, "a %u-byte %s transfer for a %u-byte frame is refused", length,
                  input ? "input" : "output", kFrameBytes);
    say_once(said_length_, what);
    return;
  }
  t.offered = true;
  t.physical = physical;
  t.length = length;
  if (!armed_)
    say_once(said_not_started_,
             "a stream was programmed before the accelerator was started; its DMA engine stays "
             "busy until a start command");
  try_run();
}

StreamProgress AccelAdapter::progress_of(bool input) {
  Transfer& t = transfer(input);
  StreamProgress p;
  if (t.refused) {
    t = Transfer{};
    p.state = StreamProgress::State::Error;
  } else if (t.in_run && clock_.now_ns() >= t.done_ns) {
    t = Transfer{};
    p.state = StreamProgress::State::Done;
    p.bytes = kFrameBytes;
  }
  return p;
}

void AccelAdapter::try_run() {
  if (!armed_ || !in_.offered || in_.in_run || !out_.offered || out_.in_run) return;
  armed_ = false;
  ++runs_;
  accelerator_.run(memory_.ddr(in_.physical), memory_.ddr(out_.physical));
  // A run starts once the one before has finished.
  const uint64_t start = std::max(clock_.now_ns(), last_end_ns_);
  last_end_ns_ = start + run_ns_;
  for (Transfer* t : {&in_, &out_}) {
    t->in_run = true;
    t->done_ns = last_end_ns_;
  }
}

const char* AccelAdapter::misplaced_command(uint32_t word) const {
  const uint32_t opcode = word & aa::kCommandOpcodeMask;
  const uint32_t high = (word >> aa::kCommandHighShift) & aa::kCommandFieldMask;
  const uint32_t low = word & aa::kCommandFieldMask;
  const uint32_t masks = (aa::kCommandFieldMask << aa::kCommandHighShift) | aa::kCommandFieldMask;
  if ((word & ~(aa::kCommandOpcodeMask | masks)) != 0) return "has bits outside its fields";
  switch (sequence_step_) {
    case 0:
      if (opcode != aa::kCommandInputs) return "is not the inputs word that begins a start";
      if (!ones(high) || !ones(low)) return "has an input mask that is not 2^n - 1";
      return nullptr;
    case 1:
      if (opcode != aa::kCommandOutputs) return "is not the outputs word that follows the inputs";
      if (!ones(high) || !ones(low)) return "has an output mask that is not 2^n - 1";
      if ((high & ~low) != 0) return "has a low output mask that does not cover the high one";
      return nullptr;
    default:
      if (opcode != aa::kCommandStart && opcode != aa::kCommandStartFlagged)
        return "is not the start word that ends a start";
      if ((word & masks) != 0) return "is a start word with arguments";
      return nullptr;
  }
}

// The adapter takes the start sequence word by word; a word that does not fit drops
// what was received so far, and the next start has to begin again from its first word.
void AccelAdapter::command(uint32_t word) {
  last_command_ = word;
  if (const char* problem = misplaced_command(word)) {
    sequence_step_ = 0;
    char what[160];
    std::snprintf(what, sizeof what,
                  "command word 0x%08x %s; the start sequence is dropped and nothing runs", word,
                  problem);
    say_once(said_command_, what);
    return;
  }
  if (++sequence_step_ < 3) return;
  sequence_step_ = 0;
  armed_ = true;
  try_run();
}

// Busy while a start waits for its streams or a run is under way; done once the
// last run has finished and no other is armed.
uint32_t AccelAdapter::read_status() {
  const bool running = runs_ > 0 && clock_.now_ns() < last_end_ns_;
  uint32_t status = 0;
  if (armed_ || running) status |= aa::kStatusBusy;
  if (runs_ > 0 && !armed_ && !running) status |= aa::kStatusDone;
  return status;
}

// The scalar registers hold what is written; this accelerator takes no scalar
// arguments, so there is always room for a value and always one to read.
uint32_t* AccelAdapter::scalar_register(uint32_t offset) {
  if (offset < aa::kInputScalar || offset >= aa::kOutputScalar + 4 * aa::kScalarsPerKind ||
      offset % 4 != 0)
    return nullptr;
  return &scalars_[(offset - aa::kInputScalar) / 4];
}

uint32_t AccelAdapter::read(uint32_t offset) {
  switch (offset) {
    case aa::kControl:
      return control_;
    case aa::kStatus:
      return read_status();
    case aa::kCommand:
      return last_command_;
    default:
      if (uint32_t* reg = scalar_register(offset)) return *reg;
      if (offset >= aa::kInputScalarAux && offset < aa::kOutputScalarReady && offset % 4 == 0)
        return aa::kScalarSpace;
      if (offset >= aa::kOutputScalarReady && offset < aa::kScalarRegistersEnd && offset % 4 == 0)
        return 0;  // never empty
      unimplemented("read", offset);
      return 0;
  }
}

void AccelAdapter::write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case aa::kControl:
      control_ = value;
      break;
    case aa::kStatus:
      break;  // read-only
    case aa::kCommand:
      command(value);
      break;
    default:
      if (uint32_t* reg = scalar_register(offset)) {
        *reg = value;
        break;
      }
      if (offset >= aa::kInputScalarAux && offset < aa::kScalarRegistersEnd && offset % 4 == 0)
        break;  // read-only
      unimplemented("write", offset);
      break;
  }
}

}  // namespace emu
