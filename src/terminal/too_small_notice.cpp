/*
 * Wraps up to three wordings to the window's width and gives the first of the longer two whose
 * lines fit its height. The last one, a single paragraph that saves line breaks, is given whether
 * it fits or not. Sizes pass through the wrapping as one word, and Wrapped puts their blanks back
 * afterwards.
 */
#include "terminal/too_small_notice.h"

#include <initializer_list>
#include <string_view>

namespace {

// Stands for the blanks inside a size while words are wrapped.
constexpr char kJoined = '\x01';

std::string Size(int columns, int rows) {
  return std::to_string(columns) + kJoined + 'x' + kJoined + std::to_string(rows);
}

// The words of `text` in lines of at most `width` characters; a word longer than that is
// cut into pieces.
void Wrap(std::string_view text, int width, std::vector<std::string>& lines) {
  const size_t limit = static_cast<size_t>(width);
  std::string line;
  while (!text.empty()) {
    const size_t space = text.find(' ');
    std::string_view word = text.substr(0, space);
    text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
    if (word.empty()) continue;
    // The 1 is the blank between them: at limit 10, "needs" and "80 x 25" would take 5 + 1 + 7 =
    // 13, so "needs" goes out alone.
    if (!line.empty() && line.size() + 1 + word.size() > limit) {
      lines.push_back(line);
      line.clear();
    }
    // `line` is empty here, since a word over the limit has just forced it out; the pieces
    // therefore stay in order.
    while (word.size() > limit) {
      lines.emplace_back(word.substr(0, limit));
      word.remove_prefix(limit);
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
}

std::vector<std::string> Wrapped(std::initializer_list<std::string> paragraphs, int width) {
  std::vector<std::string> lines;
  for (const std::string& paragraph : paragraphs) Wrap(paragraph, width, lines);
  for (std::string& line : lines) {
    for (char& c : line) c = c == kJoined ? ' ' : c;
  }
  return lines;
}

}  // namespace

std::vector<std::string> TooSmallNotice(int columns, int rows) {
  const std::string needed = Size(80, 25);
  const std::string here = "this one is " + Size(columns, rows) + ".";
  // At width 0 Wrap would cut empty pieces off a word for ever.
  const int width = columns < 1 ? 1 : columns;
  for (const std::vector<std::string>& lines :
       {Wrapped({"TUNEMILL needs a terminal of at least " + needed + ";", here,
                 "Please make the window larger."},
                width),
        Wrapped({"TUNEMILL needs " + needed + ";", here, "Make the window larger."}, width)}) {
    if (static_cast<int>(lines.size()) <= rows) return lines;
  }
  return Wrapped({"TUNEMILL needs " + needed + "; " + here + " Make the window larger."}, width);
}
