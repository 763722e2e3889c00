// What a DMA channel's stream is connected to. The channel hands a transfer over
// when its length register is written and asks how it stands when its status
// register is read; the other side answers from its own state and the board's
// clock, so nothing runs between register accesses.
//
// Lock order: a channel calls these with its own device mutex held; the other side
// takes its own mutex and never calls back into the channel.
#pragma once

#include <cstdint>

namespace emu {

struct StreamProgress {
  enum class State { Busy, Done, Error };
  State state = State::Busy;
  uint32_t bytes = 0;  // moved through the stream, once done
};

class StreamPort {
 public:
  virtual ~StreamPort() = default;
  // A transfer of `length` bytes of DDR at `physical`: read into the stream
  // (memory-to-stream) or written from it (stream-to-memory).
  virtual void start(uint32_t physical, uint32_t length) = 0;
  // Where the transfer stands now. Done and Error end it.
  virtual StreamProgress progress() = 0;
  // The channel was reset or stopped: the transfer is dropped.
  virtual void cancel() = 0;
};

}  // namespace emu
