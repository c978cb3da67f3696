#include "shell/commands.h"

void WriteA86Source() {}
