#include "cvHwFastCorner_stub.h"

#include "portinfo.h"

namespace {

enum Port { kCommandPort = 0, kInputPort = 1, kOutputPort = 2 };

// The start sequence for no scalar arguments and the flag clear.
constexpr uint32_t kStartSequence[] = {0x00000000, 0x00010000, 0x00020000};

// Statuses are not examined: a transfer that could not be queued hands back no
// request, and there is nothing to wait for.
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

  cf_request_handle_t command = nullptr;
  cf_send_i(&ports[kCommandPort], kStartSequence, sizeof kStartSequence, &command);
  wait_if_queued(command);

  cf_send_i(&ports[kInputPort], in, P0_CVHWFASTCORNER_FRAME_BYTES, &_p0_request_0);
  cf_receive_i(&ports[kOutputPort], out, P0_CVHWFASTCORNER_FRAME_BYTES,
               &_p0_cvHwFastCorner_0_num_video_out, &_p0_request_1);
  wait_if_queued(_p0_request_0);
  wait_if_queued(_p0_request_1);
}
