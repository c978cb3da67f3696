#include "shell/commands.h"

void EditTitleScreen() {}
