/*
 * Decides whether the board's video output forms the monitor's one mode and, if so, reads the
 * scanned-out frame from memory. signal() runs the checks in order over the clock, timing
 * generator and video DMA read channel models, stopping at the first failure and recording it as
 * text; snapshot(), write_png() and status() each build on it. Frame reads take the HDMI source's
 * mutex so they do not meet a frame half written.
 */
#include "monitor.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "../devices/clock_generator.h"
#include "../devices/timing_controller.h"
#include "../devices/vdma.h"
#include "frame_pixels.h"
#include "hdmi_source.h"
#include "media_files.h"
#include "regmap/clk_gen.h"
#include "regmap/vdma.h"
#include "regmap/vtc.h"

namespace emu {

namespace vt = regmap::vtc;

namespace {

// The one mode the monitor shows: 1280 x 720 at 60 Hz with active-high syncs.
// Positions count from the first active pixel of a line and the first active line.
constexpr uint32_t kHSyncStart = 1390;
constexpr uint32_t kHSyncEnd = 1430;
// At 74.25 MHz: 74,250,000 / (1650 * 750) = 60.0 Hz.
constexpr uint32_t kHTotal = 1650;
constexpr uint32_t kVSyncStart = 725;
constexpr uint32_t kVSyncEnd = 730;
constexpr uint32_t kVTotal = 750;
constexpr double kRefreshHz = 60.0;
// With 1650 * 750 pixels a frame, this accepts pixel clocks of about 73.63 to 74.87 MHz.
constexpr double kRefreshToleranceHz = 0.5;

struct Named {
  uint32_t bit;
  const char* name;
};

// Timing values the generator must take from its own registers: the output side's
// detector has no input to measure.
constexpr Named kOwnSources[] = {
    {vt::kSrcHTotal, "horizontal total"},
    {vt::kSrcHFrontPorch, "horizontal front porch"},
    {vt::kSrcHSync, "horizontal sync"},
    {vt::kSrcHBackPorch, "horizontal back porch"},
    {vt::kSrcActiveSize, "active size"},
    {vt::kSrcVTotal, "vertical total"},
    {vt::kSrcVFrontPorch, "vertical front porch"},
    {vt::kSrcVSync, "vertical sync"},
    {vt::kSrcVBackPorch, "vertical back porch"},
    {vt::kSrcVChroma, "vertical chroma"},
    {vt::kSrcActiveChromaPolarity, "active chroma polarity"},
    {vt::kSrcActiveVideoPolarity, "active video polarity"},
    {vt::kSrcHSyncPolarity, "horizontal sync polarity"},
    {vt::kSrcVSyncPolarity, "vertical sync polarity"},
    {vt::kSrcHBlankPolarity, "horizontal blank polarity"},
    {vt::kSrcVBlankPolarity, "vertical blank polarity"},
};

// Signals that reach the monitor, all active-high in its mode.
constexpr Named kActiveHigh[] = {
    {vt::kPolHSync, "horizontal sync"},    {vt::kPolVSync, "vertical sync"},
    {vt::kPolHBlank, "horizontal blank"},  {vt::kPolVBlank, "vertical blank"},
    {vt::kPolActiveVideo, "active video"},
};

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// Text longer than 159 characters is cut short by vsnprintf.
std::string format(const char* pattern, ...) {
  char text[160];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

// Why the generator's output is not the monitor's mode; empty when it is.
std::string timing_problem(const TimingController::Output& out, double pixel_mhz) {
  // The checks run in a fixed order and only the first problem found is reported.
  if (!out.running) return "the timing generator is stopped";
  // Every listed bit must be set; the first clear one is named.
  for (const Named& s : kOwnSources)
    if ((out.own_sources & s.bit) == 0)
      return format("the timing generator takes its %s from the detector", s.name);
  if (out.width != kVideoWidth || out.height != kVideoHeight)
    return "the timing generator's active video is not 1280x720";
  if (out.h_sync_start != kHSyncStart || out.h_sync_end != kHSyncEnd || out.h_total != kHTotal)
    return format("the line has its sync at pixels %u to %u of %u, not %u to %u of %u",
                  out.h_sync_start, out.h_sync_end, out.h_total, kHSyncStart, kHSyncEnd, kHTotal);
  if (out.v_sync_start != kVSyncStart || out.v_sync_end != kVSyncEnd || out.v_total != kVTotal)
    return format("the frame has its sync at lines %u to %u of %u, not %u to %u of %u",
                  out.v_sync_start, out.v_sync_end, out.v_total, kVSyncStart, kVSyncEnd, kVTotal);
  for (const Named& p : kActiveHigh)
    if ((out.polarity & p.bit) == 0) return format("the %s is active-low, not active-high", p.name);
  if (out.interlaced) return "the video is interlaced, not progressive";
  // The same rate that signal() stores, from the fixed totals checked just above.
  const double refresh_hz = pixel_mhz * 1e6 / (double{kHTotal} * kVTotal);
  if (refresh_hz < kRefreshHz - kRefreshToleranceHz ||
      refresh_hz > kRefreshHz + kRefreshToleranceHz)
    return format("the refresh rate is %.2f Hz, not 60 Hz", refresh_hz);
  return {};
}

}  // namespace

// The outcome of the checks; refresh_hz and scan are meaningful only when missing is empty.
struct Monitor::Signal {
  std::string missing;  // why there is no picture; empty when there is one
  double refresh_hz = 0.0;
  Vdma::Scan scan;
};

// signal() treats a null one of these as no video output.
Monitor::Monitor(Board& board)
    : board_(board),
      clock_(board.memory().device_at<ClockGenerator>(regmap::clk_gen::kPhysical)),
      timing_(board.memory().device_at<TimingController>(regmap::vtc::kOutputPhysical)),
      vdma_(board.memory().device_at<Vdma>(regmap::vdma::kPhysical)) {}

// Checks run from the clock outward, so a missing clock is reported before any timing or DMA
// fault.
Monitor::Signal Monitor::signal() const {
  Signal s;
  if (clock_ == nullptr || timing_ == nullptr || vdma_ == nullptr) {
    s.missing = "the board has no video output";
    return s;
  }
  const double pixel_mhz = clock_->pixel_mhz();
  // Zero or negative rates mean no clock.
  if (pixel_mhz <= 0.0) {
    s.missing = "no pixel clock";
    return s;
  }
  const TimingController::Output out = timing_->output();
  s.missing = timing_problem(out, pixel_mhz);
  if (!s.missing.empty()) return s;
  s.refresh_hz = pixel_mhz * 1e6 / (static_cast<double>(out.h_total) * out.v_total);
  s.scan = vdma_->scan(Vdma::Channel::Read);
  if (!s.scan.active) {
    s.missing = "the video DMA read channel is not scanning out";
    return s;
  }
  // The frame must be exactly the active size in 16-bit pixels, 720 lines of 2560 bytes; a wider
  // stride is allowed.
  if (s.scan.lines != out.height || s.scan.line_bytes != out.width * sizeof(uint16_t) ||
      s.scan.stride < s.scan.line_bytes) {
    s.missing = "the video DMA frame does not match the active video";
    return s;
  }
  // Bytes from the frame's start to its last line's end; the whole span must be inside DDR.
  const uint64_t span = uint64_t{s.scan.stride} * (s.scan.lines - 1) + s.scan.line_bytes;
  if (!board_.memory().in_ddr(s.scan.address, span)) {
    s.missing = "the video DMA frame lies outside memory";
    return s;
  }
  return s;
}

cv::Mat Monitor::snapshot() const {
  const Signal s = signal();
  // No signal, no picture: an empty matrix.
  if (!s.missing.empty()) return {};
  // The HDMI source may be writing the same frame store.
  HdmiSource* source = board_.component<HdmiSource>();
  // An empty lock when the board has no HDMI source, so nothing is held.
  std::unique_lock<std::mutex> lock;
  if (source != nullptr) lock = std::unique_lock<std::mutex>(source->frame_mutex());
  // The fixed 1280 x 720 size matches the scan because signal() checked the two against each
  // other.
  return unpack_frame(board_.memory().ddr(s.scan.address), kVideoHeight, kVideoWidth,
                      s.scan.stride);
}

bool Monitor::write_png(const std::string& path) const {
  // Without the media functions nothing is taken or written.
  if (!media_files().installed()) return false;
  const cv::Mat picture = snapshot();
  return !picture.empty() && media_files().write_png(path, picture);
}

std::string Monitor::status() const {
  const Signal s = signal();
  if (!s.missing.empty()) return "no signal: " + s.missing;
  // The refresh is within 59.5 to 60.5 Hz here, so the text stays well under 80 bytes.
  char text[80];
  std::snprintf(text, sizeof text, "1280x720 at %.2f Hz, frame store %u", s.refresh_hz,
                s.scan.frame);
  return text;
}

}  // namespace emu
