#pragma once

// Tunes as a musician writes them: a tempo, a meter and note values, spelled in RTTTL, PLAY
// strings and MIDI, and played by hand into 1/32 s slots with uneven timing. For the tests of
// the beat: what comes back should be what was written.

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/midi_builder.h"

namespace written_tunes {

struct WrittenNote {
  int division;  // 1 a whole note, 4 a quarter ...
  bool dotted;
  bool triplet;  // two thirds of its value, three in the time of two
  int code;      // 143 for a rest; octave x 12 + semitone, 48 middle C
  // In ticks of 48 a quarter note.
  int Ticks() const { return 192 / division * (dotted ? 3 : 2) / 2 * (triplet ? 2 : 3) / 3; }
};

// "4c5 8.d#5 8p t8e5": [t]DIVISION[.]PITCH, where t marks a triplet's note and PITCH is p (a
// rest) or a letter, perhaps #, and the octave.
inline std::vector<WrittenNote> Melody(const std::string& text) {
  std::vector<WrittenNote> notes;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    WrittenNote note{0, false, false, 143};
    size_t at = 0;
    if (word[at] == 't') {
      note.triplet = true;
      ++at;
    }
    while (word[at] >= '0' && word[at] <= '9')
      note.division = note.division * 10 + (word[at++] - '0');
    if (word[at] == '.') {
      note.dotted = true;
      ++at;
    }
    if (word[at] != 'p') {
      static const std::string kLetters = "cdefgab";
      static const int kSemitones[] = {0, 2, 4, 5, 7, 9, 11};
      int semitone = kSemitones[kLetters.find(word[at++])];
      if (word[at] == '#') {
        ++semitone;
        ++at;
      }
      note.code = (word[at] - '0') * 12 + semitone;
    }
    notes.push_back(note);
  }
  return notes;
}

struct WrittenTune {
  const char* what;
  int tempo_bpm;
  int beats;  // the meter, beats of 1/beat_type
  int beat_type;
  std::string melody;
  bool HasTriplets() const {
    for (const WrittenNote& note : Melody(melody)) {
      if (note.triplet) return true;
    }
    return false;
  }
};

// Tempos from 40 to 300 in each meter, with dotted values, rests and triplets. No two notes
// of one pitch follow each other: a reader joins them.
inline const std::vector<WrittenTune>& TuneTable() {
  static const std::vector<WrittenTune> tunes = {
      {"a slow air in 4/4", 40, 4, 4,
       "4c5 8d5 8e5 4.f5 8g5 4a5 4p 2g5 4e5 8f5 8d5 4.c5 8p 4e5 2d5 4c5"},
      {"a waltz in 3/4", 63, 3, 4,
       "2g4 4b4 2d5 4p 4c5 8b4 8a4 4g4 2.e5 2f#5 4d5 2.g5 4e5 4c5 4a4 2g4 4p"},
      {"a march in 2/4, five bars", 100, 2, 4,
       "8c5 8e5 8g5 8e5 4c6 4g5 8.a5 16g5 8f5 8e5 4d5 8p 8g4 4c5 4p"},
      {"a jig in 6/8", 125, 6, 8,
       "4g5 8e5 4d5 8b4 4c5 8e5 4d5 8p 4g5 8a5 4b5 8g5 4.a5 4.p 4g5 8e5 4d5 8b4 4.c5 4.p"},
      {"the ringtone", 180, 3, 4, "8e6 8d6 4f#5 4g#5 8c#6 8b5 4d5 4e5 8b5 8a5 4c#5 4e5 2.a5"},
      {"a reel in 4/4 in sixteenths", 200, 4, 4,
       "16g5 16a5 8b5 8g5 16e5 16f#5 8g5 8d5 16b4 16c5 8d5 8b4 4g4 8p 8d5 16e5 16f#5 8g5 8a5 8.b5 "
       "16a5 8g5 8e5 8d5 8b4 4g4 4a4 4b4 2g4"},
      {"dotted eighths at 240", 240, 4, 4,
       "8.c5 16d5 8.e5 16f5 4g5 4e5 8.f5 16e5 8.d5 16c5 2d5 8.e5 16f5 8.g5 16a5 4b5 4g5 2c6 2p"},
      {"a polka at 300 in 2/4", 300, 2, 4, "4c5 4e5 4g5 4e5 2c6 4g5 4p 4a5 4f5 4d5 4f5 2c5 4p"},
      {"eighth triplets at 120", 120, 4, 4,
       "8c5 8d5 t8e5 t8f5 t8g5 4a5 4p 8g5 8f5 t8e5 t8d5 t8c5 4d5 4p t8e5 t8f5 t8g5 t8a5 t8b5 t8c6 "
       "2d6 4p"},
  };
  return tunes;
}

// The tune as found in its most plain writing: above 240 a minute, the same sound at half the
// tempo in values half as long (twice the division).
inline int FoundTempo(const WrittenTune& tune) {
  return tune.tempo_bpm > 240 ? tune.tempo_bpm / 2 : tune.tempo_bpm;
}
inline int FoundDivisionFactor(const WrittenTune& tune) { return tune.tempo_bpm > 240 ? 2 : 1; }

inline std::string RtttlOf(const WrittenTune& tune, const std::string& name = "tune") {
  static const char* kNames[] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};
  std::string line = name + ":d=4,o=5,b=" + std::to_string(tune.tempo_bpm) + ":";
  bool first = true;
  for (const WrittenNote& note : Melody(tune.melody)) {
    if (!first) line += ',';
    first = false;
    line += std::to_string(note.division);
    line += note.code == 143 ? std::string("p")
                             : std::string(kNames[note.code % 12]) + std::to_string(note.code / 12);
    if (note.dotted) line += '.';
  }
  return line + "\n";
}

// PLAY at its tempo, legato; a triplet's note is L of one and a half times its division.
inline std::string PlayOf(const WrittenTune& tune) {
  static const char* kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  std::string text = "T" + std::to_string(tune.tempo_bpm) + "ML";
  for (const WrittenNote& note : Melody(tune.melody)) {
    const int length = note.triplet ? note.division * 3 / 2 : note.division;
    if (note.code == 143) {
      text += "P" + std::to_string(length);
    } else {
      text += "O" + std::to_string(note.code / 12 - 1) + kNames[note.code % 12] +
              std::to_string(length);
    }
    if (note.dotted) text += '.';
  }
  return text + "\n";
}

// A format 0 file at 480 ticks a quarter and the tempo's nearest microseconds a quarter,
// each note held to the next.
inline std::string MidiOf(const WrittenTune& tune) {
  using namespace midi_builder;
  std::string events = At(0, Tempo(static_cast<uint32_t>(std::lround(60e6 / tune.tempo_bpm))));
  uint32_t rest = 0;
  for (const WrittenNote& note : Melody(tune.melody)) {
    const uint32_t ticks = static_cast<uint32_t>(note.Ticks()) * 10;
    if (note.code == 143) {
      rest += ticks;
      continue;
    }
    events += At(rest, On(0, note.code + 12)) + At(ticks, Off(0, note.code + 12));
    rest = 0;
  }
  events += At(rest, kEndOfTrack);
  return File(0, 480, {events});
}

// The tune played by hand into 1/32 s slots: each note starts up to `jitter_ms` late, by a
// fixed sequence of random numbers, and is let go a slot or two before the next.
inline std::vector<uint8_t> Played(const WrittenTune& tune, double jitter_ms, uint32_t seed = 11) {
  struct Start {
    double slot;
    int code;
  };
  std::vector<Start> starts;
  double at_ms = 250;  // the first key comes a moment after the recording starts
  for (const WrittenNote& note : Melody(tune.melody)) {
    seed = seed * 1103515245 + 12345;
    const double jitter = (seed >> 8) % 1001 / 1000.0 * jitter_ms;
    starts.push_back({(at_ms + jitter) / 31.25, note.code});
    at_ms += note.Ticks() * 60000.0 / tune.tempo_bpm / 48;
  }
  const double end_slot = at_ms / 31.25;
  std::vector<uint8_t> notes(static_cast<size_t>(std::lround(end_slot)), 143);
  for (size_t i = 0; i < starts.size(); ++i) {
    if (starts[i].code == 143) continue;
    seed = seed * 1103515245 + 12345;
    const long first = std::lround(starts[i].slot);
    const long next =
        i + 1 < starts.size() ? std::lround(starts[i + 1].slot) : std::lround(end_slot);
    const long end = std::max(first + 1, next - 1 - static_cast<long>((seed >> 10) % 2));
    for (long slot = first; slot < end && slot < static_cast<long>(notes.size()); ++slot) {
      notes[static_cast<size_t>(slot)] = static_cast<uint8_t>(starts[i].code);
    }
  }
  return notes;
}

}  // namespace written_tunes
