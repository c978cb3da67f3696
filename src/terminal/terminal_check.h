#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/host_check.h"

// What the terminal on `in` and `out` gives TUNEMILL: TERM and its cursor addressing, a
// window of at least 80 x 25, UTF-8, bracketed paste, and in xterm whether Alt sends ESC.
// Asks the terminal where only it can tell, as the program does. With no terminal, one
// check that says so.
std::vector<HostCheck> CheckTerminal(int in, int out);

// The state a DECRQM answer (CSI ? mode ; state $ y) gives for `mode`: 0 unknown to the
// terminal, 1 set, 2 reset, 3 always set, 4 always reset; nothing when it did not answer.
std::optional<int> ReportedModeState(std::string_view answer, int mode);
// The column of a cursor position report (CSI row ; column R).
std::optional<int> ReportedColumn(std::string_view answer);
