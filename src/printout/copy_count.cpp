/*
 * Gives the first blank-separated item of a line as an int, or no value, so that a prompt can ask
 * again.
 */
#include "printout/copy_count.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<int> FirstWholeNumber(std::string_view line) {
  size_t at = 0;
  while (at < line.size() && IsBlank(line[at])) ++at;
  size_t end = at;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  std::string_view item = line.substr(at, end - at);

  bool negative = false;
  if (!item.empty() && (item.front() == '+' || item.front() == '-')) {
    negative = item.front() == '-';
    item.remove_prefix(1);
  }
  // Covers both a blank line and a sign with nothing after it.
  if (item.empty()) return std::nullopt;
  long value = 0;
  for (char c : item) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Stop before the number can overflow: anything this large is out of range anyway.
    if (value > 32768) return std::nullopt;
  }
  if (negative) value = -value;
  // The loop lets 32768 through so that -32768 is accepted; without its minus sign it is turned
  // away here.
  if (value > 32767) return std::nullopt;
  return static_cast<int>(value);
}
