// Statuses of the device operations: 0 for success, 1 for a plain failure, and the
// few specific codes the video drivers and controllers report.
#pragma once

constexpr int XST_SUCCESS = 0;
constexpr int XST_FAILURE = 1;
constexpr int XST_DEVICE_NOT_FOUND = 2;  // no such channel or device
constexpr int XST_NOT_STARTED = 6;       // input detected, capture not started
constexpr int XST_DMA_ERROR = 9;         // a channel did not start, or stopped with errors
constexpr int XST_NO_INPUT = 13;         // capture asked to start before an input was seen
constexpr int XST_INVALID_PARAM = 15;
constexpr int XST_DEVICE_BUSY = 21;  // the channel is being reset
