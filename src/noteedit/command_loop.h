#pragma once

#include <cstdint>

using EditorCommand = void (*)();

// The command of a key, or none. Keys are compared by their exact code, so upper and lower
// case letters are different commands, and the 0 that announces an extended key matches
// nothing: its scan code, read by the next turn, acts as a key of its own.
EditorCommand CommandFor(uint8_t key);

// Turn after turn: redraw the staff and the status fields, read one key, carry out its
// command. Ends when the key held after a command is ESC, or when a file command failed.
void RunCommandLoop();
