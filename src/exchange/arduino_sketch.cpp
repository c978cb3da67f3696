#include "exchange/arduino_sketch.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/note_groups.h"
#include "platform/cp437.h"
#include "shell/workspace.h"

namespace {

constexpr int kPlaybackSlotMs = 31;
// A length has 16 bits: a longer group takes several entries of the same tone.
constexpr int kEntrySlotsAtMost = UINT16_MAX / kPlaybackSlotMs;
constexpr int kEntriesPerLine = 6;
constexpr int kTitleRows = 24;
constexpr int kTitleColumns = 80;

// The time of a slot boundary in whole milliseconds. Every length is a difference of two of
// these, so that the lengths of a tune add up to its running time.
int64_t MsAt(int slot) { return int64_t{slot} * kPlaybackSlotMs; }

struct Entry {
  uint16_t freq_hz;  // 0 for a rest
  int64_t length_ms;
};

// The table of the tune: the groups tone() can play, everything else rests, neighbouring
// rests one.
std::vector<Entry> MelodyOf(std::span<const uint8_t> notes, int& dropped_count) {
  int high_count = 0;  // the speaker's silent codes are rests here as everywhere
  std::vector<NoteGroup> groups = GroupsOf(notes, kHighestAudibleCode, high_count);
  std::vector<NoteGroup> spans;
  dropped_count = 0;
  for (NoteGroup group : groups) {
    if (!group.IsRest() && group.code < kLowestToneCode) {
      ++dropped_count;
      group.code = kRestCode;
    }
    if (!spans.empty() && spans.back().IsRest() && group.IsRest()) {
      spans.back().slot_count += group.slot_count;
    } else {
      spans.push_back(group);
    }
  }
  std::vector<Entry> melody;
  for (const NoteGroup& span : spans) {
    const uint16_t freq_hz = span.IsRest() ? 0 : FrequencyTable[span.code];
    const int end = span.first_slot + span.slot_count;
    for (int first = span.first_slot; first < end; first += kEntrySlotsAtMost) {
      const int last = std::min(end, first + kEntrySlotsAtMost);
      melody.push_back({freq_hz, MsAt(last) - MsAt(first)});
    }
  }
  return melody;
}

// Text for a line of the sketch's block comment: no line break, and no "*/" to end the
// comment early nor "/*" to make the compiler warn of one inside it.
std::string CommentText(std::string_view text) {
  std::string line;
  for (char c : text) {
    if (c == '\n' || c == '\r') c = ' ';
    if (!line.empty() && ((line.back() == '*' && c == '/') || (line.back() == '/' && c == '*'))) {
      line += ' ';
    }
    line += c;
  }
  return line;
}

// The title screen's rows as UTF-8 without their trailing blanks, from the first row with
// text to the last.
std::vector<std::string> TitleRows(std::string_view title_cells) {
  std::vector<std::string> rows;
  if (title_cells.size() < size_t{kTitleRows} * kTitleColumns) return rows;
  for (int row = 0; row < kTitleRows; ++row) {
    std::string text =
        Cp437ToUtf8(title_cells.substr(static_cast<size_t>(row) * kTitleColumns, kTitleColumns));
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(CommentText(text));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  auto first_text = std::find_if(rows.begin(), rows.end(), [](auto& row) { return !row.empty(); });
  rows.erase(rows.begin(), first_text);
  return rows;
}

}  // namespace

ArduinoSketch ExportArduinoSketch(std::span<const uint8_t> notes, std::string_view tune_name,
                                  int speaker_pin, std::string_view title_cells) {
  ArduinoSketch sketch{};
  const std::vector<Entry> melody = MelodyOf(notes, sketch.dropped_count);
  sketch.table_bytes = melody.size() * kMelodyEntryBytes;
  const std::string pin = std::to_string(speaker_pin);

  std::string& text = sketch.text;
  text = "/* " + CommentText(tune_name) + ", played once after reset on pin " + pin +
         " with tone(), 31 ms a slot.\n"
         "   Made by TUNEMILL " TUNEMILL_VERSION
         " (tunemill export arduino).\n"
         "   Melody table: " +
         std::to_string(melody.size()) +
         (melody.size() == 1 ? " tone or rest, " : " tones and rests, ") +
         std::to_string(sketch.table_bytes) + " bytes of flash.\n";
  const std::vector<std::string> title = TitleRows(title_cells);
  if (!title.empty()) text += "\n";
  for (const std::string& row : title) text += row.empty() ? "\n" : "   " + row + "\n";
  text +=
      " */\n"
      "#include <avr/pgmspace.h>\n"
      "\n"
      "const uint8_t kSpeakerPin = " +
      pin +
      ";\n"
      "\n"
      "// The tune: a tone in Hz (0 for a rest) and its length in ms, group by group. A group\n"
      "// longer than 65 seconds takes several entries of the same tone.\n"
      "const uint16_t kMelody[][2] PROGMEM = {\n";
  for (size_t i = 0; i < melody.size(); ++i) {
    text += i % kEntriesPerLine == 0 ? "  " : " ";
    text +=
        "{" + std::to_string(melody[i].freq_hz) + ", " + std::to_string(melody[i].length_ms) + "},";
    if (i % kEntriesPerLine == kEntriesPerLine - 1 || i + 1 == melody.size()) text += "\n";
  }
  text +=
      "};\n"
      "\n"
      "void setup() {\n"
      "  // Each entry ends at the running total of the lengths from the start, so that the\n"
      "  // time spent starting a tone never adds up over the tune.\n"
      "  const uint32_t start_ms = millis();\n"
      "  uint32_t end_ms = 0;\n"
      "  uint16_t sounding_hz = 0;\n"
      "  for (size_t i = 0; i < sizeof kMelody / sizeof kMelody[0]; ++i) {\n"
      "    const uint16_t freq_hz = pgm_read_word(&kMelody[i][0]);\n"
      "    if (freq_hz != sounding_hz) {\n"
      "      if (freq_hz == 0) {\n"
      "        noTone(kSpeakerPin);\n"
      "      } else {\n"
      "        tone(kSpeakerPin, freq_hz);\n"
      "      }\n"
      "      sounding_hz = freq_hz;\n"
      "    }\n"
      "    end_ms += pgm_read_word(&kMelody[i][1]);\n"
      "    while (millis() - start_ms < end_ms) {\n"
      "    }\n"
      "  }\n"
      "  noTone(kSpeakerPin);\n"
      "}\n"
      "\n"
      "void loop() {\n"
      "}\n";
  return sketch;
}

TuneWritten WriteArduinoTune(std::span<const uint8_t> notes, const TuneWriteOptions& options) {
  ArduinoSketch sketch = ExportArduinoSketch(notes, TuneTitleOf(options.source_name), options.pin,
                                             options.title_cells);
  TuneWritten written{std::move(sketch.text)};
  NoteDropped(written.notices, sketch.dropped_count, "below 31 Hz, which tone() cannot play,");
  if (sketch.table_bytes > kUnoTableBytes) {
    written.notices.push_back("the melody table takes " + std::to_string(sketch.table_bytes) +
                              " bytes, more than the " + std::to_string(kUnoTableBytes) +
                              " that fit beside the sketch in an Arduino Uno's flash");
  }
  return written;
}
