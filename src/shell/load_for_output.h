#pragma once

#include <string>

#include "shell/workspace_file.h"

// Fills the output layout of the Workspace from a title screen file and a note file named
// by the user: the title (7, 8, 10 and 13 made spaces), the CreditLine, a 0, an EndMark,
// the notes from position 2002 and an EndMark after them. Gives the number of notes, or 0
// after a read or write failure has been reported.
int LoadForOutput();

// The two loading steps of LoadForOutput, for a caller that has both names already (the
// command line). They report nothing: `error_number` keeps the system's reason of a failure.
// Positions 1..2001: the title screen, cut to 1920 bytes, then the CreditLine, 0, EndMark.
LoadOutcome LoadTitleForOutput(const std::string& name, int& error_number);
// The NoteArea, clamped, and the EndMark after it; `note_count` is 1..60514 when loaded.
// `longer`, when given, tells whether the file holds more notes than that.
LoadOutcome LoadNotesForOutput(const std::string& name, int& note_count, int& error_number,
                               bool* longer = nullptr);
