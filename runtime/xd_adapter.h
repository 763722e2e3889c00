// The accelerator adapter: the record of an accelerator behind an adapter, its
// registration with the data-mover driver and the mapping of its register window,
// the lookup of register names, the start sequence written to the command register,
// and a completion wait on the adapter's done bit.
#pragma once

#include <cstdint>

struct accel_info_t {
  int uio_id;           // "/dev/uio%d", and the device number for the driver
  uint32_t phys_base;   // physical base of the window; the key for unregistering
  uint32_t size;        // window size in bytes
  void* virt_base;      // the mapped window, set by accel_open
  int wait_flag;        // 1 while a completion wait is armed
  uint32_t wait_reg;    // register polled by accel_wait
  uint32_t wait_mask;   // its bits that signal completion
  const char* adapter;  // adapter kind: ACCEL_ADAPTER_AXIS or ACCEL_ADAPTER_GENERIC
};

constexpr const char* ACCEL_ADAPTER_AXIS = "axis_acc_adapter";
constexpr const char* ACCEL_ADAPTER_GENERIC = "generic_axi_lite";

int accel_register(accel_info_t* accel);
int accel_unregister(accel_info_t* accel);
// Maps the window; returns 0. A failed mapping leaves the failure value in virt_base.
int accel_open(accel_info_t* accel);
int accel_close(accel_info_t* accel);

// Resolves a register name (or its offset written out) of the adapter. For other
// kinds the name is read as a number. An unknown name prints an error and gives
// register 0, leaving ready_reg and ready_mask as they were.
void accel_get_reg_info(accel_info_t* accel, const char* name, uint32_t* reg, uint32_t* aux_reg,
                        uint32_t* aux_mask, uint32_t* ready_reg, uint32_t* ready_mask);

// The three command words that start the accelerator, in a malloc'd array.
void accel_get_start_seq(int a, int b, int c, int d, int flag, uint32_t** sequence,
                         unsigned* count);
void accel_release_start_seq(uint32_t** sequence);

void accel_set_wait_flag(accel_info_t* accel);
// Polls until the done bit is set, when a wait is armed; the last value read.
uint32_t accel_wait(accel_info_t* accel);
// 1 when bit 4 of the register at offset says there is room, else 0.
int accel_adapter_has_space(accel_info_t* accel, uint32_t offset);
