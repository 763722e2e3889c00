/*
 * Models each channel as register values plus busy and idle flags, and learns of completion only
 * by asking the connected StreamPort: update polls progress on reads of status or the
 * stream-to-memory length, and before a control or length write. start_transfer checks the run
 * bit, the busy flag and the DDR range before starting the stream. A refusal, a buffer outside
 * DDR, a stop or a reset cancels a transfer under way on the stream. Warnings go to standard error
 * once per engine and reason, shared by both channels.
 */
#include "simple_dma.h"

#include <cstdio>

namespace emu {

namespace ad = regmap::axi_dma;

SimpleDma::SimpleDma(std::string name, const PhysicalMap& memory)
    : Device(std::move(name)), memory_(memory) {
  reset();
}

void SimpleDma::connect(Channel channel, StreamPort* stream) {
  (channel == Channel::Mm2s ? mm2s_ : s2mm_).stream = stream;
}

void SimpleDma::reset() {
  reset_channel(mm2s_);
  reset_channel(s2mm_);
}

void SimpleDma::reset_channel(ChannelState& ch) {
  // Cancelling before busy is cleared lets the stream drop a transfer the engine forgets; the
  // stream connection survives the reset.
  if (ch.busy && ch.stream != nullptr) ch.stream->cancel();
  ch.control = 0;
  ch.status = 0;
  ch.address = ch.address_high = ch.length = 0;
  ch.busy = ch.idle = false;
}

void SimpleDma::say_once(bool& said, const ChannelState& ch, const char* what) {
  if (said) return;
  said = true;
  std::fprintf(stderr, "emu: %s: %s channel: %s\n", name().c_str(), ch.name, what);
}

// A stopped channel drops the transfer under way.
void SimpleDma::write_control(ChannelState& ch, uint32_t value) {
  if (value & ad::kControlReset) {
    reset();  // the reset of either channel resets the engine
    return;
  }
  // Polling first lets a transfer that already finished complete, with its completion bit, before
  // a stop could cancel it.
  update(ch);
  ch.control = value & ad::kControlWritable;
  if ((ch.control & ad::kControlRun) == 0) {
    if (ch.busy && ch.stream != nullptr) ch.stream->cancel();
    // Clearing run drops idle too, so read_status reports halted.
    ch.busy = ch.idle = false;
  }
}

void SimpleDma::fail(ChannelState& ch, uint32_t error_bits, const char* why) {
  if (ch.busy && ch.stream != nullptr) ch.stream->cancel();
  // The run bit is cleared, so the channel reads halted with its error bits until a status write
  // clears them or the engine resets.
  ch.status |= error_bits | ad::kStatusErrorIrq;
  ch.control &= ~ad::kControlRun;
  ch.busy = ch.idle = false;
  say_once(said_error_, ch, why);
}

void SimpleDma::start_transfer(ChannelState& ch, uint32_t length) {
  update(ch);  // a transfer that has finished since the last read no longer counts
  // The length register keeps the masked value even when nothing starts.
  ch.length = length & ad::kLengthMask;
  if ((ch.control & ad::kControlRun) == 0) {
    say_once(said_halted_, ch, "length written while halted; nothing starts");
    return;
  }
  if (ch.busy) {
    say_once(said_busy_, ch, "length written during a transfer; ignored");
    return;
  }
  // A zero length starts nothing and says nothing.
  if (ch.length == 0) return;
  // Any nonzero high address word is refused, as is any range in_ddr rejects.
  if (ch.address_high != 0 || !memory_.in_ddr(ch.address, ch.length)) {
    fail(ch, ad::kStatusDecodeError, "stopped: the buffer is outside memory; it will not be idle");
    return;
  }
  // Busy is set before the connection check, so an unconnected channel stays busy until stopped or
  // reset.
  ch.busy = true;
  ch.idle = false;
  if (ch.stream == nullptr) {
    say_once(said_unconnected_, ch, "nothing is connected to its stream; the transfer waits");
    return;
  }
  ch.stream->start(ch.address, ch.length);
}

void SimpleDma::update(ChannelState& ch) {
  if (!ch.busy || ch.stream == nullptr) return;
  const StreamProgress progress = ch.stream->progress();
  switch (progress.state) {
    case StreamProgress::State::Busy:
      return;
    case StreamProgress::State::Done:
      ch.busy = false;
      ch.idle = true;
      ch.status |= ad::kStatusIocIrq;
      // Only the stream-to-memory channel replaces its length with the bytes the stream reports.
      if (&ch == &s2mm_) ch.length = progress.bytes;
      return;
    case StreamProgress::State::Error:
      ch.busy = false;  // the stream has already let the transfer go
      fail(ch, ad::kStatusInternalError,
           "stopped: the stream refused the transfer; it will not be idle");
      return;
  }
}

uint32_t SimpleDma::read_status(ChannelState& ch) {
  update(ch);
  uint32_t status = ch.status;
  // Halted wins over idle: a stopped channel never reads idle.
  if ((ch.control & ad::kControlRun) == 0)
    status |= ad::kStatusHalted;
  else if (ch.idle)
    status |= ad::kStatusIdle;
  return status;
}

uint32_t SimpleDma::read(uint32_t offset) {
  switch (offset) {
    case ad::kMm2s.control:
      return mm2s_.control;
    case ad::kMm2s.status:
      return read_status(mm2s_);
    case ad::kMm2s.address:
      return mm2s_.address;
    case ad::kMm2s.address_high:
      return mm2s_.address_high;
    case ad::kMm2s.length:
      return mm2s_.length;
    case ad::kS2mm.control:
      return s2mm_.control;
    case ad::kS2mm.status:
      return read_status(s2mm_);
    case ad::kS2mm.address:
      return s2mm_.address;
    case ad::kS2mm.address_high:
      return s2mm_.address_high;
    case ad::kS2mm.length:
      // Polling here lets the received byte count show without a status read first.
      update(s2mm_);
      return s2mm_.length;
    default:
      unimplemented("read", offset);
      return 0;
  }
}

void SimpleDma::write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case ad::kMm2s.control:
      write_control(mm2s_, value);
      break;
    case ad::kMm2s.status:
      // Only the bits in kStatusWriteOneToClear can be cleared; the others ignore the write.
      mm2s_.status &= ~(value & ad::kStatusWriteOneToClear);
      break;
    case ad::kMm2s.address:
      mm2s_.address = value;
      break;
    case ad::kMm2s.address_high:
      mm2s_.address_high = value;
      break;
    case ad::kMm2s.length:
      start_transfer(mm2s_, value);
      break;
    case ad::kS2mm.control:
      write_control(s2mm_, value);
      break;
    case ad::kS2mm.status:
      s2mm_.status &= ~(value & ad::kStatusWriteOneToClear);
      break;
    case ad::kS2mm.address:
      s2mm_.address = value;
      break;
    case ad::kS2mm.address_high:
      s2mm_.address_high = value;
      break;
    case ad::kS2mm.length:
      start_transfer(s2mm_, value);
      break;
    default:
      unimplemented("write", offset);
      break;
  }
}

}  // namespace emu
