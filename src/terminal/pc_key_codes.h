#pragma once

#include <vector>

#include "platform/devices.h"
#include "terminal/terminal_key.h"

// The second stage of reading a terminal's keys: a neutral key or pasted character as the
// PC would have typed it. A plain key gives its code, an extended key 0 and then its scan
// code; Alt+key, and Shift, Ctrl or Alt with a function key, give the PC's own codes. A typed
// character beyond ASCII is the code page 437 byte that shows it, and never a command key's
// code; pasted text keeps its kind, so only a text entry takes it.
void AppendPcKeyCodes(const TerminalInput& input, std::vector<KeyInput>& out);
