#pragma once

// terminal/: the host's terminal, drawing the emulated screen and decoding its key bytes.
// It may include platform/ and the standard, ncurses and POSIX headers; nothing of the program.

#include <array>
#include <cstdint>
#include <string>

#include "platform/devices.h"
#include "platform/screen.h"

// Draws the emulated screen on the user's terminal with ncursesw. Only drawing: the keys are
// read by TerminalKeyboard. Sends only the cells that changed, redraws everything after a
// resize, and shows a notice while the terminal is smaller than 80 x 25. A stop gives the
// terminal back to the shell; a continue takes it again and redraws everything.
class TerminalRenderer : public Renderer {
 public:
  // Why the terminal on standard output cannot be drawn on (this system has no description
  // of its type), in words for the user; "" when it can. Asked before the renderer is made,
  // which would otherwise run blind.
  static std::string Problem();

  TerminalRenderer();
  ~TerminalRenderer() override;
  TerminalRenderer(const TerminalRenderer&) = delete;
  TerminalRenderer& operator=(const TerminalRenderer&) = delete;

  void Present(const Screen& screen) override;
  // Called while the program waits for keys: picks up a change of the terminal's size or a
  // continue after a stop (both are picked up by Present too).
  void CheckResize();
  // Ends the terminal session and leaves the last screen visible in the terminal.
  void Finish(const Screen& screen);

 private:
  void DrawAll(const Screen& screen);
  void DrawChanged(const Screen& screen);
  void DrawCell(const Screen& screen, int column, int row);
  bool TooSmall() const;
  void ShowTooSmallNotice();
  void SetCursorVisibility(int visibility);

  const Screen* last_screen_ = nullptr;
  uint64_t drawn_version_ = UINT64_MAX;
  uint64_t rung_bells_ = 0;
  bool full_redraw_ = true;
  bool notice_shown_ = false;
  uint64_t seen_continues_ = 0;
  bool finished_ = false;
  int cursor_visibility_ = -1;
  std::array<std::array<uint8_t, Screen::kColumns>, Screen::kRows> shown_{};
};
