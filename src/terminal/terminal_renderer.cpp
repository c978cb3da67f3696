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

#include "platform/cp437.h"
#include "platform/exit_guard.h"
#include "terminal/bracketed_paste.h"

namespace {

std::atomic<bool> resized{false};

// What a signal handler needs to give the terminal back: the modes from before we started
// and the sequences that leave the alternate screen and show the cursor.
struct termios saved_modes;
char reset_sequence[256];
size_t reset_length = 0;

void OnResize(int) { resized = true; }

void RestoreTerminal() {
  SetBracketedPaste(false);
  if (reset_length > 0) {
    ssize_t ignored = write(STDOUT_FILENO, reset_sequence, reset_length);
    (void)ignored;
  }
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_modes);
}

void AppendCapability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  size_t length = std::strlen(value);
  if (reset_length + length >= sizeof reset_sequence) return;
  std::memcpy(reset_sequence + reset_length, value, length);
  reset_length += length;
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
  del_curterm(cur_term);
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
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendCapability("rmcup");
  AddRestoreAction(RestoreTerminal);
  SetBracketedPaste(true);
}

TerminalRenderer::~TerminalRenderer() {
  if (!finished_) {
    SetBracketedPaste(false);
    endwin();  // gives back the modes and the normal screen
    RemoveRestoreAction(RestoreTerminal);
  }
}

bool TerminalRenderer::TooSmall() const { return COLS < Screen::kColumns || LINES < Screen::kRows; }

void TerminalRenderer::ShowTooSmallNotice() {
  erase();
  // Short lines, so that a narrow window does not cut off the size it is told.
  char size_line[64];
  std::snprintf(size_line, sizeof size_line, "this one is %d x %d.", COLS, LINES);
  const char* notice[] = {"TUNEMILL needs a terminal of at least 80 x 25;", size_line,
                          "Please make the window larger."};
  for (int line = 0; line < 3 && line < LINES; ++line) mvaddnstr(line, 0, notice[line], COLS);
  curs_set(0);
  cursor_visibility_ = 0;
  refresh();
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
  if (screen.BellCount() != rung_bells_) {
    rung_bells_ = screen.BellCount();
    beep();
  }
  if (TooSmall()) {
    if (!full_redraw_) ShowTooSmallNotice();
    full_redraw_ = true;
    return;
  }
  if (!full_redraw_ && screen.Version() == drawn_version_) return;
  if (full_redraw_) {
    DrawAll(screen);
    full_redraw_ = false;
  } else {
    DrawChanged(screen);
  }
  drawn_version_ = screen.Version();
  int visibility = screen.CursorVisible() ? 1 : 0;
  if (visibility != cursor_visibility_) {
    curs_set(visibility);
    cursor_visibility_ = visibility;
  }
  move(screen.Row() - 1, screen.Column() - 1);
  refresh();
}

void TerminalRenderer::CheckResize() {
  if (!resized.exchange(false)) return;
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  full_redraw_ = true;
  if (TooSmall()) {
    ShowTooSmallNotice();
  } else if (last_screen_ != nullptr) {
    Present(*last_screen_);
  }
}

void TerminalRenderer::Finish(const Screen& screen) {
  if (finished_) return;
  finished_ = true;
  SetBracketedPaste(false);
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
