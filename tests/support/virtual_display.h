#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/tmux_session.h"

// A program of this machine started in the background, killed when the test ends.
class Background {
 public:
  // `environment` is added to the test's own; `keep_fd` stays open in the child.
  Background(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const std::filesystem::path& folder, int keep_fd = -1);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  // False once the program has ended.
  bool Running();
  int Pid() const { return pid_; }

 private:
  int pid_ = -1;
};

bool OnPath(const std::string& program);

// An X server of its own (Xvfb on a free display), for a terminal emulator driven by xdotool.
class VirtualDisplay {
 public:
  // `programs` are what the test needs besides Xvfb; CannotRun names the first missing.
  VirtualDisplay(const std::filesystem::path& folder, const std::vector<std::string>& programs);

  // Why the display cannot be had on this machine, or "".
  const std::string& CannotRun() const { return cannot_run_; }
  // ":N", for DISPLAY.
  const std::string& Name() const { return name_; }
  // A command of the X utilities (xdotool, xset) on this display.
  CommandResult Run(std::vector<std::string> arguments);
  // xdotool's commands, chained in one run so that its own `sleep`s time them.
  CommandResult Xdotool(std::vector<std::string> arguments);
  // Gives the keyboard to the window of `window_class` once it shows, as there is no window
  // manager to do it; the window's id, or "" when none showed.
  std::string FocusWindow(const std::string& window_class);
  bool Focus(const std::string& window_class);

 private:
  std::string cannot_run_;
  std::string name_;
  std::unique_ptr<Background> server_;
};
