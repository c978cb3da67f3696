#pragma once

#include <string>
#include <string_view>

// Asks for the name of a text output on a cleared screen's current line: the prompt, the two
// printer hint lines, then one line as the name (no default: empty is the screen).
std::string ReadTextOutputName(std::string_view prompt);
