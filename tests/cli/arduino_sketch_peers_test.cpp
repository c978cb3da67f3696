// The Arduino sketch as an Uno runs it: built with Debian's Arduino core through arduino-mk,
// run in simavr on an ATmega328P at 16 MHz by tests/tools/pin_logger, which logs the speaker
// pin and the settings of timer 2, the timer tone() plays on. Every sketch is made by the
// real binary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_tunemill.h"
#include "exchange/arduino_sketch.h"
#include "shell/workspace.h"
#include "support/fake_pc.h"
#include "support/note_groups.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;

constexpr double kCyclesPerMs = 16000;
constexpr int kSlotMs = 31;
const fs::path kArduinoMk = "/usr/share/arduino/Arduino.mk";
const fs::path kBoards = "/usr/share/arduino/hardware/arduino/avr/boards.txt";

void WriteNotes(const std::vector<Group>& groups, const std::string& name) {
  std::string notes;
  for (const Group& group : groups) notes.append(group.slot_count, static_cast<char>(group.code));
  WriteWholeFile(name, notes);
}

// Builds the sketch SKETCH/SKETCH.ino for the Uno in its own folder, isolated from the
// machine's settings: an empty environment but PATH, a HOME of its own, the C locale.
// Gives the ELF file, or "" after a failure of the test.
std::string BuildForUno(const std::string& sketch) {
  EXPECT_TRUE(fs::exists(kArduinoMk)) << "arduino-mk is needed: scripts/deps.sh test";
  fs::create_directories("home");
  WriteWholeFile(sketch + "/Makefile",
                 "BOARD_TAG = uno\n"
                 "TARGET = " +
                     sketch +
                     "\n"
                     "# Debian's avr-libc lacks what its Arduino core's headers expect of it.\n"
                     "CPPFLAGS += -DDECIMAL_DIG=17\n"
                     "include " +
                     kArduinoMk.string() + "\n");
  CommandResult make =
      RunCommand({"env", "-i", "PATH=/usr/bin:/bin", "HOME=" + fs::absolute("home").string(),
                  "LC_ALL=C", "sh", "-c", "make -C \"$0\" 2>&1", sketch});
  EXPECT_EQ(make.status, 0) << make.output;
  // The core has warnings of its own; the sketch has none.
  std::istringstream lines(make.output);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_FALSE(line.find(".ino") != std::string::npos &&
                 line.find("warning") != std::string::npos)
        << line;
  }
  const std::string elf = sketch + "/build-uno/" + sketch + ".elf";
  EXPECT_TRUE(fs::exists(elf)) << make.output;
  return make.status == 0 ? elf : "";
}

struct TimerSetting {
  uint64_t cycle;
  bool enabled;  // tone()'s compare interrupt on: a tone sounds
};

struct PinLog {
  std::vector<uint64_t> edges;  // the cycles of the pin's changes
  std::vector<int> levels;      // the level after each
  std::vector<TimerSetting> settings;
  uint64_t end_cycle = 0;
  int end_level = -1;
};

PinLog RunOnUno(const std::string& elf, int pin, int ms) {
  PinLog log;
  EXPECT_STRNE(TUNEMILL_PIN_LOGGER, "") << "simavr is needed: scripts/deps.sh test";
  if (std::string(TUNEMILL_PIN_LOGGER).empty()) return log;
  CommandResult run =
      RunCommand({TUNEMILL_PIN_LOGGER, elf, std::to_string(pin), std::to_string(ms)});
  EXPECT_EQ(run.status, 0);
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    uint64_t cycle = 0;
    std::string what;
    words >> cycle >> what;
    if (what == "pin") {
      int level = 0;
      words >> level;
      log.edges.push_back(cycle);
      log.levels.push_back(level);
    } else if (what == "timer2") {
      int ocr = 0, clock_select = 0, enabled = 0;
      words >> ocr >> clock_select >> enabled;
      log.settings.push_back({cycle, enabled == 1});
    } else if (what == "end") {
      log.end_cycle = cycle;
      words >> log.end_level;
    }
  }
  return log;
}

// What the Uno is asked to play: tones tone() can play, everything else one rest.
struct Heard {
  int freq_hz;  // 0 for a rest
  int first_slot;
};

std::vector<Heard> Expected(const std::vector<Group>& groups) {
  std::vector<Heard> heard;
  int slot = 0;
  for (const Group& group : groups) {
    const bool sounds = group.code >= 12 && group.code <= 122;
    const int freq_hz = sounds ? FrequencyTable[group.code] : 0;
    if (heard.empty() || heard.back().freq_hz != freq_hz) heard.push_back({freq_hz, slot});
    slot += group.slot_count;
  }
  return heard;
}

// The half wave timer 2 makes for a tone: tone() counts F_CPU / 2 / Hz cycles in steps of the
// smallest prescaler that keeps the count within 256, rounded down to whole steps.
void ExpectHalfWave(double measured_cycles, int freq_hz, int edge_count) {
  const double asked = 8'000'000.0 / freq_hz;
  double step = 1;
  for (double prescaler : {1, 8, 32, 64, 128, 256, 1024}) {
    step = prescaler;
    if (asked / prescaler <= 256) break;
  }
  // Interrupts (millis()'s timer 0) delay a toggle by up to some 100 cycles now and then;
  // over a whole tone that averages out.
  const double jitter = 200.0 / (edge_count - 1) + 0.5;
  EXPECT_GE(measured_cycles, asked - step - jitter) << freq_hz << " Hz";
  EXPECT_LE(measured_cycles, asked + jitter) << freq_hz << " Hz";
}

// Runs the sketch made of `groups` for the tune's length and half a second more, and checks
// what the pin plays: each group's start within 2 ms of its slot at 31 ms, each tone's pitch
// within the timer's rounding, silence in the rests and at the end.
void ExpectPlayedOnUno(const std::string& elf, const std::vector<Group>& groups, int pin) {
  int slot_count = 0;
  for (const Group& group : groups) slot_count += group.slot_count;
  const int tune_ms = slot_count * kSlotMs;
  PinLog log = RunOnUno(elf, pin, tune_ms + 500);
  ASSERT_FALSE(log.settings.empty());

  // Each call of tone() or noTone() is a burst of settings (tone() takes a while to work out
  // its divisor); a burst starts when the sketch acts. The start-up's own setting of timer 2
  // falls into the burst at the start: the first tone's, or the silence of a first rest.
  struct Burst {
    uint64_t first_cycle;
    uint64_t last_cycle;
    bool enabled;
  };
  std::vector<Burst> bursts;
  for (const TimerSetting& setting : log.settings) {
    if (!bursts.empty() && setting.cycle - bursts.back().last_cycle < kCyclesPerMs) {
      bursts.back().last_cycle = setting.cycle;
      bursts.back().enabled = setting.enabled;
    } else {
      bursts.push_back({setting.cycle, setting.cycle, setting.enabled});
    }
  }
  std::vector<Heard> heard = Expected(groups);
  // A tune that ends in a tone is silenced at its end.
  if (heard.back().freq_hz != 0) heard.push_back({0, slot_count});
  ASSERT_EQ(bursts.size(), heard.size()) << "one change of the timer per group";

  for (size_t i = 0; i < heard.size(); ++i) {
    SCOPED_TRACE("group " + std::to_string(i) + " at slot " + std::to_string(heard[i].first_slot));
    const double due_cycle = heard[i].first_slot * kSlotMs * kCyclesPerMs;
    EXPECT_NEAR(static_cast<double>(bursts[i].first_cycle), due_cycle, 2 * kCyclesPerMs);
    EXPECT_EQ(bursts[i].enabled, heard[i].freq_hz != 0);
    const uint64_t from = bursts[i].last_cycle;
    const uint64_t to = i + 1 < bursts.size() ? bursts[i + 1].first_cycle : log.end_cycle;
    std::vector<uint64_t> edges;
    for (size_t e = 0; e < log.edges.size(); ++e) {
      if (log.edges[e] <= from || log.edges[e] >= to) continue;
      if (heard[i].freq_hz == 0) {
        // noTone() leaves the pin low at once.
        EXPECT_EQ(log.levels[e], 0);
        EXPECT_LT(log.edges[e] - from, kCyclesPerMs);
      } else {
        edges.push_back(log.edges[e]);
      }
    }
    if (heard[i].freq_hz == 0) continue;
    ASSERT_GE(edges.size(), 3u);
    const double half_wave =
        static_cast<double>(edges.back() - edges.front()) / static_cast<double>(edges.size() - 1);
    ExpectHalfWave(half_wave, heard[i].freq_hz, static_cast<int>(edges.size()));
  }
  // Silence at the end: the pin stays low after the last group.
  EXPECT_EQ(log.end_level, 0);
  EXPECT_GE(log.end_cycle, static_cast<uint64_t>((tune_ms + 400) * kCyclesPerMs));
}

TEST(ArduinoSketchPeers, PlaysTheTuneOnASimulatedUno) {
  TempDir folder;
  // About three seconds on pin 12: low, middle and high tones, a tone straight after
  // another, rests inside and at the end, a code below 31 Hz and one above hearing next to
  // rests.
  const std::vector<Group> groups = {
      {57, 4},  {60, 2},  {12, 6}, {143, 3}, {5, 2},  {143, 1}, {72, 3},   {100, 2},
      {122, 2}, {130, 2}, {48, 5}, {143, 2}, {69, 1}, {81, 1},  {93, 1},   {11, 3},
      {36, 4},  {64, 8},  {67, 8}, {143, 6}, {24, 4}, {84, 3},  {143, 10},
  };
  WriteNotes(groups, "tune.ntz");
  // A title that would end the sketch's first comment early, or splice its lines.
  std::string title(1920, ' ');
  const std::string name = "\xC9\xCD Lied */ x; /*";
  title.replace(0, name.size(), name);
  title.replace(159, 1, "\\");
  WriteWholeFile("tune.scn", title);
  fs::create_directory("tune");
  TunemillRun run = RunTunemill({"export", "arduino", "tune.ntz", "-o", "tune/tune.ino", "--pin",
                                 "12", "--title", "tune.scn"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "tunemill: tune.ntz: 2 groups below 31 Hz, which tone() cannot play, "
            "written as silence\n");
  const std::string elf = BuildForUno("tune");
  ASSERT_FALSE(elf.empty());
  ExpectPlayedOnUno(elf, groups, 12);
}

TEST(ArduinoSketchPeers, ARestFirstAndAToneLastOnTheDefaultPin) {
  TempDir folder;
  const std::vector<Group> groups = {{143, 3}, {60, 2}, {62, 2}, {143, 1}, {64, 3}};
  WriteNotes(groups, "short.ntz");
  fs::create_directory("short");
  ASSERT_EQ(RunTunemill({"export", "arduino", "short.ntz", "-o", "short/short.ino"}).status, 0);
  const std::string elf = BuildForUno("short");
  ASSERT_FALSE(elf.empty());
  ExpectPlayedOnUno(elf, groups, 8);
}

// The limit that the export warns beyond holds with Debian's core: a table of exactly that
// size and the sketch's code fit the flash the Uno's bootloader leaves.
TEST(ArduinoSketchPeers, ATableAtTheLimitFitsAnUno) {
  TempDir folder;
  std::vector<Group> groups;
  for (size_t i = 0; i < kUnoTableBytes / kMelodyEntryBytes; ++i) {
    groups.push_back({static_cast<int>(48 + i % 24), 1});
  }
  WriteNotes(groups, "full.ntz");
  fs::create_directory("full");
  TunemillRun run = RunTunemill({"export", "arduino", "full.ntz", "-o", "full/full.ino"});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string elf = BuildForUno("full");
  ASSERT_FALSE(elf.empty());

  std::ifstream boards(kBoards);
  int flash_bytes = 0;
  for (std::string line; std::getline(boards, line);) {
    if (line.starts_with("uno.upload.maximum_size=")) flash_bytes = std::stoi(line.substr(24));
  }
  ASSERT_GT(flash_bytes, 30000) << kBoards;
  // avr-size's Berkeley form: text, data, bss, ...; the flash holds text and data.
  CommandResult size = RunCommand({"avr-size", elf});
  ASSERT_EQ(size.status, 0);
  std::istringstream numbers(size.output.substr(size.output.find('\n') + 1));
  int text_bytes = 0, data_bytes = 0;
  numbers >> text_bytes >> data_bytes;
  EXPECT_GT(text_bytes, static_cast<int>(kUnoTableBytes));
  EXPECT_LE(text_bytes + data_bytes, flash_bytes);
}

}  // namespace
