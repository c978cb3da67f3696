#include "terminal/terminal_renderer.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/exit_guard.h"
#include "terminal/bracketed_paste.h"
#include "terminal/too_small_notice.h"

namespace {

std::atomic<bool> resized{false};

// What a signal handler needs to give the terminal back: the modes from before we started
// and the sequences that leave the alternate screen and show the cursor; and, to take it
// again after a stop, the screen's own modes and the sequence that enters the alternate
// screen.
struct termios saved_modes;
struct termios screen_modes;
struct Sequence {
  char bytes[256];
  size_t length = 0;
};
Sequence reset_sequence;
Sequence retake_sequence;

void OnResize(int) { resized = true; }

void WriteSequence(const Sequence& sequence) {
  if (sequence.length > 0) {
    ssize_t ignored = write(STDOUT_FILENO, sequence.bytes, sequence.length);
    (void)ignored;
  }
}

void RestoreTerminal() {
  SetBracketedPaste(false);
  WriteSequence(reset_sequence);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_modes);
}

// A stop: the screen's modes are kept for the continue, and the terminal is given back as
// on the way out.
void LeaveTerminal() {
  tcgetattr(STDIN_FILENO, &screen_modes);
  RestoreTerminal();
}

// A continue, after a stop or a SIGSTOP (then nothing was given back, but the shell may
// have set its own modes meanwhile): the screen's modes and the alternate screen again.
// The renderer redraws it all once it sees the continue.
void RetakeTerminal() {
  tcsetattr(STDIN_FILENO, TCSANOW, &screen_modes);
  WriteSequence(retake_sequence);
  SetBracketedPaste(true);
}

void AppendCapability(Sequence& sequence, const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  size_t length = std::strlen(value);
  if (sequence.length + length >= sizeof sequence.bytes) return;
  std::memcpy(sequence.bytes + sequence.length, value, length);
  sequence.length += length;
}

bool HasCapability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  return value != nullptr && value != reinterpret_cast<char*>(-1);
}

// The UTF-8 text of one row, for leaving the last screen in the terminal.
std::string RowAsUtf8(const Screen& screen, int row) { return Cp437ToUtf8(screen.RowText(row)); }

}  // namespace

std::string TerminalRenderer::Problem() {
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') {
    return "TERM is not set; set it to the terminal's type, such as xterm-256color";
  }
  int found = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &found) != OK) {
    return std::string("cannot draw on a terminal of type \"") + type +
           "\": this system has no description of it; set TERM to one it has, such as "
           "xterm-256color";
  }
  // A terminal that cannot move its cursor (dumb, a printing terminal, an editor's shell
  // buffer) would get the whole screen on one line.
  const bool addressable = HasCapability("cup");
  del_curterm(cur_term);
  if (!addressable) {
    return std::string("cannot draw on a terminal of type \"") + type +
           "\": it cannot move the cursor; set TERM to the terminal's type, such as "
           "xterm-256color";
  }
  return "";
}

TerminalRenderer::TerminalRenderer() {
  tcgetattr(STDIN_FILENO, &saved_modes);
  // Installed before ncurses starts, so ncurses leaves resizing to us.
  struct sigaction action {};
  action.sa_handler = OnResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);

  newterm(nullptr, stdout, stdin);
  raw();  // Ctrl-C, Ctrl-Z and Ctrl-S arrive as keys: break checking is off
  noecho();
  nonl();
  typeahead(-1);  // ncurses never looks at the input; TerminalKeyboard reads it
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  AppendCapability(reset_sequence, "sgr0");
  AppendCapability(reset_sequence, "cnorm");
  AppendCapability(reset_sequence, "rmcup");
  AppendCapability(retake_sequence, "smcup");
  tcgetattr(STDIN_FILENO, &screen_modes);
  AddRestoreAction(RestoreTerminal);
  SetBracketedPaste(true);
  AddStopAction(LeaveTerminal, RetakeTerminal);
}

TerminalRenderer::~TerminalRenderer() {
  if (!finished_) {
    SetBracketedPaste(false);
    RemoveStopAction(LeaveTerminal);
    endwin();  // gives back the modes and the normal screen
    RemoveRestoreAction(RestoreTerminal);
  }
}

bool TerminalRenderer::TooSmall() const { return COLS < Screen::kColumns || LINES < Screen::kRows; }

void TerminalRenderer::ShowTooSmallNotice() {
  erase();
  const std::vector<std::string> notice = TooSmallNotice(COLS, LINES);
  for (int line = 0; line < static_cast<int>(notice.size()) && line < LINES; ++line) {
    mvaddnstr(line, 0, notice[line].c_str(), COLS);
  }
  SetCursorVisibility(0);
  clearok(stdscr, TRUE);
  refresh();
  notice_shown_ = true;
}

void TerminalRenderer::DrawCell(const Screen& screen, int column, int row) {
  uint8_t code = screen.Cell(column, row);
  wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode[code]), L'\0'};
  cchar_t cell;
  setcchar(&cell, glyph, A_NORMAL, 0, nullptr);
  mvadd_wch(row - 1, column - 1, &cell);
  shown_[row - 1][column - 1] = code;
}

void TerminalRenderer::DrawAll(const Screen& screen) {
  erase();
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) DrawCell(screen, column, row);
  }
  clearok(stdscr, TRUE);
}

void TerminalRenderer::DrawChanged(const Screen& screen) {
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      if (shown_[row - 1][column - 1] != screen.Cell(column, row)) DrawCell(screen, column, row);
    }
  }
}

void TerminalRenderer::Present(const Screen& screen) {
  last_screen_ = &screen;
  // A stop cannot cut an update in half, and nothing is drawn while the shell has the
  // terminal.
  StopsHeldBack stops_held_back;
  RetakeIfBackInForeground();
  if (StoppedOrInBackground()) return;
  if (uint64_t continues = ContinueCount(); continues != seen_continues_) {
    // The terminal was the shell's: its size may have changed, its screen is not ours.
    seen_continues_ = continues;
    resized = true;
    cursor_visibility_ = -1;
  }
  if (resized.exchange(false)) {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resizeterm(size.ws_row, size.ws_col);
    }
    full_redraw_ = true;
    notice_shown_ = false;
  }
  if (screen.BellCount() != rung_bells_) {
    rung_bells_ = screen.BellCount();
    beep();
  }
  if (TooSmall()) {
    if (!notice_shown_) ShowTooSmallNotice();
    full_redraw_ = true;
    return;
  }
  notice_shown_ = false;
  if (!full_redraw_ && screen.Version() == drawn_version_) return;
  if (full_redraw_) {
    DrawAll(screen);
    full_redraw_ = false;
  } else {
    DrawChanged(screen);
  }
  drawn_version_ = screen.Version();
  SetCursorVisibility(screen.CursorVisible() ? 1 : 0);
  move(screen.Row() - 1, screen.Column() - 1);
  refresh();
}

void TerminalRenderer::SetCursorVisibility(int visibility) {
  if (visibility == cursor_visibility_) return;
  // ncurses sends nothing for the visibility it believes the terminal has; after a stop the
  // terminal shows the cursor whatever ncurses believes, so the other one goes first.
  if (cursor_visibility_ == -1) curs_set(1 - visibility);
  curs_set(visibility);
  cursor_visibility_ = visibility;
}

void TerminalRenderer::CheckResize() {
  if (last_screen_ != nullptr) Present(*last_screen_);
}

void TerminalRenderer::Finish(const Screen& screen) {
  if (finished_) return;
  finished_ = true;
  SetBracketedPaste(false);
  RemoveStopAction(LeaveTerminal);
  endwin();
  RemoveRestoreAction(RestoreTerminal);
  // The alternate screen is gone with endwin; the last screen is written out again so that
  // it stays visible, as it did on the PC.
  int last_row = Screen::kRows;
  while (last_row > 1 && screen.RowText(last_row).empty()) --last_row;
  std::string text;
  for (int row = 1; row <= last_row; ++row) {
    text += RowAsUtf8(screen, row);
    text += "\n";
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}
