#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/tmux_session.h"
#include "support/virtual_display.h"

// A real desktop terminal (kitty or xterm) on a virtual X server of its own, running one
// program. xdotool presses keys as a keyboard does and xclip holds what a paste takes. Each
// peer gets its own settings: kitty no kitty.conf, xterm no user resources; HOME, the XDG
// folders and the locale are the test's. What the program writes is read through script(1).
class XTerminal {
 public:
  enum class Kind { kKitty, kXterm };

  XTerminal(Kind kind, const std::string& program, const std::filesystem::path& folder);
  ~XTerminal();
  XTerminal(const XTerminal&) = delete;
  XTerminal& operator=(const XTerminal&) = delete;

  // Why the terminal cannot run on this machine at all, or "".
  const std::string& CannotRun() const { return cannot_run_; }

  // Waits until the program writes `text` after what the last wait found; false on timeout.
  bool WaitForOutput(std::string_view text, int timeout_ms = 20000);
  // xdotool's key names: "Return", "alt+f", "alt+F1". Keys go to the terminal's window.
  bool Keys(const std::vector<std::string>& keys);
  // Text typed key by key.
  bool Type(const std::string& text);
  // Pastes `text` as its user would: Ctrl+Shift+V from the clipboard in kitty, the middle
  // button from the primary selection in xterm.
  bool Paste(const std::string& text);
  // Waits until the terminal has closed (its program ended); false on timeout.
  bool WaitForClose(int timeout_ms = 20000);

 private:
  CommandResult Xdotool(std::vector<std::string> arguments);

  Kind kind_;
  std::filesystem::path folder_;
  std::string cannot_run_;
  VirtualDisplay display_;  // declared before what runs on it, so that it ends last
  std::string window_;
  size_t seen_ = 0;
  std::unique_ptr<Background> terminal_;
  std::vector<pid_t> started_;  // process groups of xclip, which serve the pastes
};
