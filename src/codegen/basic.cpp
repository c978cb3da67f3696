#include "shell/commands.h"

void WriteBasicSource() {}
