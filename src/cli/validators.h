#pragma once

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>

// A file name given as "": the program's menus take it for the console; on the command line
// it is a mistake.
inline CLI::Validator NotEmpty() {
  return CLI::Validator(
      [](std::string& value) { return value.empty() ? std::string("the name is empty") : ""; }, "",
      "NotEmpty");
}

// A whole number as GNU tools read one: decimal digits after an optional sign. CLI11 alone
// takes 010 for octal eight and 0x10 for sixteen. Given to transform(), which runs before
// the range check: the leading zeros go, so that no later conversion reads octal.
inline CLI::Validator Decimal() {
  return CLI::Validator(
      [](std::string& value) {
        size_t digits = value.starts_with('-') || value.starts_with('+') ? 1 : 0;
        if (digits == value.size() ||
            value.find_first_not_of("0123456789", digits) != std::string::npos) {
          return "'" + value + "' is not a whole number";
        }
        size_t first = std::min(value.find_first_not_of('0', digits), value.size() - 1);
        value.erase(digits, first - digits);
        return std::string();
      },
      "", "Decimal");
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
