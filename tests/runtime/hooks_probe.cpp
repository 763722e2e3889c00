// A static initialiser in a library member of the hooks program: it records whether
// the runtime was already open when it ran. The start hook must come after it.
#include "devreg.h"

extern const bool probe_saw_runtime_open;
const bool probe_saw_runtime_open = _p0_dm_0.virt_base != nullptr;
