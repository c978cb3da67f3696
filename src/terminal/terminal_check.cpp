/*
 * Examines the terminal partly through the environment and the window size, partly by sending it
 * queries and parsing the replies. CheckTerminal runs the checks in order, the screen first, and
 * the later ones work while its QuietTerminal is in scope. They get a reply from AskTerminal and
 * pass it to ReportedColumn or ReportedModeState, where an empty optional means no usable answer.
 * A check counts that as passed and says so in its detail.
 */
#include "terminal/terminal_check.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "terminal/terminal_query.h"
#include "terminal/terminal_renderer.h"

namespace {

// A terminal answers at once; over SSH a round trip may take a while.
constexpr int kAnswerTimeoutMs = 500;
constexpr int kBracketedPasteMode = 2004;
constexpr int kMetaSendsEscapeMode = 1036;

// Reads digits from `at` and leaves `at` on the first character not taken. The limit keeps the
// value within six significant digits (99999 may still grow to 999999), so it cannot overflow;
// further digits stay unread, and the callers then miss the character they expect next.
std::optional<int> NumberAt(std::string_view text, size_t& at) {
  if (at >= text.size() || text[at] < '0' || text[at] > '9') return std::nullopt;
  int value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && value < 100000) {
    value = value * 10 + (text[at++] - '0');
  }
  return value;
}

void Write(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may take only part of the bytes, so the loop sends the rest; an error or a zero
    // count drops what remains.
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

HostCheck CheckScreen(int out) {
  HostCheck check{.name = "terminal"};
  // This failure leaves `fix` empty, which is how CheckTerminal tells it from a window that is too
  // small.
  if (std::string problem = TerminalRenderer::Problem(); !problem.empty()) {
    check.detail = problem;
    return check;
  }
  const std::string type = std::getenv("TERM");
  winsize size{};
  if (::ioctl(out, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    check.ok = true;
    check.detail = "TERM=" + type + " moves the cursor; the window's size is not told";
    return check;
  }
  const std::string window = std::to_string(size.ws_col) + " x " + std::to_string(size.ws_row);
  if (size.ws_col < 80 || size.ws_row < 25) {
    check.detail = "the window is " + window + ", smaller than the 80 x 25 TUNEMILL needs";
    check.fix = "make the window larger (or the font smaller)";
    return check;
  }
  check.ok = true;
  check.detail = "TERM=" + type + " moves the cursor; the window is " + window;
  return check;
}

// A two-byte character that moves the cursor one column is UTF-8 to the terminal.
HostCheck CheckUtf8(int in, int out) {
  HostCheck check{.name = "UTF-8"};
  // The carriage return puts the cursor in column 1. If the two bytes are read as one é, the
  // report says column 2; if each is shown as a character of its own, it says 3.
  const std::optional<int> column =
      ReportedColumn(AskTerminal(in, out, "\r\xC3\xA9\x1b[6n", kAnswerTimeoutMs));
  Write(out, "\r\x1b[K");
  if (!column) {
    check.ok = true;
    check.detail = "the terminal does not report its cursor; UTF-8 is assumed";
  } else if (*column == 2) {
    check.ok = true;
    check.detail = "the terminal reads UTF-8";
  } else {
    check.detail = "the terminal does not read UTF-8: the screen's lines and boxes come out wrong";
    check.fix =
        "set the terminal's character encoding to UTF-8 (and a UTF-8 locale, such as "
        "C.UTF-8)";
  }
  return check;
}

// What the terminal says of a private mode (DECRQM), if it says anything.
std::optional<int> AskModeState(int in, int out, int mode) {
  return ReportedModeState(
      AskTerminal(in, out, "\x1b[?" + std::to_string(mode) + "$p", kAnswerTimeoutMs), mode);
}

HostCheck CheckPastes(int in, int out) {
  HostCheck check{.name = "pastes"};
  const std::optional<int> state = AskModeState(in, out, kBracketedPasteMode);
  if (!state) {
    check.ok = true;
    check.detail = "the terminal does not say whether it has bracketed paste; most have it";
  } else if (*state == 1 || *state == 2 || *state == 3) {
    // State 2 passes as well, because a mode that is only reset can still be set; 0 and 4 fall
    // through to the failure.
    check.ok = true;
    check.detail = "bracketed paste: a paste arrives as text, never as keys";
  } else {
    check.detail = "no bracketed paste: a paste arrives as typed keys, which run commands";
    check.fix =
        "paste only at a prompt or in the title editor, or use a terminal with "
        "bracketed paste (xterm, kitty, GNOME Terminal, Konsole, tmux)";
  }
  return check;
}

// xterm sends Alt+key as ESC and the key only with metaSendsEscape; otherwise Alt+F types æ.
HostCheck CheckXtermAlt(int in, int out) {
  HostCheck check{.name = "Alt keys"};
  const std::optional<int> state = AskModeState(in, out, kMetaSendsEscapeMode);
  // An empty optional equals no number, so a terminal that gives no answer goes on to the passing
  // result.
  if (state == 2 || state == 4) {
    check.detail = "xterm's Alt sends no ESC (metaSendsEscape is off): Alt+F types æ";
    check.fix =
        "add \"XTerm*metaSendsEscape: true\" to ~/.Xresources, run xrdb -merge "
        "~/.Xresources and open a new xterm";
    return check;
  }
  check.ok = true;
  check.detail = state ? "xterm sends Alt+key as ESC and the key (metaSendsEscape)"
                       : "xterm does not say whether Alt sends ESC";
  return check;
}

}  // namespace

std::optional<int> ReportedModeState(std::string_view answer, int mode) {
  // The closing semicolon makes the whole mode number match: a search for mode 200 does not accept
  // a reply about 2004.
  const std::string start = "\x1b[?" + std::to_string(mode) + ";";
  const size_t found = answer.find(start);
  if (found == std::string_view::npos) return std::nullopt;
  size_t at = found + start.size();
  std::optional<int> state = NumberAt(answer, at);
  if (!state || answer.substr(at, 2) != "$y") return std::nullopt;
  return state;
}

std::optional<int> ReportedColumn(std::string_view answer) {
  // Other bytes may come before the report, so each CSI is tried until one fits: ESC [ 24 ; 2 R
  // gives 2.
  for (size_t found = answer.find("\x1b["); found != std::string_view::npos;
       found = answer.find("\x1b[", found + 1)) {
    size_t at = found + 2;
    if (!NumberAt(answer, at) || at >= answer.size() || answer[at] != ';') continue;
    ++at;
    std::optional<int> column = NumberAt(answer, at);
    if (column && at < answer.size() && answer[at] == 'R') return column;
  }
  return std::nullopt;
}

std::vector<HostCheck> CheckTerminal(int in, int out) {
  if (::isatty(in) == 0 || ::isatty(out) == 0) {
    return {{.name = "terminal",
             .detail = "no terminal here: standard input or output is not a terminal, so its "
                       "checks cannot run",
             .fix = "run tunemill doctor in the terminal you play in"}};
  }
  std::vector<HostCheck> checks{CheckScreen(out)};
  // A window that is too small has a fix and does not stop the remaining checks.
  if (!checks.front().ok && checks.front().fix.empty()) return checks;
  QuietTerminal quiet(in);
  checks.push_back(CheckUtf8(in, out));
  checks.push_back(CheckPastes(in, out));
  // xterm sets this variable for the programs it starts; without it the Alt check, whose advice is
  // for xterm alone, is left out.
  const char* xterm = std::getenv("XTERM_VERSION");
  if (xterm != nullptr && *xterm != '\0') checks.push_back(CheckXtermAlt(in, out));
  return checks;
}
