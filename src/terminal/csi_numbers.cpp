/*
 * Splits parameters at ';' into fields and at ':' within them: "4:3;" gives {{4, 3}, {0}}.
 */
#include "terminal/csi_numbers.h"

std::vector<std::vector<int>> CsiNumbers(const std::string& params) {
  std::vector<std::vector<int>> fields(1, std::vector<int>(1, 0));
  for (char c : params) {
    if (c == ';') {
      fields.emplace_back(1, 0);
    } else if (c == ':') {
      fields.back().push_back(0);
    } else if (c >= '0' && c <= '9') {
      int& value = fields.back().back();
      // Stops at eight digits, so the int cannot overflow.
      if (value < 10'000'000) value = value * 10 + (c - '0');
    }
  }
  return fields;
}
