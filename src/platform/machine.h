#pragma once

#include <string>

#include "platform/devices.h"
#include "platform/screen.h"

// The emulated PC the program runs on. main() wires the real backends, tests wire doubles.
struct Pc {
  Screen screen;
  Keyboard* keyboard = nullptr;
  KeyPort* key_port = nullptr;
  Speaker* speaker = nullptr;
  Clock* clock = nullptr;
  Renderer* renderer = nullptr;  // none in tests
  std::string printer_command = "lp";
  // File names typed on the emulated keyboard are code page 437 and go to the system as
  // UTF-8; the command line's arguments are the system's own names already.
  bool cp437_file_names = true;
  // A FIFO opens at once, without waiting for its other end: the interactive program has no
  // way out of such a wait. The command line waits, as the shell's redirections do, so that
  // a reader or writer may come after it.
  bool fifos_wait_for_peer = false;
};

Pc& Machine();
