#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "platform/exit_guard.h"
#include "keyport/key_port_selector.h"
#include "platform/machine.h"
#include "platform/monotonic_clock.h"
#include "sound/speaker_choice.h"
#include "terminal/terminal_keyboard.h"
#include "terminal/terminal_renderer.h"
#include "shell/startup.h"

namespace {

// The screen's code page 437 glyphs reach the terminal as UTF-8.
void UseUtf8Locale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_ALL, "C.UTF-8");
}

}  // namespace

int main(int argc, char** argv) {
  // Any argument but the interactive program's own options is the command line's: no
  // terminal is needed or touched there.
  std::optional<GlobalOptions> options = InteractiveOptions(argc, argv);
  if (!options) return RunCommandLine(argc, argv);
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("tunemill: this is an interactive program; run it in a terminal.\n", stderr);
    return 1;
  }
  if (std::string problem = TerminalRenderer::Problem(); !problem.empty()) {
    std::fprintf(stderr, "tunemill: %s\n", problem.c_str());
    return 1;
  }
  UseUtf8Locale();
  InstallExitSignalHandlers();

  // Opened before the screen is taken over, which would hide what it has to say.
  ChosenSpeaker speaker = ChosenSpeaker::Open(options->speaker, STDOUT_FILENO);
  MonotonicClock clock;
  TerminalRenderer renderer;
  TerminalKeyboard keyboard([&renderer] { renderer.CheckResize(); });
  KeyPortSelector key_port(keyboard, RealKeyPortBackends(keyboard.Descriptor(), STDOUT_FILENO));

  Pc& pc = Machine();
  pc.keyboard = &keyboard;
  pc.key_port = &key_port;
  pc.speaker = &speaker.Get();
  pc.clock = &clock;
  pc.renderer = &renderer;

  int exit_code = RunTunemill();
  renderer.Finish(pc.screen);
  RunRestoreActions();
  speaker.RepeatNotice();
  return exit_code;
}
