#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/midi_file.h"
#include "exchange/tune_format.h"
#include "shell/slot_length.h"
#include "exchange/one_voice.h"
#include "exchange/tune_beat.h"

// Note codes and MIDI: code c is MIDI note c + 12 (code 57, A 440, is MIDI note 69).

// The export's time base: 96 ticks a quarter note at 240 quarters a minute make a slot
// exactly 12 ticks and 1/32 s, and a 4/4 bar one second, as in the MusicXML export.
constexpr uint16_t kMidiTicksPerQuarter = 96;
constexpr uint32_t kMidiUsPerQuarter = 250000;
constexpr int kMidiTicksPerSlot = 12;
static_assert(kMidiUsPerQuarter / (kMidiTicksPerQuarter / kMidiTicksPerSlot) ==
              kRecordingSlotNs / 1000);

struct MidiExport {
  std::string bytes;
  int dropped_count = 0;    // groups of codes above MIDI note 127, written as silence
  TuneBeat beat{};          // the beat found, when it was looked for
  bool at_beat = false;     // written at that beat, not slot-exact
  std::string beat_notice;  // the notes the grid moved (--quantize), or empty
};

// A format 0 file: track name, tempo and time signature at time 0, one note per audible
// group, the end of track at the end of the last slot. At the tune's beat (its tempo, its
// meter, 96 ticks a quarter) when that reads back as the same note file, or when `request`
// asks to quantize; else slot-exact, 4/4 at 240 quarters a minute.
MidiExport ExportMidi(std::span<const uint8_t> notes, std::string_view track_name,
                      const BeatRequest& request = {});

struct MidiImportOptions {
  std::vector<int> tracks = {};    // numbered from 1; empty means every track
  std::vector<int> channels = {};  // 1..16; empty means every channel but 10, the drums
  int transpose_semitones = 0;
  bool cut = false;  // keep the first 62515 slots when notes go past them, instead of failing
  OneVoiceOptions one_voice = {};
};

struct MidiImport {
  std::string error;  // "" when `notes` holds the tune
  std::vector<uint8_t> notes;
  int moved_count = 0;                    // notes moved by whole octaves into the audible codes
  std::vector<std::string> notices = {};  // what the reduction to one voice left out
};

// One voice from the chosen tracks and channels: at each slot, the note sounding at the
// slot's middle that the chord rule chooses (by default the highest), or the rest code 143. A
// choice that takes no note is an error that says what the file holds instead.
MidiImport ImportMidi(const MidiSong& song, const MidiImportOptions& options);

// The reader and the writer of the table. A file is MIDI by its content when it begins
// with its header chunk, "MThd".
bool LooksLikeMidi(std::string_view bytes);
TuneRead ReadMidiTune(std::string_view bytes, const TuneReadOptions& options);
TuneWritten WriteMidiTune(std::span<const uint8_t> notes, const TuneWriteOptions& options);
