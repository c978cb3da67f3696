#pragma once

#include <string>

#include "platform/host_check.h"

// Whether the name `prn` can print: the printer command (`lp`, as the machine's
// printer_command names it) is on PATH, and CUPS has a destination for it (LPDEST or
// PRINTER, else the system's default that `lpstat -d` tells).
HostCheck CheckPrinter(const std::string& printer_command);
