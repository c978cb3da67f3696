#include <array>
#include <filesystem>

#include "exchange/arduino_sketch.h"
#include "exchange/beep_script.h"
#include "exchange/midi_notes.h"
#include "exchange/musicxml.h"
#include "exchange/play_reader.h"
#include "exchange/play_strings.h"
#include "exchange/rtttl_reader.h"
#include "exchange/rtttl_writer.h"
#include "exchange/text_tune.h"
#include "exchange/tune_format.h"
#include "shell/workspace.h"

// The tables of the tune formats. A new format is its file in exchange/ and its line here.

namespace {

constexpr std::string_view kMidiOptions[] = {"--track", "--channel", "--transpose", "--cut"};
constexpr std::string_view kRtttlOptions[] = {"--tune", "--cut"};

// The order of the readers is the order of --from's choices and of the sniffers' turns.
constexpr std::array kReaders = {
    // clang-format off
    TuneReader{"midi",  "MIDI",         LooksLikeMidi,  ReadMidiTune,  kMidiOptions,  kAnyLength},
    TuneReader{"rtttl", "RTTTL",        LooksLikeRtttl, ReadRtttlTune, kRtttlOptions, kMaxTextBytes, kTextTooLong},
    TuneReader{"play",  "PLAY strings", nullptr,        ReadPlayTune,  {},            kMaxTextBytes, kTextTooLong},
    // clang-format on
};

constexpr std::string_view kRtttlWriterOptions[] = {"--name"};
constexpr std::string_view kArduinoOptions[] = {"--pin"};
constexpr std::string_view kPlayWriterOptions[] = {"--basic"};

// The order of the writers is the order of `export --help`.
constexpr std::array kWriters = {
    // clang-format off
    TuneWriter{"midi",     "Standard MIDI File for sequencers and synthesizers", WriteMidiTune,     {}},
    TuneWriter{"musicxml", "MusicXML 3.1 score for notation programs",           WriteMusicXmlTune, {}},
    TuneWriter{"beep",     "shell script that plays it with beep(1)",            WriteBeepTune,     {}, true},
    TuneWriter{"rtttl",    "RTTTL ringtone line for buzzers, at b=240: a 32nd note is a slot", WriteRtttlTune, kRtttlWriterOptions},
    TuneWriter{"arduino",  "Arduino sketch that plays it with tone()",           WriteArduinoTune,  kArduinoOptions, false, true},
    TuneWriter{"play",     "BASIC PLAY strings, or with --basic a program",      WritePlayTune,     kPlayWriterOptions},
    // clang-format on
};

// The order of the options is the order in which a refused one is reported.
constexpr std::array kOptions = {
    // clang-format off
    TuneOption{"--track"},
    TuneOption{"--channel"},
    TuneOption{"--transpose"},
    TuneOption{"--tune", "chooses among the tunes of an RTTTL file"},
    TuneOption{"--cut", "", true},
    TuneOption{"--name", "", false, RtttlNameProblem},
    TuneOption{"--pin"},
    TuneOption{"--basic"},
    // clang-format on
};

}  // namespace

std::span<const TuneReader> TuneReaders() { return kReaders; }
std::span<const TuneWriter> TuneWriters() { return kWriters; }
std::span<const TuneOption> TuneOptions() { return kOptions; }

const TuneReader* FindTuneReader(std::string_view name) {
  for (const TuneReader& reader : kReaders) {
    if (reader.name == name) return &reader;
  }
  return nullptr;
}

const TuneWriter* FindTuneWriter(std::string_view name) {
  for (const TuneWriter& writer : kWriters) {
    if (writer.name == name) return &writer;
  }
  return nullptr;
}

std::string TooLongForANoteFile(int64_t slot_count) {
  return "the tune is " + std::to_string(slot_count) + " slots long, more than the " +
         std::to_string(kWorkspaceSize) + " of a note file (--cut keeps the first)";
}

std::string TuneTitleOf(std::string_view source_name) {
  return std::filesystem::path(source_name).filename().string();
}
