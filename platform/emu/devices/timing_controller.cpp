/*
 * Models the generator half of a video timing controller as stored registers. Writes land in
 * gen_written_, masked per register, and update() copies them into gen_active_ whenever the
 * control register's register-update bit is set. Register reads return the written copy, while
 * output() builds the monitor's view from the active copy and the control bits under the device
 * mutex. Every write to a known offset ends in update() except a reset, so setting the update bit
 * takes pending timing at once.
 */
#include "timing_controller.h"

#include <algorithm>
#include <mutex>

namespace emu {

namespace vt = regmap::vtc;

namespace {

// Bits each generator register keeps.
uint32_t gen_mask(uint32_t offset) {
  // Polarity keeps only its polarity bits, encoding only its interlaced bit, and the horizontal
  // size only its low field; every other generator register keeps a low and a high field, which
  // output() reads as a pair.
  switch (offset) {
    case vt::kGenPolarity:
      return vt::kPolMask;
    case vt::kGenEncoding:
      return vt::kEncodingInterlaced;
    case vt::kGenHSize:
      return vt::kLowMask;
    default:
      return vt::kLowMask | vt::kHighMask;
  }
}

}  // namespace

TimingController::TimingController(std::string name) : Device(std::move(name)) {
  // Going through reset() makes the power-on state the same as a reset written through the control
  // register.
  reset();
}

void TimingController::reset() {
  control_ = 0;
  irq_enable_ = 0;
  error_ = 0;
  // Both the written and the active copies are cleared, so no timing programmed before the reset
  // reaches output().
  std::fill(std::begin(gen_written_), std::end(gen_written_), 0);
  std::fill(std::begin(gen_active_), std::end(gen_active_), 0);
}

// With register updates enabled, the generator takes the written timing.
void TimingController::update() {
  // All generator registers are copied, not just the last one written, so timing written while
  // updates were off takes effect on the control write that sets the bit; with the bit clear,
  // gen_active_ keeps its old values.
  if (control_ & vt::kControlRegisterUpdate)
    std::copy(std::begin(gen_written_), std::end(gen_written_), std::begin(gen_active_));
}

uint32_t TimingController::read(uint32_t offset) {
  switch (offset) {
    case vt::kControl:
      return control_;
    case vt::kStatus:
      return 0;
    case vt::kError:
      return error_;
    case vt::kIrqEnable:
      return irq_enable_;
    case vt::kVersion:
      return vt::kVersionValue;
    case vt::kGenActiveSize:
    case vt::kGenEncoding:
    case vt::kGenPolarity:
    case vt::kGenHSize:
    case vt::kGenVSize:
    case vt::kGenHSync:
    case vt::kGenF0VBlankH:
    case vt::kGenF0VSyncV:
    case vt::kGenF0VSyncH:
    case vt::kGenF1VBlankH:
    case vt::kGenF1VSyncV:
    case vt::kGenF1VSyncH:
      // Reads return the written copy rather than the one in effect, so software reads back
      // pending timing even while updates are disabled.
      return gen_written_[gen_index(offset)];
    default:
      unimplemented("read", offset);
      return 0;
  }
}

void TimingController::write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case vt::kControl:
      // Reset wins over every other bit in the same write and returns before update(); control_ is
      // left at 0, so register updates are off afterwards.
      if (value & vt::kControlReset) {
        reset();  // the reset bit clears itself
        return;
      }
      control_ = value & vt::kControlWritable;
      break;
    case vt::kStatus:
    case vt::kVersion:
      break;  // read-only
    case vt::kError:
      error_ &= ~value;  // write 1 to clear
      break;
    case vt::kIrqEnable:
      irq_enable_ = value;
      break;
    case vt::kGenActiveSize:
    case vt::kGenEncoding:
    case vt::kGenPolarity:
    case vt::kGenHSize:
    case vt::kGenVSize:
    case vt::kGenHSync:
    case vt::kGenF0VBlankH:
    case vt::kGenF0VSyncV:
    case vt::kGenF0VSyncH:
    case vt::kGenF1VBlankH:
    case vt::kGenF1VSyncV:
    case vt::kGenF1VSyncH:
      gen_written_[gen_index(offset)] = value & gen_mask(offset);
      break;
    default:
      // Unknown offsets return before update(), so they never copy timing into effect.
      unimplemented("write", offset);
      return;
  }
  update();
}

TimingController::Output TimingController::output() const {
  std::lock_guard<std::mutex> lock(mutex());
  // low and high split a register into its two fields: an active-size register holding 1920 low
  // and 1080 high gives width 1920 and height 1080.
  const auto low = [this](uint32_t offset) {
    return gen_active_[gen_index(offset)] & vt::kLowMask;
  };
  const auto high = [this](uint32_t offset) {
    return (gen_active_[gen_index(offset)] & vt::kHighMask) >> vt::kHighShift;
  };
  Output out;
  out.running = (control_ & vt::kControlGeneratorEnable) != 0;
  out.own_sources = control_ & vt::kSrcMask;
  out.width = low(vt::kGenActiveSize);
  out.height = high(vt::kGenActiveSize);
  out.h_total = low(vt::kGenHSize);
  out.h_sync_start = low(vt::kGenHSync);
  out.h_sync_end = high(vt::kGenHSync);
  out.v_total = low(vt::kGenVSize);
  // Vertical sync comes from field 0's registers only; the field 1 registers are stored but never
  // reach the output.
  out.v_sync_start = low(vt::kGenF0VSyncV);
  out.v_sync_end = high(vt::kGenF0VSyncV);
  out.polarity = gen_active_[gen_index(vt::kGenPolarity)];
  // Taken from the detector otherwise, which has seen no interlaced input.
  out.interlaced = (control_ & vt::kSrcInterlaced) != 0 &&
                   (gen_active_[gen_index(vt::kGenEncoding)] & vt::kEncodingInterlaced) != 0;
  return out;
}

}  // namespace emu
