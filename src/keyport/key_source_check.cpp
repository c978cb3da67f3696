#include "keyport/key_source_check.h"

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "keyport/key_port_selector.h"
#include "terminal/terminal_query.h"

namespace {

std::string SourceWords(std::string_view backend_name) {
  if (backend_name == "evdev") return "keyboard device (evdev)";
  if (backend_name == "console raw mode") return "Linux console's raw keyboard mode";
  return std::string(backend_name);
}

}  // namespace

HostCheck CheckKeySource(int terminal_in, int terminal_out) {
  HostCheck check{.name = "piano recording"};
  // Answers to the kitty query must reach us byte by byte, unechoed.
  QuietTerminal quiet(terminal_in);
  std::vector<std::unique_ptr<KeyPortBackend>> backends =
      RealKeyPortBackends(terminal_in, terminal_out);
  // The last, the terminal's key repeat, always starts: it is what is left.
  backends.pop_back();
  const bool terminal = ::isatty(terminal_in) != 0 && ::isatty(terminal_out) != 0;
  for (auto& backend : backends) {
    PortTimeline timeline;
    if (backend->Start(timeline)) {
      backend->Stop();
      check.ok = true;
      check.detail = "exact: held keys are timed by the " + SourceWords(backend->Name());
      return check;
    }
    // Without a terminal only the keyboard device can be asked.
    if (!terminal) break;
  }
  check.detail =
      std::string(terminal ? "" : "no terminal to ask; ") +
      "held keys are timed by the terminal's key repeat, which gives no releases: a key held "
      "shorter than the desktop's repeat delay records as a tap";
  check.fix =
      "for exact recording join the input group (sudo adduser $USER input, then log in "
      "again), or play in kitty, foot, WezTerm, Ghostty or Alacritty";
  return check;
}
