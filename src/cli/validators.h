#pragma once

#include <CLI/CLI.hpp>

// A file name given as "": the program's menus take it for the console; on the command line
// it is a mistake.
inline CLI::Validator NotEmpty() {
  return CLI::Validator(
      [](std::string& value) { return value.empty() ? std::string("the name is empty") : ""; }, "",
      "NotEmpty");
}

// A file the command reads, named without an option, as NAME in the usage line.
inline CLI::Option* AddInputFile(CLI::App& command, const std::string& name, std::string& target,
                                 const std::string& what) {
  return command.add_option(name, target, what)->required()->check(NotEmpty());
}

// -o, the file a command writes: `what` names it in the help, OUT or `type_name` in the usage.
inline CLI::Option* AddOutputFile(CLI::App& command, std::string& target, const std::string& what,
                                  const std::string& type_name = "OUT") {
  return command
      .add_option("-o,--output", target,
                  what + ", replaced only once it is complete; - for standard output")
      ->type_name(type_name)
      ->required()
      ->check(NotEmpty());
}
