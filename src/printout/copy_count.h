#pragma once

#include <optional>
#include <string_view>

// The first item of a typed line read as a whole number, the way a Pascal read of an
// integer takes it: leading blanks skipped, an optional sign, decimal digits up to the
// next blank; the rest of the line does not matter. Nothing when the item is no number
// or does not fit a signed 16-bit integer.
std::optional<int> FirstWholeNumber(std::string_view line);
