#include "shell/commands.h"

void WriteComProgram() {}
