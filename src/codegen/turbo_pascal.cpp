#include "shell/commands.h"

void WritePascalSource() {}
