#include "shell/commands.h"

void WriteSheetMusic() {}
