#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Standard MIDI Files, reduced to what a one-voice tune needs: the notes of each track, the
// tempo map and where each track ends. Reader and writer are our own (see midi_file.cpp).

struct MidiNoteEvent {
  int64_t tick;
  uint8_t channel;  // 0..15; the drums are channel 9 (shown to users as 10)
  uint8_t key;      // MIDI note number, 69 = A 440
  bool on;          // a note-on with velocity 0 arrives as an off
};

struct MidiTempo {
  int64_t tick;
  uint32_t us_per_quarter;
};

struct MidiTrack {
  std::vector<MidiNoteEvent> notes;
  int64_t end_tick = 0;  // the end-of-track event, or the last event when there is none
};

struct MidiSong {
  int format = 0;
  // Either ticks per quarter note (the tempo map applies), or SMPTE: frames per second x
  // ticks per frame, where time is fixed and tempo events do not count.
  int ticks_per_quarter = 0;
  double smpte_frames_per_second = 0;
  int ticks_per_frame = 0;
  std::vector<MidiTrack> tracks;
  std::vector<MidiTempo> tempos;  // from every track, in the order read
};

// Parses a whole file. Gives "" and fills `song`, or the reason the file cannot be read, as
// one short phrase for an error line.
std::string ParseMidiFile(std::string_view bytes, MidiSong& song);

// One event for the writer: its time and its bytes after the delta time (status and data, or
// FF type length data for a meta event).
struct MidiOutEvent {
  int64_t tick;
  std::string bytes;
};

std::string MetaEvent(uint8_t type, std::string_view data);

// A format 0 file with one track holding `events` (in time order) and then the end of
// track at `end_tick`.
std::string WriteMidiFormat0(uint16_t ticks_per_quarter, const std::vector<MidiOutEvent>& events,
                             int64_t end_tick);
