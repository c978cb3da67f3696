#include "exchange/beep_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/midi_builder.h"

namespace {

using midi_builder::Runs;

TEST(BeepScript, OneToneAGroupAndRestsAsDelays) {
  // A4 is 439 Hz in the frequency table; 31 ms a slot.
  EXPECT_EQ(BeepScript(Runs({{143, 3}, {57, 2}, {143, 1}, {130, 1}, {60, 4}, {48, 1}, {143, 40}}),
                       "lied.ntz"),
            "#!/bin/sh\n"
            "# Made by TUNEMILL 1.0 from lied.ntz: plays it on the PC speaker with beep(1).\n"
            "set -e\n"
            "sleep 0.093\n"
            "beep -f 439 -l 62 -D 62 -n -f 523 -l 124 -n -f 261 -l 31 -D 1240\n");
}

TEST(BeepScript, SplitsLongTunesAtAHundredNotesALine) {
  std::vector<uint8_t> notes;
  for (int i = 0; i < 250; ++i) notes.push_back(static_cast<uint8_t>(40 + i % 2));
  std::string script = BeepScript(notes, "long.ntz");
  std::vector<int> tones_per_line;
  size_t at = 0;
  while ((at = script.find("\nbeep ", at)) != std::string::npos) {
    size_t end = script.find('\n', at + 1);
    std::string line = script.substr(at + 1, end - at - 1);
    int tones = 0;
    for (size_t f = line.find("-f "); f != std::string::npos; f = line.find("-f ", f + 1)) ++tones;
    tones_per_line.push_back(tones);
    at = end;
  }
  EXPECT_EQ(tones_per_line, (std::vector<int>{100, 100, 50}));
}

}  // namespace
