// Files of arbitrary bytes: every reader takes what its limits allow, clamps or replaces what
// the format forbids, and leaves the file itself as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "faults/fault_support.h"
#include "noteedit/editor_state.h"
#include "shell/commands.h"

namespace {

using namespace faults;
using Command = void (*)();

std::string RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

// 10 MB of noise for a note file, and a title screen of noise that surely holds the bytes
// the console would act on.
const std::string& NoiseNotes() {
  static const std::string notes = RandomBytes(10 * 1024 * 1024, 11);
  return notes;
}

const std::string& NoiseTitle() {
  static const std::string title = [] {
    std::string bytes = RandomBytes(1920, 12);
    const char controls[] = {0, 7, 8, 10, 13};
    for (size_t i = 0; i < std::size(controls); ++i) {
      bytes[i] = controls[i];         // the top left corner
      bytes[1915 + i] = controls[i];  // the bottom right corner
      bytes[80 * 12 + 7 * i] = controls[i];
    }
    return bytes;
  }();
  return title;
}

std::string Clamped(std::string notes) {
  for (char& note : notes) {
    if (static_cast<uint8_t>(note) > 143) note = static_cast<char>(143);
  }
  return notes;
}

std::string WithoutConsoleControls(std::string title) {
  for (char& cell : title) {
    if (cell == 7 || cell == 8 || cell == 10 || cell == 13) cell = ' ';
  }
  return title;
}

const std::string kPlainTitle(1920, '\xb2');
const std::string kPlainNotes = "\x30\x32\x34";

struct OutputCommand {
  const char* key;
  Command command;
};
const OutputCommand kOutputCommands[] = {
    {"D", WriteComProgram},   {"E", WritePascalSource}, {"F", WriteBasicSource},
    {"G", WritePowerCSource}, {"H", WriteA86Source},
};

// Runs a command of D to H on the files "t" and "n" as they stand; gives its output.
std::string Output(FakePc& pc, Command command) {
  pc.keyboard.Type("t\rn\ro\r");
  command();
  EXPECT_EQ(pc.screen().BellCount(), 0u);
  EXPECT_EQ(pc.keyboard.Left(), 0u);
  std::string output = ReadWholeFile("o");
  EXPECT_FALSE(output.empty());
  return output;
}

}  // namespace

TEST(BadInput, TheNoteEditorTakesTheFirst62515BytesOfNoiseClamped) {
  FakePc pc;
  WriteWholeFile("noise.ntz", NoiseNotes());
  // The notice of the cut takes an ENTER. Mark everything from note 1 to the last as the
  // block and write it out; leave.
  pc.keyboard.Type("noise.ntz\r\rB9KWall.ntz\r\x1b");
  EditNotes();
  EXPECT_EQ(NoteCount, 62515);
  EXPECT_EQ(pc.Row(14).substr(0, 19), "[62515]     1-62515");
  EXPECT_EQ(pc.screen().BellCount(), 1u);
  EXPECT_EQ(ReadWholeFile("all.ntz"), Clamped(NoiseNotes().substr(0, 62515)));
  EXPECT_EQ(ReadWholeFile("noise.ntz"), NoiseNotes());
}

TEST(BadInput, TheNoteEditorReadsNoNoiseInThatDoesNotFit) {
  FakePc pc;
  WriteWholeFile("noise.ntz", NoiseNotes());
  WriteWholeFile("song.ntz", kPlainNotes);
  pc.keyboard.Type("song.ntz\rRnoise.ntz\r\t\x1b");
  EditNotes();
  EXPECT_EQ(NoteCount, 3);
  EXPECT_EQ(pc.Row(15), "song.ntz");
  EXPECT_EQ(pc.screen().BellCount(), 0u);
  EXPECT_TRUE(pc.speaker.calls.empty());
  EXPECT_EQ(ReadWholeFile("song.ntz"), kPlainNotes);
  EXPECT_EQ(ReadWholeFile("noise.ntz"), NoiseNotes());
}

TEST(BadInput, TheOutputCommandsTakeTheFirst60514BytesOfNoise) {
  const std::string first = NoiseNotes().substr(0, 60514);
  for (const OutputCommand& c : kOutputCommands) {
    SCOPED_TRACE(c.key);
    FakePc pc;
    WriteWholeFile("t", kPlainTitle);
    WriteWholeFile("n", NoiseNotes());
    std::string from_noise = Output(pc, c.command);
    EXPECT_EQ(ReadWholeFile("n"), NoiseNotes());
    WriteWholeFile("n", first);
    EXPECT_EQ(from_noise, Output(pc, c.command));
    if (c.command == WriteComProgram) {
      // The notes follow the image and the 2001 bytes of title, credit, 0 and EndMark.
      ASSERT_EQ(from_noise.size(), 2503u + 60514u);
      EXPECT_EQ(from_noise.substr(501 + 2001), Clamped(first) + "\x90");
    }
  }
}

TEST(BadInput, TheListingTakesTheFirst62515BytesOfNoise) {
  FakePc pc;
  WriteWholeFile("n", NoiseNotes());
  pc.keyboard.Type("n\ro\r");
  WriteSheetMusic();
  const std::string from_noise = ReadWholeFile("o");
  EXPECT_EQ(ReadWholeFile("n"), NoiseNotes());
  WriteWholeFile("n", Clamped(NoiseNotes().substr(0, 62515)));
  pc.keyboard.Type("n\ro\r");
  WriteSheetMusic();
  EXPECT_EQ(from_noise, ReadWholeFile("o"));
  EXPECT_EQ(pc.screen().BellCount(), 0u);
}

TEST(BadInput, TheTitleEditorShowsAndKeepsEveryByteOfANoisyTitle) {
  FakePc pc;
  WriteWholeFile("noise.scn", NoiseTitle());
  // Walk over the picture without typing, save, leave.
  pc.keyboard.Type("noise.scn\r");
  for (uint8_t scan_code : {80, 80, 77, 72, 75, 71, 73}) pc.keyboard.PressExtended(scan_code);
  pc.keyboard.Type("\t\x1b");
  EditTitleScreen();
  std::string shown;
  for (int row = 1; row <= 24; ++row) shown += pc.screen().RowBytes(row);
  EXPECT_EQ(shown, NoiseTitle());
  EXPECT_EQ(pc.Row(25).substr(0, 7), "[80, 2]");
  EXPECT_EQ(pc.screen().BellCount(), 0u);
  EXPECT_EQ(ReadWholeFile("noise.scn"), NoiseTitle());
}

TEST(BadInput, TheOutputCommandsTurnConsoleControlsOfATitleIntoSpaces) {
  for (const OutputCommand& c : kOutputCommands) {
    SCOPED_TRACE(c.key);
    FakePc pc;
    WriteWholeFile("t", NoiseTitle());
    WriteWholeFile("n", kPlainNotes);
    std::string from_noise = Output(pc, c.command);
    EXPECT_EQ(ReadWholeFile("t"), NoiseTitle());
    WriteWholeFile("t", WithoutConsoleControls(NoiseTitle()));
    EXPECT_EQ(from_noise, Output(pc, c.command));
    if (c.command == WriteComProgram) {
      // The 0s stay: the played program stops showing the title at the first of them.
      EXPECT_EQ(from_noise.substr(501, 1920), WithoutConsoleControls(NoiseTitle()));
    }
  }
}
