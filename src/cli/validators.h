#pragma once

#include <CLI/CLI.hpp>

// A file name given as "": the program's menus take it for the console; on the command line
// it is a mistake.
inline CLI::Validator NotEmpty() {
  return CLI::Validator(
      [](std::string& value) { return value.empty() ? std::string("the name is empty") : ""; }, "",
      "NotEmpty");
}
