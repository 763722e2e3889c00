// The accelerator adapter: the control window in front of a streaming accelerator.
// Command words written to its command register arm the accelerator for a run, its
// status register says when a run is done, and each scalar argument has a register
// of its own with a companion register that says whether it can be written or read.
#pragma once

#include <cstdint>

namespace regmap::accel_adapter {

constexpr uint32_t kPhysical = 0x83C00000;
constexpr uint32_t kWindowSize = 0x10000;

constexpr uint32_t kControl = 0x00;
constexpr uint32_t kStatus = 0x04;
constexpr uint32_t kCommand = 0x28;

// Status register (read-only).
constexpr uint32_t kStatusBusy = 1u << 0;  // a run is armed or in progress
constexpr uint32_t kStatusDone = 1u << 1;  // the last run is complete
// The generic register adapter has no status register: done is bit 1 of control.
constexpr uint32_t kGenericControlDone = 1u << 1;

// Scalar arguments: eight of each kind, one register each, four bytes apart.
constexpr uint32_t kScalarsPerKind = 8;
constexpr uint32_t kInputScalar = 0x80;
constexpr uint32_t kInOutScalar = 0xA0;
constexpr uint32_t kOutputScalar = 0xC0;
// Companion registers of the input and in/out scalars, with their mask.
constexpr uint32_t kInputScalarAux = 0x180;
constexpr uint32_t kInOutScalarAux = 0x1A0;
constexpr uint32_t kScalarAuxMask = 0x20;
// Readiness registers of the output and in/out scalars: a value can be read once
// the empty bit is clear.
constexpr uint32_t kOutputScalarReady = 0x1C0;
constexpr uint32_t kInOutScalarReady = 0x1E0;
constexpr uint32_t kScalarEmpty = 1u << 4;
// Bit 4 of a scalar's companion register: room for another value.
constexpr uint32_t kScalarSpace = 1u << 4;
constexpr uint32_t kScalarRegistersEnd = kInOutScalarReady + 4 * kScalarsPerKind;

// Command words: an opcode in bits 18..16 over two 8-bit argument masks (bits 15..8
// and 7..0). The start sequence is an inputs word, an outputs word and a start.
constexpr uint32_t kCommandOpcodeMask = 0x7u << 16;
constexpr uint32_t kCommandHighShift = 8;
constexpr uint32_t kCommandFieldMask = 0xFF;
constexpr uint32_t kCommandInputs = 0x00000;
constexpr uint32_t kCommandOutputs = 0x10000;
constexpr uint32_t kCommandStart = 0x20000;
constexpr uint32_t kCommandStartFlagged = 0x40000;

}  // namespace regmap::accel_adapter
