#include "shell/commands.h"

void WritePowerCSource() {}
