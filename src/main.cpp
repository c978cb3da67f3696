#include <langinfo.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/command_line.h"
#include "platform/bios_tick_counter.h"
#include "platform/exit_guard.h"
#include "platform/key_port_selector.h"
#include "platform/machine.h"
#include "platform/monotonic_clock.h"
#include "platform/sdl_speaker.h"
#include "platform/silent_speaker.h"
#include "platform/terminal_keyboard.h"
#include "platform/terminal_renderer.h"
#include "shell/startup.h"

namespace {

// The screen's code page 437 glyphs reach the terminal as UTF-8.
void UseUtf8Locale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_ALL, "C.UTF-8");
}

}  // namespace

int main(int argc, char** argv) {
  // Any argument is the command line's: no terminal is needed or touched there.
  if (argc > 1) return RunCommandLine(argc, argv);
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("tunemill: this is an interactive program; run it in a terminal.\n", stderr);
    return 1;
  }
  UseUtf8Locale();
  InstallExitSignalHandlers();

  BiosTickCounter tick_counter;
  MemoryCell tick_byte(tick_counter.LowByte());
  // The byte at 0000:0000, which nothing changes while the program runs.
  static const std::atomic<uint8_t> interrupt_vector_byte{0};
  MemoryCell zero_byte(interrupt_vector_byte);
  // Opened before the screen is taken over; without a sound device the program runs silently.
  std::unique_ptr<SdlSpeaker> sound_card = SdlSpeaker::Open();
  SilentSpeaker silent_speaker;
  MonotonicClock clock;
  TerminalRenderer renderer;
  TerminalKeyboard keyboard([&renderer] { renderer.CheckResize(); });
  KeyPortSelector key_port(keyboard, RealKeyPortBackends(keyboard.Descriptor(), STDOUT_FILENO));

  Pc& pc = Machine();
  pc.keyboard = &keyboard;
  pc.key_port = &key_port;
  pc.tick_byte = &tick_byte;
  pc.zero_byte = &zero_byte;
  pc.speaker = sound_card ? static_cast<Speaker*>(sound_card.get()) : &silent_speaker;
  pc.clock = &clock;
  pc.renderer = &renderer;

  int exit_code = RunTunemill();
  renderer.Finish(pc.screen);
  RunRestoreActions();
  return exit_code;
}
