#pragma once

#include <string>

// Writes the self-playing program for the note_count notes of the output layout as A86
// source to the named file, created or truncated: a comment line with the CreditLine,
// "radix 10", then one "db" line per program byte, CR LF after each. False on any
// failure; what was written before it stays in the file.
bool WriteA86File(const std::string& name, int note_count);
