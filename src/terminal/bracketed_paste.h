#pragma once

// Turns the terminal's bracketed paste mode on or off. While it is on, the terminal marks
// the start and end of a paste, and KeyDecoder takes what lies between as text, never as
// keys. Terminals without the mode ignore the request. Uses only write(2) on standard
// output, so a signal handler may call it.
void SetBracketedPaste(bool on);
