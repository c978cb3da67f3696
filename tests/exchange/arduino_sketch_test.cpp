#include "exchange/arduino_sketch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/midi_builder.h"
#include "shell/workspace.h"

namespace {

using midi_builder::Runs;

// The lines of the sketch from the first that starts with `from` up to the one that starts
// with `to`, not included.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const size_t start = text.find(from);
  if (start == std::string::npos) return "";
  return text.substr(start, text.find(to, start) - start);
}

TEST(ArduinoSketch, TheTuneIsATableOfToneAndLength) {
  // 31 ms a slot; A4 is 439 Hz in the frequency table. Code 5 (21 Hz) is below tone(), and
  // the rests beside it make one with it; 130 is above hearing.
  ArduinoSketch sketch = ExportArduinoSketch(Runs({{57, 2},
                                                   {143, 1},
                                                   {5, 2},
                                                   {143, 1},
                                                   {60, 4},
                                                   {130, 1},
                                                   {12, 3},
                                                   {48, 1},
                                                   {122, 1},
                                                   {143, 1},
                                                   {61, 1},
                                                   {62, 1},
                                                   {63, 1},
                                                   {64, 1}}),
                                             "lied.ntz", 8, "");
  EXPECT_EQ(sketch.dropped_count, 1);
  EXPECT_EQ(sketch.table_bytes, 12u * 4);
  EXPECT_EQ(Between(sketch.text, "/*", "#include"),
            "/* lied.ntz, played once after reset on pin 8 with tone(), 31 ms a slot.\n"
            "   Made by TUNEMILL " TUNEMILL_VERSION
            " (tunemill export arduino).\n"
            "   Melody table: 12 tones and rests, 48 bytes of flash.\n"
            " */\n");
  EXPECT_EQ(Between(sketch.text, "const uint16_t kMelody", "};"),
            "const uint16_t kMelody[][2] PROGMEM = {\n"
            "  {439, 62}, {0, 124}, {523, 124}, {0, 31}, {32, 93}, {261, 31},\n"
            "  {18794, 31}, {0, 31}, {555, 31}, {587, 31}, {623, 31}, {659, 31},\n");
  EXPECT_NE(sketch.text.find("const uint8_t kSpeakerPin = 8;\n"), std::string::npos);
  EXPECT_TRUE(sketch.text.ends_with("void loop() {\n}\n"));
}

TEST(ArduinoSketch, ToneStopsBelow31Hz) {
  // What the timer of an Uno's tone() can divide 16 MHz down to: 16e6 / 2 / 1024 / 256.
  EXPECT_LT(FrequencyTable[kLowestToneCode - 1], 31);
  EXPECT_GE(FrequencyTable[kLowestToneCode], 31);
}

TEST(ArduinoSketch, AGroupLongerThanSixteenBitsOfMsTakesSeveralEntries) {
  // 5000 slots are 155,000 ms: 2114 slots (65,534 ms) at most an entry. The rest after it
  // is long too; the lengths still add up to 31 ms a slot.
  ArduinoSketch sketch =
      ExportArduinoSketch(Runs({{57, 5000}, {143, 2200}, {60, 1}}), "long.ntz", 8, "");
  EXPECT_EQ(Between(sketch.text, "  {", "};"),
            "  {439, 65534}, {439, 65534}, {439, 23932}, {0, 65534}, {0, 2666}, {523, 31},\n");
  EXPECT_EQ(sketch.table_bytes, 6u * 4);
}

TEST(ArduinoSketch, TheTitleGoesIntoTheFirstCommentWhole) {
  std::string title(1920, ' ');
  auto put = [&title](int row, const std::string& text) {
    title.replace(80 * row, text.size(), text);
  };
  // Rows 2 and 4 with text, the blank row between them kept, the blank rows around dropped.
  put(2, "\xC9\xCD\xCD\xBB Lied */ int x; /* \x01");
  put(4, std::string("a\0b", 3) + "*/*/ c//*");
  put(6, "\\");
  ArduinoSketch sketch = ExportArduinoSketch(Runs({{57, 1}}), "x*/y\nz.ntz", 3, title);
  EXPECT_EQ(Between(sketch.text, "/*", "#include"),
            "/* x* /y z.ntz, played once after reset on pin 3 with tone(), 31 ms a slot.\n"
            "   Made by TUNEMILL " TUNEMILL_VERSION
            " (tunemill export arduino).\n"
            "   Melody table: 1 tone or rest, 4 bytes of flash.\n"
            "\n"
            "   ╔══╗ Lied * / int x; / * ☺\n"
            "\n"
            "   a b* / * / c// *\n"
            "\n"
            "   \\\n"
            " */\n");
}

}  // namespace
