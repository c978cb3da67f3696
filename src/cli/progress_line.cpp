/*
 * Redraws a single status line on standard error and formats the bar and the time shown in it. Due
 * tells whether both the delay and the redraw interval have passed; Show does not ask it, so
 * callers check first. Clear erases only what Show has drawn.
 */
#include "cli/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::chrono::milliseconds kRedrawInterval(200);

}  // namespace

// With last_ one interval in the past, the first redraw can come as soon as the delay is over.
ProgressLine::ProgressLine(std::chrono::milliseconds delay)
    : enabled_(isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()),
      last_(start_ - kRedrawInterval),
      delay_(delay) {}

ProgressLine::~ProgressLine() { Clear(); }

bool ProgressLine::Due() const {
  auto now = std::chrono::steady_clock::now();
  return enabled_ && now - start_ >= delay_ && now - last_ >= kRedrawInterval;
}

void ProgressLine::Show(const std::string& text) {
  if (!enabled_) return;
  last_ = std::chrono::steady_clock::now();
  // Back to column 1, the text, the rest of the line cleared.
  std::fprintf(stderr, "\r%s\x1b[K", text.c_str());
  std::fflush(stderr);
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

std::string ProgressBar(double done, int width) {
  // The clamp keeps both string lengths from going negative: 1.2 at width 40 fills 40 cells.
  int filled = static_cast<int>(std::lround(std::clamp(done, 0.0, 1.0) * width));
  return "[" + std::string(filled, '#') + std::string(width - filled, ' ') + "]";
}

std::string MinutesSeconds(double seconds) {
  // Rounding to tenths before the split makes the carry right: 59.96 becomes 600 tenths, shown as
  // 1:00.0 and not 0:60.0.
  int tenths = static_cast<int>(std::lround(std::max(seconds, 0.0) * 10));
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}
