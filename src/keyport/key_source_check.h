#pragma once

#include "platform/host_check.h"

// Which key source piano mode would take here, tried as a recording tries them: the keyboard
// device, the Linux console's raw mode, the kitty keyboard protocol (asking the terminal on
// `terminal_in` and `terminal_out`). None of those is an exact recording: the terminal's key
// repeat stands in, and the check says what that allows and where to get releases.
HostCheck CheckKeySource(int terminal_in, int terminal_out);
