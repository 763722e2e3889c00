#include "cvHwFastCorner_stub.h"

#include "portinfo.h"

namespace {

enum Port { kCommandPort = 0, kInputPort = 1, kOutputPort = 2 };

// The start sequence for no scalar arguments and the flag clear.
constexpr uint32_t kStartSequence[] = {0x00000000, 0x00010000, 0x00020000};

constexpr int kQueued = 0;

void wait_if_queued(cf_request_handle_t request) {
  if (request != nullptr) cf_wait(request);
}

}  // namespace

cf_request_handle_t _p0_request_0 = nullptr;
cf_request_handle_t _p0_request_1 = nullptr;
uint32_t _p0_cvHwFastCorner_0_num_video_out = 0;

void _p0_cvHwFastCorner_0(unsigned short* in, unsigned short* out) {
  switch_to_next_partition(0);
  cf_port_t* ports = _p0_swinst_cvHwFastCorner_0;

  // An engine programmed for an accelerator that was not started, or the output
  // engine with no input coming, never goes idle: the input is programmed only once
  // the start command was queued, the output only once the input was.
  _p0_request_0 = _p0_request_1 = nullptr;
  cf_request_handle_t command = nullptr;
  if (cf_send_i(&ports[kCommandPort], kStartSequence, sizeof kStartSequence, &command) != kQueued)
    return;
  wait_if_queued(command);

  if (cf_send_i(&ports[kInputPort], in, P0_CVHWFASTCORNER_FRAME_BYTES, &_p0_request_0) != kQueued)
    return;
  cf_receive_i(&ports[kOutputPort], out, P0_CVHWFASTCORNER_FRAME_BYTES,
               &_p0_cvHwFastCorner_0_num_video_out, &_p0_request_1);
  wait_if_queued(_p0_request_0);
  wait_if_queued(_p0_request_1);
}
