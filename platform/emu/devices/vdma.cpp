/*
 * Emulates two video DMA channels as register state plus times read from the board's clock; no
 * data moves here, and scan() reports which frame store a channel is on. A run starts in two
 * steps: setting the run bit, then writing the line count, which snapshots geometry and
 * frame-store addresses into the fields scan_locked() reads. Clearing the run bit records when the
 * frame in flight ends, and halted() compares that time with the clock. Three fault flags force an
 * error bit, a permanent halt or resets that never complete.
 */
#include "vdma.h"

#include <cstdio>
#include <mutex>

namespace emu {

namespace vd = regmap::vdma;

Vdma::Vdma(Clock& clock, const PhysicalMap& memory, const Faults& faults, uint32_t frame_stores)
    : Device("video DMA"),
      clock_(clock),
      memory_(memory),
      configured_stores_(frame_stores),
      error_bits_fault_(faults.vdma_error_bits),
      stays_halted_fault_(faults.vdma_stays_halted),
      reset_stuck_fault_(faults.vdma_reset_stuck) {
  reset();
}

void Vdma::reset() {
  // Each channel gets the same reset as a control-register reset, and the frame-store count
  // returns to the constructor's value.
  for (ChannelState* ch : {&read_, &write_}) {
    reset_channel(*ch);
    ch->resetting = false;  // power-on reset always completes
  }
  park_ = 0;
  frame_stores_ = configured_stores_;
}

void Vdma::reset_channel(ChannelState& ch) {
  // regs and name are saved before the state is replaced because they identify the channel;
  // frame_store_register() depends on regs.
  const auto* regs = ch.regs;
  const char* name = ch.name;
  ch = ChannelState{regs, name};
  ch.control = vd::kControlResetValue;
  // With the stuck-reset fault on, the channel stays resetting until set_reset_stuck(false):
  // write_control() ignores all but another reset, and read_control() shows the reset bit still
  // set.
  ch.resetting = reset_stuck_fault_;
  // Only this channel's park frame field is cleared; the other channel's stays.
  if (&ch == &read_)
    park_ &= ~vd::kParkReadFrameMask;
  else
    park_ &= ~vd::kParkWriteFrameMask;
}

bool Vdma::halted(const ChannelState& ch) const {
  // Resetting and the stays-halted fault win over everything, and a running channel is never
  // halted; a stopped one is halted if it never started (halt_ns 0) or once the clock reaches the
  // end of its last frame.
  if (ch.resetting || stays_halted_fault_) return true;
  if ((ch.control & vd::kControlRun) != 0) return false;
  return ch.halt_ns == 0 || clock_.now_ns() >= ch.halt_ns;
}

uint32_t Vdma::read_control(const ChannelState& ch) {
  if (!ch.resetting) return ch.control;
  // Every poll is counted, but the message prints once per device: reported_stuck_ is not cleared,
  // even by reset().
  stuck_reset_polls_.fetch_add(1);
  if (!reported_stuck_) {
    reported_stuck_ = true;
    std::fprintf(stderr, "emu: video DMA: the %s channel's reset never completes; waiting\n",
                 ch.name);
  }
  return ch.control | vd::kControlReset;
}

// A running channel is idle until its line count starts the transfers; a stopped one
// is neither halted nor idle while it finishes its frame.
uint32_t Vdma::read_status(const ChannelState& ch) const {
  // Halted and idle are not stored but computed on each read, and a halted channel never reports
  // idle.
  uint32_t status = ch.status;
  if (halted(ch))
    status |= vd::kStatusHalted;
  else if (!ch.started && (ch.control & vd::kControlRun) != 0)
    status |= vd::kStatusIdle;
  return status;
}

void Vdma::write_control(ChannelState& ch, uint32_t value) {
  if (value & vd::kControlReset) {
    reset_channel(ch);
    return;
  }
  if (ch.resetting) return;  // ignored until the reset completes
  const bool was_running = (ch.control & vd::kControlRun) != 0;
  // The observer is given the scan from before control changes, so it sees the frame in flight; a
  // reset returns earlier and never reaches it.
  if (was_running && (value & vd::kControlRun) == 0 && stop_observer_) {
    const Channel channel = &ch == &read_ ? Channel::Read : Channel::Write;
    stop_observer_(channel, scan_locked(channel));
  }
  ch.control = value & vd::kControlWritable;
  const bool running = (ch.control & vd::kControlRun) != 0;
  if (was_running && !running) {
    // The frame in flight ends at the next frame boundary after the start.
    const uint64_t now = clock_.now_ns();
    // Example: started at 0 ns and stopped at 40,000,000 ns, 40,000,000 / 16,666,667 = 2, so
    // halt_ns = 3 × 16,666,667 = 50,000,001. A channel stopped before its line count was written
    // gets 0 and is halted at once.
    ch.halt_ns =
        ch.started ? ch.start_ns + ((now - ch.start_ns) / kFramePeriodNs + 1) * kFramePeriodNs : 0;
  }
  if (was_running != running) ch.started = false;  // a new run waits for its line count
}

// Writing the line count of a running channel takes the programmed geometry and frame
// stores into effect and starts the transfers.
void Vdma::start_transfers(ChannelState& ch) {
  // Writing the line count while stopped, halted or resetting only stores it; a zero line count or
  // line size sets the internal-error bit and leaves started false, so the channel stays idle.
  if ((ch.control & vd::kControlRun) == 0 || halted(ch)) return;
  if (ch.vsize == 0 || ch.hsize == 0) {
    ch.status |= vd::kStatusInternalError;
    return;
  }
  ch.lines = ch.vsize;
  ch.line_bytes = ch.hsize;
  ch.stride = ch.delay_stride & vd::kStrideMask;
  // Every address is copied, so later writes to the address registers move nothing until the next
  // line-count write.
  for (uint32_t i = 0; i < vd::kMaxFrameStores; ++i) ch.frame_addresses[i] = ch.addresses[i];
  ch.started = true;
  ch.start_ns = clock_.now_ns();
  // span runs from the first line's start to the last line's end: 1080 lines of 7680 bytes at
  // stride 8192 give 8192 × 1079 + 7680 = 8,846,848. A store outside DDR sets the decode-error
  // bit, yet transfers still start.
  const uint64_t span = uint64_t{ch.stride} * (ch.lines - 1) + ch.line_bytes;
  for (uint32_t i = 0; i < frame_stores_ && i < vd::kMaxFrameStores; ++i)
    if (!memory_.in_ddr(ch.frame_addresses[i], span)) ch.status |= vd::kStatusDecodeError;
  // The error-bits fault marks only the read channel, on every start.
  if (&ch == &read_ && error_bits_fault_) ch.status |= vd::kStatusStartOfFrameEarly;
}

uint32_t* Vdma::frame_store_register(uint32_t offset) {
  for (ChannelState* ch : {&read_, &write_}) {
    const uint32_t first = ch->regs->start_address;
    // Only word-aligned offsets within a channel's kMaxFrameStores address registers match.
    if (offset >= first && offset < first + 4 * vd::kMaxFrameStores && offset % 4 == 0)
      return &ch->addresses[(offset - first) / 4];
  }
  return nullptr;
}

uint32_t Vdma::read(uint32_t offset) {
  switch (offset) {
    case vd::kRead.control:
      return read_control(read_);
    case vd::kRead.status:
      return read_status(read_);
    case vd::kWrite.control:
      return read_control(write_);
    case vd::kWrite.status:
      return read_status(write_);
    case vd::kRead.vsize:
      return read_.vsize;
    case vd::kRead.hsize:
      return read_.hsize;
    case vd::kRead.delay_stride:
      return read_.delay_stride;
    case vd::kWrite.vsize:
      return write_.vsize;
    case vd::kWrite.hsize:
      return write_.hsize;
    case vd::kWrite.delay_stride:
      return write_.delay_stride;
    case vd::kPark: {
      // The working-frame fields come from each channel's current scan; a halted or unstarted
      // channel reports frame 0.
      const Scan r = scan_locked(Channel::Read);
      const Scan w = scan_locked(Channel::Write);
      return park_ | ((r.frame << vd::kParkReadWorkingShift) & vd::kParkReadWorkingMask) |
             ((w.frame << vd::kParkWriteWorkingShift) & vd::kParkWriteWorkingMask);
    }
    case vd::kVersion:
      return vd::kVersionValue;
    case vd::kFrameStores:
      return frame_stores_;
    default:
      if (uint32_t* reg = frame_store_register(offset)) return *reg;
      unimplemented("read", offset);
      return 0;
  }
}

void Vdma::write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case vd::kRead.control:
      write_control(read_, value);
      break;
    case vd::kWrite.control:
      write_control(write_, value);
      break;
    case vd::kRead.status:
      // Only write-one-to-clear bits can be cleared, and a 0 bit leaves its status bit as it was.
      read_.status &= ~(value & vd::kStatusWriteOneToClear);
      break;
    case vd::kWrite.status:
      write_.status &= ~(value & vd::kStatusWriteOneToClear);
      break;
    case vd::kRead.vsize:
      // The line count is what starts transfers, so size, stride and addresses have to be written
      // before it.
      read_.vsize = value & vd::kVsizeMask;
      start_transfers(read_);
      break;
    case vd::kWrite.vsize:
      write_.vsize = value & vd::kVsizeMask;
      start_transfers(write_);
      break;
    case vd::kRead.hsize:
      read_.hsize = value & vd::kHsizeMask;
      break;
    case vd::kWrite.hsize:
      write_.hsize = value & vd::kHsizeMask;
      break;
    case vd::kRead.delay_stride:
      read_.delay_stride = value & (vd::kStrideMask | vd::kFrameDelayMask);
      break;
    case vd::kWrite.delay_stride:
      write_.delay_stride = value & (vd::kStrideMask | vd::kFrameDelayMask);
      break;
    case vd::kPark:
      park_ = value & vd::kParkWritable;
      break;
    case vd::kVersion:
      break;  // read-only
    case vd::kFrameStores:
      // Zero or a count above kMaxFrameStores is ignored. An accepted count changes
      // scan_locked()'s cycling at once, without a new line-count write.
      if ((value & vd::kFrameStoresMask) != 0 &&
          (value & vd::kFrameStoresMask) <= vd::kMaxFrameStores)
        frame_stores_ = value & vd::kFrameStoresMask;
      break;
    default:
      if (uint32_t* reg = frame_store_register(offset)) {
        *reg = value;
        break;
      }
      unimplemented("write", offset);
      break;
  }
}

Vdma::Scan Vdma::scan_locked(Channel channel) const {
  const ChannelState& ch = state(channel);
  Scan scan;
  // Without the circular bit a channel is parked on the frame that the park register selects.
  scan.parked = (ch.control & vd::kControlCircular) == 0;
  if (halted(ch) || !ch.started) return scan;
  if (scan.parked) {
    scan.frame = channel == Channel::Read
                     ? (park_ & vd::kParkReadFrameMask) >> vd::kParkReadFrameShift
                     : (park_ & vd::kParkWriteFrameMask) >> vd::kParkWriteFrameShift;
  } else {
    // Circular channels advance one store per frame period since the start: at 40 ms with 3
    // stores, 40,000,000 / 16,666,667 = 2, and 2 % 3 = 2.
    scan.frame =
        static_cast<uint32_t>((clock_.now_ns() - ch.start_ns) / kFramePeriodNs % frame_stores_);
  }
  // A parked index past the stores gets address 0 and leaves active false.
  scan.address = scan.frame < vd::kMaxFrameStores ? ch.frame_addresses[scan.frame] : 0;
  scan.lines = ch.lines;
  scan.line_bytes = ch.line_bytes;
  scan.stride = ch.stride;
  scan.active = scan.frame < frame_stores_ && ch.lines > 0 && ch.line_bytes > 0;
  return scan;
}

void Vdma::set_stop_observer(StopObserver observer) {
  std::lock_guard<std::mutex> lock(mutex());
  stop_observer_ = std::move(observer);
}

Vdma::Scan Vdma::scan(Channel channel) const {
  std::lock_guard<std::mutex> lock(mutex());
  return scan_locked(channel);
}

void Vdma::set_reset_stuck(bool stuck) {
  std::lock_guard<std::mutex> lock(mutex());
  reset_stuck_fault_ = stuck;
  // Clearing the fault completes resets already hanging; setting it affects only later resets,
  // because reset_channel() reads the flag.
  if (!stuck) read_.resetting = write_.resetting = false;
}

}  // namespace emu
