#pragma once

// The whole program: the start-up screen, the instructions question and the main menu.
// Gives the exit code, 0 after Q.
int RunTunemill();
