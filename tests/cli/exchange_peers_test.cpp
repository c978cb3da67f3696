// The exchange formats read by the programs they are for: timidity renders the MIDI export
// and mido reads it back, beep(1) takes the script's options, MuseScore 3 and LilyPond's
// musicxml2ly open the MusicXML. Every file is made by the real binary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_tunemill.h"
#include "shell/workspace.h"
#include "support/audio_analysis.h"
#include "support/fake_pc.h"
#include "support/musescore.h"
#include "support/note_groups.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;

void Export(const std::string& format, const std::vector<Group>& groups, const std::string& out) {
  WriteWholeFile("tune.ntz", NotesOf(groups));
  ASSERT_EQ(RunTunemill({"export", format, "tune.ntz", "-o", out}).status, 0);
}

bool Installed(const std::string& program) {
  return RunCommand({"sh", "-c", "command -v " + program}).status == 0;
}

// --- timidity ---

void AppendLe(std::string& out, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

std::string RiffChunk(const std::string& tag, std::string data) {
  if (data.size() % 2 != 0) data += '\0';
  std::string chunk = tag;
  AppendLe(chunk, static_cast<uint32_t>(data.size()), 4);
  return chunk + data;
}

std::string SfName(const std::string& name) { return (name + std::string(20, '\0')).substr(0, 20); }

// A SoundFont 2 of one preset: a looped sine of 440 Hz (ten periods of 100 samples at
// 44 kHz, root key 69) with instant attack and release, so that every note starts and stops
// where its events are.
std::string SineSoundFont() {
  std::string samples;
  for (int i = 0; i < 1000; ++i) {
    AppendLe(samples, static_cast<uint16_t>(std::lround(16000 * std::sin(2 * M_PI * i / 100))), 2);
  }
  samples += std::string(92, '\0');  // 46 silent samples end every sample
  auto words = [](std::initializer_list<int> values) {
    std::string out;
    for (int value : values) AppendLe(out, static_cast<uint16_t>(value), 2);
    return out;
  };
  auto dwords = [](std::initializer_list<uint32_t> values) {
    std::string out;
    for (uint32_t value : values) AppendLe(out, value, 4);
    return out;
  };
  const std::string info = RiffChunk("ifil", words({2, 1})) +
                           RiffChunk("isng", std::string("EMU8000\0", 8)) +
                           RiffChunk("INAM", std::string("Sine\0", 5));
  std::string sample_header = SfName("Sine") + dwords({0, 1000, 0, 1000, 44000});
  sample_header += std::string{69, 0} + words({0, 1});
  sample_header += SfName("EOS") + std::string(26, '\0');
  const std::string pdta =
      RiffChunk("phdr", SfName("Sine") + words({0, 0, 0}) + dwords({0, 0, 0}) + SfName("EOP") +
                            words({0, 0, 1}) + dwords({0, 0, 0})) +
      RiffChunk("pbag", words({0, 0, 1, 0})) + RiffChunk("pmod", std::string(10, '\0')) +
      RiffChunk("pgen", words({41, 0, 0, 0})) +
      RiffChunk("inst", SfName("Sine") + words({0}) + SfName("EOI") + words({1})) +
      RiffChunk("ibag", words({0, 0, 4, 0})) + RiffChunk("imod", std::string(10, '\0')) +
      // release and attack 1 ms, loop on, sample 0
      RiffChunk("igen", words({38, -12000, 34, -12000, 54, 1, 53, 0, 0, 0})) +
      RiffChunk("shdr", sample_header);
  const std::string body = "sfbk" + RiffChunk("LIST", "INFO" + info) +
                           RiffChunk("LIST", "sdta" + RiffChunk("smpl", samples)) +
                           RiffChunk("LIST", "pdta" + pdta);
  return RiffChunk("RIFF", body);
}

// The samples of a 16-bit mono WAV file.
std::vector<float> WavSamples(const std::string& wav, int& rate_hz) {
  std::vector<float> samples;
  size_t at = 12;
  while (at + 8 <= wav.size()) {
    std::string tag = wav.substr(at, 4);
    uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<uint8_t>(wav[at + 4 + i]);
    if (tag == "fmt ") {
      rate_hz = static_cast<uint8_t>(wav[at + 12]) | static_cast<uint8_t>(wav[at + 13]) << 8 |
                static_cast<uint8_t>(wav[at + 14]) << 16;
    } else if (tag == "data") {
      for (size_t i = at + 8; i + 1 < at + 8 + size && i + 1 < wav.size(); i += 2) {
        int16_t value = static_cast<int16_t>(static_cast<uint8_t>(wav[i]) |
                                             static_cast<uint8_t>(wav[i + 1]) << 8);
        samples.push_back(value / 32768.0f);
      }
    }
    at += 8 + size + size % 2;
  }
  return samples;
}

TEST(MidiExportPeers, TimidityPlaysEveryGroupAtItsSlot) {
  ASSERT_TRUE(Installed("timidity")) << "timidity is needed: scripts/deps.sh test";
  TempDir folder;
  // Notes of 1 to 40 slots between rests, so that each one starts and stops in silence. The
  // pitches stay where a period is short beside the 2 ms allowed.
  const std::vector<Group> groups = {{143, 5}, {57, 1},  {143, 3},  {48, 2},  {143, 4},
                                     {72, 3},  {143, 1}, {96, 8},   {143, 7}, {61, 16},
                                     {143, 2}, {84, 40}, {143, 10}, {115, 5}, {143, 6}};
  Export("midi", groups, "tune.mid");
  WriteWholeFile("sine.sf2", SineSoundFont());
  // timidity reads the system's timidity.cfg before the one given with -c, and a plain
  // `soundfont` line would only add a font looked in after the programs that file maps to
  // its own (a General MIDI font, freepats). A later mapping replaces an earlier one: every
  // program of bank 0 maps to the sine.
  std::string config = "bank 0\n";
  for (int program = 0; program < 128; ++program) {
    config +=
        std::to_string(program) + " %font " + (folder.Path() / "sine.sf2").string() + " 0 0\n";
  }
  WriteWholeFile("sine.cfg", config);
  CommandResult render =
      RunCommand({"timidity", "-c", "sine.cfg", "-OwM", "-s", "48000", "-EFreverb=0", "-EFchorus=0",
                  "--preserve-silence", "-o", "tune.wav", "tune.mid"});
  ASSERT_EQ(render.status, 0) << render.output;
  int rate_hz = 0;
  const std::vector<float> samples = WavSamples(ReadWholeFile("tune.wav"), rate_hz);
  ASSERT_EQ(rate_hz, 48000);

  int slot = 0;
  for (const Group& group : groups) {
    const double start_s = slot / 32.0;
    const double end_s = (slot + group.slot_count) / 32.0;
    slot += group.slot_count;
    if (group.code == 143) continue;
    const double freq_hz = 440 * std::pow(2.0, (group.code - 57) / 12.0);
    const size_t first = static_cast<size_t>(start_s * rate_hz);
    const size_t last = static_cast<size_t>(end_s * rate_hz);
    ASSERT_LT(last + rate_hz / 50, samples.size());
    const std::span<const float> all(samples);
    const double level = 0.5 * audio_analysis::Peak(all, first, last);
    // The note is heard from the first sample above half its level to the last one, looked
    // for within 10 ms around where it belongs.
    const size_t margin = static_cast<size_t>(0.01 * rate_hz);
    size_t heard_from = first - margin;
    while (heard_from < last && std::abs(samples[heard_from]) < level) ++heard_from;
    size_t heard_to = last + margin;
    while (heard_to > first && std::abs(samples[heard_to]) < level) --heard_to;
    EXPECT_NEAR(heard_from / double(rate_hz), start_s, 0.002) << "start of code " << group.code;
    EXPECT_NEAR(heard_to / double(rate_hz), end_s, 0.002) << "end of code " << group.code;
    const double measured_hz =
        audio_analysis::PeakFrequencyHz(all.subspan(first, last - first), rate_hz, 20, 20000);
    EXPECT_NEAR(measured_hz / freq_hz, 1.0, 0.005) << "pitch of code " << group.code;
  }
}

// --- mido ---

TEST(MidiExportPeers, MidoReadsTheEventsBack) {
  // Debian's python3-mido belongs to Debian's python3, whatever else is first on PATH.
  ASSERT_TRUE(RunCommand({"/usr/bin/python3", "-I", "-c", "import mido"}).status == 0)
      << "python3-mido is needed: scripts/deps.sh test";
  TempDir folder;
  Export("midi", {{143, 2}, {57, 3}, {60, 1}, {143, 4}, {0, 2}, {115, 1}, {130, 2}}, "tune.mid");
  const char* script = R"(
import mido, sys
song = mido.MidiFile(sys.argv[1])
print(song.type, song.ticks_per_beat, len(song.tracks), round(song.length * 32, 6))
tick = 0
for m in song.tracks[0]:
    tick += m.time
    if m.type in ('note_on', 'note_off'):
        print(m.type, tick, m.channel, m.note, m.velocity)
    elif m.type == 'set_tempo':
        print('tempo', tick, m.tempo)
    elif m.type == 'time_signature':
        print('time', tick, m.numerator, m.denominator)
    elif m.type == 'track_name':
        print('name', tick, m.name)
    else:
        print(m.type, tick)
)";
  CommandResult read = RunCommand({"/usr/bin/python3", "-I", "-c", script, "tune.mid"});
  ASSERT_EQ(read.status, 0);
  // 12 ticks a slot; the rests are the gaps; the end of track closes the last rest.
  EXPECT_EQ(read.output,
            "0 96 1 15.0\n"
            "name 0 tune.ntz\n"
            "tempo 0 250000\n"
            "time 0 4 4\n"
            "note_on 24 0 69 100\n"
            "note_off 60 0 69 0\n"
            "note_on 60 0 72 100\n"
            "note_off 72 0 72 0\n"
            "note_on 120 0 12 100\n"
            "note_off 144 0 12 0\n"
            "note_on 144 0 127 100\n"
            "note_off 156 0 127 0\n"
            "end_of_track 180\n");
}

// --- beep ---

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

TEST(BeepScriptPeers, PlaysTheTuneThroughBeep) {
  TempDir folder;
  // Long enough for several lines of beep; rests inside, at the start and at the end.
  std::vector<Group> groups = {{143, 3}};
  for (int i = 0; i < 15000; ++i) {
    groups.push_back({i % 123, 1 + i % 4});
    if (i % 9 == 0) groups.push_back({i % 2 == 0 ? 143 : 130, 1 + i % 3});
  }
  groups.push_back({143, 5});
  Export("beep", groups, "tune.sh");
  EXPECT_NE(fs::status("tune.sh").permissions() & fs::perms::owner_exec, fs::perms::none);
  ASSERT_EQ(RunCommand({"sh", "-n", "tune.sh"}).status, 0);

  fs::create_directory("bin");
  WriteWholeFile("bin/beep", "#!/bin/sh\necho \"$*\" >> \"$BEEP_LOG\"\n");
  fs::permissions("bin/beep", fs::perms::owner_all);
  ASSERT_EQ(RunCommand({"env", "PATH=" + (folder.Path() / "bin").string() + ":" + getenv("PATH"),
                        "BEEP_LOG=" + (folder.Path() / "beep.log").string(), "sh", "tune.sh"})
                .status,
            0);
  // The tones and the delays after them, in order, against the groups at 31 ms a slot.
  std::string heard;
  int lines = 0;
  std::istringstream log(ReadWholeFile("beep.log"));
  for (std::string line; std::getline(log, line); ++lines) {
    // Each run of beep ends where the tune rests, as the next run starts late.
    EXPECT_NE(line.find(" -D ", line.size() - 10), std::string::npos) << line.substr(0, 40);
    for (const std::string& word : Words(line)) {
      if (word == "-n") continue;
      heard += word[0] == '-' ? "\n" + word : " " + word;
    }
  }
  std::string expected;
  for (size_t i = 1; i < groups.size(); ++i) {
    const std::string ms = std::to_string(groups[i].slot_count * 31);
    if (groups[i].code == 143 || groups[i].code == 130) {
      expected += "\n-D " + ms;
    } else {
      expected += "\n-f " + std::to_string(FrequencyTable[groups[i].code]) + "\n-l " + ms;
    }
  }
  EXPECT_EQ(heard, expected);
  EXPECT_EQ(lines, 3);
  EXPECT_NE(ReadWholeFile("tune.sh").find("\nsleep 0.093\n"), std::string::npos);
}

TEST(BeepScriptPeers, RealBeepAcceptsEveryLine) {
  ASSERT_TRUE(Installed("beep")) << "beep is needed: scripts/deps.sh test";
  TempDir folder;
  // The lowest and the highest codes beep sounds, a rest between; short, as the real beep
  // may play it.
  Export("beep", {{0, 1}, {2, 1}, {143, 1}, {57, 1}, {115, 1}, {122, 1}, {143, 2}}, "tune.sh");
  std::istringstream script(ReadWholeFile("tune.sh"));
  int beep_lines = 0;
  for (std::string line; std::getline(script, line);) {
    if (line.rfind("beep ", 0) != 0) continue;
    ++beep_lines;
    CommandResult beep = RunCommand({"sh", "-c", line + " 2>&1"});
    // Without a speaker device beep fails saying so; a bad option shows its usage.
    EXPECT_EQ(beep.output.find("Usage"), std::string::npos) << line << "\n" << beep.output;
    if (beep.status != 0) {
      EXPECT_NE(beep.output.find("evice"), std::string::npos) << line << "\n" << beep.output;
    }
  }
  EXPECT_EQ(beep_lines, 1);
}

// --- MusicXML ---

TEST(MusicXmlExportPeers, MuseScoreAndMusicxml2lyOpenEveryScore) {
  ASSERT_TRUE(Installed("mscore3")) << "musescore3 is needed: scripts/deps.sh test";
  ASSERT_TRUE(Installed("musicxml2ly")) << "lilypond is needed: scripts/deps.sh test";
  TempDir folder;
  std::vector<std::vector<Group>> tunes = {
      {{60, 1}},
      {{143, 3}, {49, 40}, {143, 7}, {48, 17}, {57, 3}, {120, 2}},
      {{0, 31}, {119, 33}, {143, 64}, {70, 5}},
      {{24, 20}, {30, 12}, {143, 4}, {40, 8}},  // in the bass clef
  };
  std::vector<Group> every_code;
  for (int code = 0; code <= 119; ++code) every_code.push_back({code, 1 + code % 37});
  tunes.push_back(every_code);
  std::string jobs = "[";
  for (size_t i = 0; i < tunes.size(); ++i) {
    std::string name = "tune" + std::to_string(i);
    Export("musicxml", tunes[i], name + ".musicxml");
    jobs += std::string(i == 0 ? "" : ",") + "{\"in\":\"" + name + ".musicxml\",\"out\":\"" + name +
            ".pdf\"}";
    CommandResult ly =
        RunCommand({"sh", "-c", "musicxml2ly -o " + name + ".ly " + name + ".musicxml 2>&1"});
    EXPECT_EQ(ly.status, 0) << ly.output;
    EXPECT_EQ(ly.output.find("rror"), std::string::npos) << ly.output;
    EXPECT_GT(fs::file_size(name + ".ly"), 0u);
  }
  CommandResult musescore = RunMuseScore(folder, jobs + "]");
  EXPECT_EQ(musescore.status, 0) << musescore.output;
  // MuseScore converts a file it finds invalid all the same, saying so.
  EXPECT_EQ(musescore.output.find("not a valid"), std::string::npos) << musescore.output;
  EXPECT_EQ(musescore.output.find("rror"), std::string::npos) << musescore.output;
  for (size_t i = 0; i < tunes.size(); ++i) {
    EXPECT_GT(fs::file_size("tune" + std::to_string(i) + ".pdf"), 1000u);
  }
}

}  // namespace
