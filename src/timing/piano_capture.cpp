#include "shell/commands.h"

void PianoCapture() {}
