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

// The beep lines of a script, and the tones on each.
std::vector<std::string> BeepLines(const std::string& script) {
  std::vector<std::string> lines;
  for (size_t at = script.find("\nbeep "); at != std::string::npos;
       at = script.find("\nbeep ", at + 1)) {
    lines.push_back(script.substr(at + 1, script.find('\n', at + 1) - at - 1));
  }
  return lines;
}

int TonesOn(const std::string& line) {
  int tones = 0;
  for (size_t f = line.find("-f "); f != std::string::npos; f = line.find("-f ", f + 1)) ++tones;
  return tones;
}

TEST(BeepScript, AGaplessTuneFillsEachLineUpToTheByteLimit) {
  // 20,000 tones without a rest, each " -n -f 164 -l 31" (16 bytes) on its line.
  std::vector<uint8_t> notes;
  for (int i = 0; i < 20000; ++i) notes.push_back(static_cast<uint8_t>(40 + i % 2));
  std::vector<std::string> lines = BeepLines(BeepScript(notes, "long.ntz"));
  ASSERT_EQ(lines.size(), 4u);
  int tones = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), kBeepLineBytes);
    if (i + 1 < lines.size()) {
      EXPECT_GT(lines[i].size() + 16, kBeepLineBytes) << "room for one more";
    }
    tones += TonesOn(lines[i]);
  }
  EXPECT_EQ(tones, 20000);
}

TEST(BeepScript, LinesBreakAfterTheLastRestThatFits) {
  // Phrases of 7 notes, each ending in a rest: no line breaks inside a phrase.
  std::vector<uint8_t> notes;
  for (int phrase = 0; phrase < 2000; ++phrase) {
    for (int i = 0; i < 7; ++i) notes.push_back(static_cast<uint8_t>(50 + i));
    notes.insert(notes.end(), 2, 143);
  }
  std::vector<std::string> lines = BeepLines(BeepScript(notes, "phrases.ntz"));
  ASSERT_GE(lines.size(), 2u);
  int tones = 0;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line.substr(0, 60));
    EXPECT_LE(line.size(), kBeepLineBytes);
    EXPECT_EQ(TonesOn(line) % 7, 0);
    EXPECT_TRUE(line.ends_with(" -D 62"));
    tones += TonesOn(line);
  }
  EXPECT_EQ(tones, 14000);
  // The first line holds as many phrases as fit.
  const size_t phrase_bytes = lines[0].size() / (TonesOn(lines[0]) / 7);
  EXPECT_GT(lines[0].size() + phrase_bytes + 4, kBeepLineBytes);
}

}  // namespace
