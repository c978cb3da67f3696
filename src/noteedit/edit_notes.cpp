#include "shell/commands.h"

void EditNotes() {}
