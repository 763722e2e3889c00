// The call that runs the corner overlay on the accelerator: the same shape as the
// hardware function cvHwFastCorner, computed by partition 0's accelerator.
#pragma once

#include <cstdint>

#include "cf_request.h"

// Bytes of one frame of either stream: 1280 x 720 pixels of two bytes.
constexpr unsigned P0_CVHWFASTCORNER_FRAME_BYTES = 1280 * 720 * 2;

extern cf_request_handle_t _p0_request_0;  // the input transfer
extern cf_request_handle_t _p0_request_1;  // the output transfer
// The byte count the output engine reported for the last frame.
extern uint32_t _p0_cvHwFastCorner_0_num_video_out;

// Streams the frame at `in` through the accelerator into `out`. Both must lie in
// buffers known to the runtime (sds_alloc or sds_mmap). Not re-entrant.
void _p0_cvHwFastCorner_0(unsigned short* in, unsigned short* out);
