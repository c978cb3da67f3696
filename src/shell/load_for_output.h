#pragma once

// Fills the output layout of the Workspace from a title screen file and a note file named
// by the user: the title (7, 8, 10 and 13 made spaces), the CreditLine, a 0, an EndMark,
// the notes from position 2002 and an EndMark after them. Gives the number of notes, or 0
// after a read or write failure has been reported.
int LoadForOutput();
