// A full (sequentially consistent) memory barrier between the steps of the
// notification protocol and the pending list.
#pragma once

inline void cf_full_barrier() {
  __sync_synchronize();
}
