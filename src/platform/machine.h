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
};

Pc& Machine();
