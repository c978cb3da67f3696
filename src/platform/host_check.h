#pragma once

#include <string>

// One answer of `tunemill doctor`: whether a part of the machine TUNEMILL relies on works
// here, what was found, and when it does not work the one thing to do about it. The host
// rooms each check what they know (the sound card, the beeper, the key source, the terminal),
// platform/ the printer.
struct HostCheck {
  std::string name = {};  // "sound card", as the line begins
  bool ok = false;
  std::string detail = {};  // what was found, or what is wrong
  std::string fix = {};     // what to do about it; empty when ok or when the detail says it
};
