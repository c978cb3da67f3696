#pragma once

// Shared by the tests of the three source generators: running a generator command on given
// files, and taking its CR LF text apart.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "shell/workspace.h"
#include "support/fake_pc.h"

// A title screen of 1920 bytes, all spaces but what a test puts in.
inline std::string BlankTitle() { return std::string(1920, ' '); }

// Runs `command` on a title file and a note file holding these bytes, answering the output
// prompt with `output_name`; gives what the output file holds.
inline std::string Generate(FakePc& pc, void (*command)(), std::string_view title,
                            std::string_view notes, const std::string& output_name = "out.txt") {
  WriteWholeFile("title.scn", title);
  WriteWholeFile("notes.ntz", notes);
  pc.keyboard.TypeLine("title.scn");
  pc.keyboard.TypeLine("notes.ntz");
  pc.keyboard.TypeLine(output_name);
  command();
  EXPECT_EQ(pc.keyboard.Left(), 0u);
  return ReadWholeFile(output_name);
}

// The lines of a text whose every line ends in CR LF, the last one too; a CR or LF anywhere
// else, or a missing last line end, fails the test.
inline std::vector<std::string> CrLfLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t end = text.find("\r\n");
    if (end == std::string_view::npos) {
      ADD_FAILURE() << "the last line has no CR LF: " << text;
      break;
    }
    std::string line(text.substr(0, end));
    if (line.find_first_of("\r\n") != std::string::npos) ADD_FAILURE() << "stray CR or LF";
    lines.push_back(line);
    text.remove_prefix(end + 2);
  }
  return lines;
}

// The bytes the 25 (or 24) title rows show, as LoadForOutput left them: a 0 shows nothing.
inline std::string ShownTitle(int rows) {
  std::string shown;
  for (int position = 1; position <= 80 * rows; ++position) {
    if (Workspace[position] != 0) shown += static_cast<char>(Workspace[position]);
  }
  return shown;
}

// A title that tries every escape: each byte 1..255 (7, 8, 10 and 13 become spaces), quotes,
// backslashes, percent signs, would-be trigraphs (written "?\?" here to keep them whole),
// zeros, and special bytes at the start and end of rows and side by side.
inline std::string TrickyTitle() {
  using namespace std::literals;
  std::string title = BlankTitle();
  for (int c = 1; c <= 255; ++c) title[static_cast<size_t>(c - 1)] = static_cast<char>(c);
  const std::string_view text[] = {
      "\"quoted\" 'single' back\\slash \\\\ 100% %d %s %% trailing\\"sv,
      "?\?/ ?\?= ?\?( ?\?) ?\?' ?\?< ?\?> ?\?! ?\?- ?\?\?= ?\?\?\?/ ?\? ? ?\x00?= ?\x00\x00?/"sv,
      "{ braces } (* star *) /* comment */ // line #13 chr$(34) '' \"\""sv,
  };
  size_t at = 400;
  for (std::string_view piece : text) {
    title.replace(at, piece.size(), piece);
    at += 160;
  }
  title[880] = '\xcd';  // row 12 starts with two specials and a 0
  title[881] = '\x01';
  title[882] = '\0';
  title[959] = '\xba';  // and ends with one
  title[1040] = '"';
  title[1119] = '\'';
  title[1919] = '\xff';
  return title;
}
