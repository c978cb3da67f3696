#pragma once

#include <chrono>
#include <string>

// One line on standard error that a long job redraws in place, a few times a second, and
// only when standard error is a terminal. The line is cleared when the job ends.
class ProgressLine {
 public:
  // Nothing shows before `delay` has passed, so that a short job leaves no trace.
  explicit ProgressLine(std::chrono::milliseconds delay = std::chrono::milliseconds(0));
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Time for the next redraw? About five a second.
  bool Due() const;
  void Show(const std::string& text);
  void Clear();

 private:
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
  std::chrono::milliseconds delay_;
};

// "[#####     ]": `done` of 1 as a bar of `width` cells.
std::string ProgressBar(double done, int width);
// m:ss.s
std::string MinutesSeconds(double seconds);
