#pragma once

#include <string>
#include <vector>

// The numbers of a CSI parameter string, as fields of sub-fields: "97;1:3" gives
// {{97}, {1, 3}}. Missing numbers are 0, and a number stops growing at eight digits.
std::vector<std::vector<int>> CsiNumbers(const std::string& params);
