#include "shell/commands.h"

void WriteStaffPaper() {}
