// The programmable pixel clock: choosing the generator's factors for a pixel
// frequency, encoding them into its six register words, and starting or stopping it.
#pragma once

#include <cstdint>

// Factors of the synthesised clock 100 MHz x M / (D x O), which runs at five times the
// pixel clock.
struct ClkParams {
  double freqMHz;         // achieved pixel frequency
  uint32_t feedbackMult;  // M
  uint32_t outputDiv;     // O
  uint32_t inputDiv;      // D
};

// The generator's register words, in the order they are written.
struct ClkRegs {
  uint32_t outputCounterWord;
  uint32_t feedbackCounterWord;
  uint32_t zeroWord;
  uint32_t inputDividerWord;
  uint32_t lockWordLow;
  uint32_t filterLockWordHigh;
};

// Lock (40-bit) and loop-filter (10-bit) settings of the clock manager, by M - 1.
extern const uint64_t lock_lookup[64];
extern const uint32_t filter_lookup_low[64];

// Searches M, D and O for the requested pixel frequency; fills best (cleared when no
// candidate works) and returns |achieved - requested| in MHz.
double ClkFindParams(double freqMHz, ClkParams* best);
// Encodes params into regs: 1, or 0 when a factor is out of range.
int ClkFindReg(ClkRegs* regs, const ClkParams* params);
void ClkWriteReg(const ClkRegs* regs, uintptr_t clockBase);
// Start or stop the generator and wait until its status says so.
void ClkStart(uintptr_t clockBase);
void ClkStop(uintptr_t clockBase);

// Counter word of an output or feedback count n.
uint32_t ClkCountCalc(uint32_t n);
// Input divider word of a division n.
uint32_t ClkDivider(uint32_t n);
