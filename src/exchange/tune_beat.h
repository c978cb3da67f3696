#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "exchange/note_groups.h"

// The beat of a tune: what a musician would have written, found from the groups alone. A
// note file remembers no tempo, so the tempo, the grid of the note values and the meter are
// guessed from where the groups start (see FindBeat).
//
// Written time is counted in ticks, 48 a quarter note, which holds a sixty-fourth (3 ticks)
// and the triplets down to the thirty-second's (4 ticks). At a tempo of T quarters a minute
// a tick lasts 60 / T / 48 s, 40 / T slots.
constexpr int kTicksPerQuarter = 48;

struct Meter {
  int beats = 4;
  int beat_type = 4;
  int BarTicks() const { return beats * 4 * kTicksPerQuarter / beat_type; }
  // The ticks of the beat that bars are felt in: a dotted quarter in 6/8.
  int BeatTicks() const {
    return beat_type == 8 && beats % 3 == 0 ? 3 * kTicksPerQuarter / 2 : BarTicks() / beats;
  }
  bool operator==(const Meter&) const = default;
};

struct TuneBeat {
  int tempo_bpm = 240;  // quarter notes a minute
  int grid_ticks = 6;   // the shortest note value the tune needs, in ticks
  Meter meter;
  int pickup_ticks = 0;  // the written time before the first bar line: the first beat's phase
  double grid_phase_slots = 0;    // where the grid starts, from slot 0 (a recording's delay)
  double worst_offset_slots = 0;  // the largest distance of a group's start from the grid
  bool exact = true;              // every start within half a slot: it reads back as it is
  // Whether a beat was found (or given): false for the slot grid at 240 a minute in
  // thirty-seconds, which every tune fits and which explains none.
  bool found = false;

  // The shortest value's length in slots, not a whole number in general (an eighth at 180
  // a minute is 5 1/3 slots).
  double GridSlots() const { return grid_ticks * 40.0 / tempo_bpm; }
};

// What the command line asks of a notation writer.
struct BeatRequest {
  bool exact = false;     // --exact: slot-exact, as at 240 a minute in thirty-seconds
  bool quantize = false;  // --quantize: the nearest grid even in RTTTL and PLAY strings
  int tempo_bpm = 0;      // --tempo; 0 to find it
  Meter meter{0, 0};      // --meter; beats 0 to find it
  bool operator==(const BeatRequest&) const = default;
};

// The beat that fits `groups` best (see the README for how it chooses). A tune that came in
// through an import fits exactly; a recording fits within the player's own timing. The slot
// grid at 240 a minute in thirty-seconds, today's exact writing, is the last resort, and is
// what `request.exact` asks for. `request`'s tempo and meter, when given, are kept.
TuneBeat FindBeat(const std::vector<NoteGroup>& groups, const BeatRequest& request = {});

// One note or rest as written at a beat: its code, where it starts and how long it lasts, in
// ticks. Two notes of the same code one after the other are two strikes: in the note file,
// the first ends a slot early (a one-slot break), as the readers write repeated notes.
struct BeatNote {
  uint8_t code;
  int64_t start_tick;
  int64_t tick_count;
  bool IsRest() const { return code == kRestCode; }
};

// The name of a grid's value: "eighth", "sixteenth triplet".
std::string ValueName(int ticks);

struct BeatNotes {
  std::vector<BeatNote> notes;  // back to back from tick 0, none of 0 ticks
  int moved_count = 0;          // notes that do not start or end where they did
  double most_moved_slots = 0;  // the farthest one of them moved
};

// The groups on the beat's grid: each start moves to its nearest grid point, a one-slot rest
// between two groups of the same code is the break between two strikes, and the last rest
// reaches the end of the tune.
BeatNotes NotesAtBeat(const std::vector<NoteGroup>& groups, const TuneBeat& beat);

// The slot a written time falls in as every reader takes it: the running total of exact
// times, rounded half up.
int64_t SlotAtTick(int64_t tick, int tempo_bpm);

// The note file that `notes` read back as at `tempo_bpm`, by that rule and the break before a
// repeated note (a note of one slot keeps its slot).
std::vector<uint8_t> NoteFileAtBeat(const std::vector<BeatNote>& notes, int tempo_bpm);

// A line for standard error when the grid moved notes: "12 notes moved to the nearest eighth
// at 180 a minute, by at most 1.5 slots (47 ms)"; empty when none did.
std::string MovedNotice(const BeatNotes& notes, const TuneBeat& beat);

// One written note value: its ticks, how many dots, and whether it is a triplet's (two thirds
// of the plain value: 3 in the time of 2).
struct NoteValue {
  int ticks;
  int base_ticks;  // the plain value's ticks before dots and the triplet: 48 for a quarter
  int dots;
  bool triplet;
};

// A written piece of a note: a value, cut at bar lines and where the length needs two
// values, tied to the next piece of the same note.
struct BeatPiece {
  uint8_t code;
  NoteValue value;
  bool tie_to_next;
  bool starts_bar;  // the first piece of a bar (the pickup counts as a bar)
  int bar_number;   // from 1; the pickup is bar 0 when there is one
};

// The notes cut into bars of the beat's meter (after its pickup) and into note values from
// a whole note down to a sixty-fourth, dotted once, and the triplets; the last bar is filled
// with a rest.
std::vector<BeatPiece> PiecesAtBeat(const std::vector<BeatNote>& notes, const TuneBeat& beat);

// The values a length is written as, longest first, each a single written value with a tie
// between them; empty when it cannot be (no multiple of what the values can make).
std::vector<NoteValue> ValuesOf(int64_t ticks);

// The lengths (in ticks, by their index in `lengths`) that add up to a note's ticks at the
// least cost, each length costing its `costs` entry: how a writer spells a note at the beat
// in the values its format has. The table covers sums below kMostTicks.
class LengthSums {
 public:
  static constexpr int kMostTicks = 2 * 192;
  LengthSums(std::span<const int> lengths, std::span<const int> costs);
  // False when no lengths add up to `ticks` (a triplet's length in a format without them).
  bool Of(int64_t ticks, std::vector<size_t>& chosen) const;

 private:
  std::vector<int> lengths_;
  std::vector<int> last_;  // for each sum, the length that ends its cheapest spelling, or -1
};
