// The runtime's clock: the processor's 64-bit global timer, mapped through /dev/mem.
// Every reading is twice the timer's count.
#pragma once

#include <cstdint>

extern volatile uint32_t* counterVirtAddr;
extern volatile uint32_t* counterUpperVirtAddr;
extern volatile uint32_t* counterControlVirtAddr;

void xlnkCounterMap(void);
unsigned xlnkGetGlobalCounter(void);
unsigned long long xlnkGetGlobalCounter64(void);
void xlnkSetGlobalCounter(unsigned low, unsigned high);
