#include "exchange/tune_beat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// A tempo is written as a whole number of quarters a minute (RTTTL's b=, PLAY's T, ABC's Q:),
// so a grid is P points a minute, P = tempo x points a quarter, and its points lie 1920 / P
// slots apart.
constexpr int kSlotsPerMinute = 1920;
constexpr int kLowestTempo = 20;
constexpr int kHighestTempo = 480;
// Where tempos are preferred, when grids fit equally well: a musician's metronome.
constexpr int kLowestUsualTempo = 40;
constexpr int kHighestUsualTempo = 240;
constexpr int kMiddleTempo = 120;
// A player's timing is told from chance only over a few bars: a handful of uneven starts lie
// near some grid or other.
constexpr size_t kFewestPlayedOnsets = 12;
// Grids of more points a minute, under two slots apart, are finer than a written tune needs
// at any usual tempo but the fastest: a recording's slots fit them.
constexpr int64_t kFinestWrittenGrid = kSlotsPerMinute / 2;
// A grid whose points lie less than 1.1 slots apart is the slot grid in disguise: it meets
// all but one slot in ten or more within half a slot, so that a tune of uneven lengths fits
// it exactly by chance. (A thirty-second note at 218 a minute is 1.1 slots.)
constexpr int64_t kFinestGrid = kSlotsPerMinute * 10 / 11;

// The grids a tune's shortest value can make, as points a quarter note: the plain values
// from the quarter to the sixty-fourth, and the triplets of the eighth, sixteenth and
// thirty-second.
constexpr std::array<int, 8> kPointsPerQuarter = {1, 2, 4, 8, 16, 3, 6, 12};
static_assert(kTicksPerQuarter % 16 == 0 && kTicksPerQuarter % 12 == 0);

// Where a group starts, once the break before a repeated note is read as part of the note
// before it.
struct Onset {
  uint8_t code;
  int64_t slot;
};

struct Timeline {
  std::vector<Onset> onsets;
  int64_t end_slot = 0;
};

bool IsBreak(const std::vector<NoteGroup>& groups, size_t i) {
  return i > 0 && i + 1 < groups.size() && groups[i].IsRest() && groups[i].slot_count == 1 &&
         !groups[i - 1].IsRest() && groups[i - 1].code == groups[i + 1].code;
}

Timeline TimelineOf(const std::vector<NoteGroup>& groups) {
  Timeline timeline;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (!IsBreak(groups, i)) timeline.onsets.push_back({groups[i].code, groups[i].first_slot});
  }
  if (!groups.empty()) timeline.end_slot = groups.back().first_slot + groups.back().slot_count;
  return timeline;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The slot that grid point k of P a minute falls in, rounded half up as the readers round.
int64_t SlotOfPoint(int64_t k, int64_t points_per_minute) {
  return FloorDiv(2 * kSlotsPerMinute * k + points_per_minute, 2 * points_per_minute);
}

// The grid point whose slot is `slot`, or -1 if none is.
int64_t PointAtSlot(int64_t slot, int64_t points_per_minute) {
  const int64_t below = slot * points_per_minute / kSlotsPerMinute;
  for (int64_t k = std::max<int64_t>(below - 1, 0); k <= below + 1; ++k) {
    if (SlotOfPoint(k, points_per_minute) == slot) return k;
  }
  return -1;
}

// The grid points of every onset and of the end into `points`, when each lies on the grid of
// P a minute within half a slot, as the readers round; false when one does not. `points`
// keeps its room from one grid to the next: most grids fail at the first few onsets, and
// the search tries some two thousand.
bool ExactPoints(const Timeline& timeline, int64_t points_per_minute, std::vector<int64_t>& points,
                 double* total_offset = nullptr, double* worst_offset = nullptr) {
  points.clear();
  int64_t offsets = 0;  // in 1/P slots
  int64_t worst = 0;
  auto add = [&](int64_t slot) {
    const int64_t k = PointAtSlot(slot, points_per_minute);
    if (k < 0 || (!points.empty() && k <= points.back())) return false;
    points.push_back(k);
    const int64_t offset = std::abs(slot * points_per_minute - kSlotsPerMinute * k);
    offsets += offset;
    worst = std::max(worst, offset);
    return true;
  };
  for (const Onset& onset : timeline.onsets) {
    if (!add(onset.slot)) return false;
  }
  if (!add(timeline.end_slot)) return false;
  if (total_offset != nullptr) {
    *total_offset = static_cast<double>(offsets) / static_cast<double>(points_per_minute);
    *worst_offset = static_cast<double>(worst) / static_cast<double>(points_per_minute);
  }
  return true;
}

std::vector<int64_t> ExactPoints(const Timeline& timeline, int64_t points_per_minute) {
  std::vector<int64_t> points;
  if (!ExactPoints(timeline, points_per_minute, points)) points.clear();
  return points;
}

// Whether onset i is a player's release (see RoundedPoints).
bool IsRelease(const Timeline& timeline, size_t i, double grid) {
  if (i == 0 || timeline.onsets[i].code != kRestCode || timeline.onsets[i - 1].code == kRestCode) {
    return false;
  }
  const int64_t next_slot =
      i + 1 < timeline.onsets.size() ? timeline.onsets[i + 1].slot : timeline.end_slot;
  return static_cast<double>(next_slot - timeline.onsets[i].slot) < grid / 2;
}

// The grid point nearest each onset and the end, on the grid of P a minute from `phase`
// slots, never going back. A rest shorter than half the grid is a player's release, not a
// written rest: it belongs to the note before it.
std::vector<int64_t> RoundedPoints(const Timeline& timeline, int64_t points_per_minute,
                                   double phase) {
  const double grid = static_cast<double>(kSlotsPerMinute) / static_cast<double>(points_per_minute);
  std::vector<int64_t> points;
  points.reserve(timeline.onsets.size() + 1);
  auto nearest = [&](int64_t slot) {
    const int64_t k = std::llround((static_cast<double>(slot) - phase) / grid);
    return std::max<int64_t>(k, points.empty() ? 0 : points.back());
  };
  for (const Onset& onset : timeline.onsets) points.push_back(nearest(onset.slot));
  points.push_back(nearest(timeline.end_slot));
  points.front() = 0;
  for (size_t i = timeline.onsets.size(); i-- > 1;) {
    if (IsRelease(timeline, i, grid)) points[i] = points[i + 1];
  }
  return points;
}

// The grid points of a player's onsets within `tolerance_slots` of a grid of P a minute
// whose phase is found from them; empty when one lies farther. `worst` and `total` give the
// distances from the grid.
std::vector<int64_t> NearPoints(const Timeline& timeline, int64_t points_per_minute,
                                double tolerance_slots, double& phase, double& worst,
                                double& total) {
  const double grid = static_cast<double>(kSlotsPerMinute) / static_cast<double>(points_per_minute);
  // The first note's start sets the phase; the offsets of the others, centred, refine it.
  phase = 0;
  for (const Onset& onset : timeline.onsets) {
    if (onset.code != kRestCode) {
      phase = std::fmod(static_cast<double>(onset.slot), grid);
      break;
    }
  }
  auto offset = [&](int64_t slot) {
    const double from_phase = static_cast<double>(slot) - phase;
    return from_phase - std::round(from_phase / grid) * grid;
  };
  double lowest = 0;
  double highest = 0;
  // Only where notes start: a player lets a key go less exactly than he strikes it, so a rest
  // begins where the grid point nearest it says.
  for (size_t i = 0; i < timeline.onsets.size(); ++i) {
    if (timeline.onsets[i].code == kRestCode) continue;
    const double e = offset(timeline.onsets[i].slot);
    lowest = std::min(lowest, e);
    highest = std::max(highest, e);
    if (highest - lowest > 2 * tolerance_slots) return {};
  }
  phase += (lowest + highest) / 2;
  worst = 0;
  total = 0;
  for (size_t i = 0; i < timeline.onsets.size(); ++i) {
    if (timeline.onsets[i].code == kRestCode) continue;
    const double e = std::abs(offset(timeline.onsets[i].slot));
    worst = std::max(worst, e);
    total += e;
  }
  // A grid that a note falls through (its start and end on one point) does not explain it.
  std::vector<int64_t> points = RoundedPoints(timeline, points_per_minute, phase);
  for (size_t i = 0; i < timeline.onsets.size(); ++i) {
    if (timeline.onsets[i].code != kRestCode && points[i + 1] == points[i]) return {};
  }
  return points;
}

// How plainly a length reads: the quarter, the eighth and the eighth's triplet best, then the
// whole, the half, the sixteenth, the dotted half, quarter and eighth; anything else needs a
// tie or a rarer value.
int Plainness(int64_t ticks) {
  switch (ticks) {
    case 48:
    case 24:
    case 16:
      return 2;
    case 192:
    case 144:
    case 96:
    case 12:
    case 72:
    case 36:
      return 1;
    default:
      return 0;
  }
}

struct Candidate {
  int tempo_bpm = 0;
  int points_per_quarter = 0;
  int64_t points_per_minute = 0;
  std::vector<int64_t> points;
  bool usual_tempo = false;
  int64_t plainness = 0;
  int64_t value_count = 0;  // the notes and rests that last
  double total_offset = 0;
  double worst_offset = 0;
  double phase = 0;
  bool played = false;  // fits a player's timing, not a reader's rounding
};

// How round a tempo is, as metronome marks and ringtones have them: 180 before 179.
int Roundness(int tempo) { return tempo % 10 == 0 ? 2 : tempo % 5 == 0 ? 1 : 0; }

// Whether a is the better explanation: a usual tempo, then the plainer values, then the
// closer fit, then the tempo nearer 120, then the coarser grid.
bool Better(const Candidate& a, const Candidate& b) {
  if (a.usual_tempo != b.usual_tempo) return a.usual_tempo;
  if (a.plainness != b.plainness) return a.plainness > b.plainness;
  // Grids that a reader's rounding leaves a tune on are all as true: a short tune fits a few
  // tempos side by side, and the round one is what was written.
  if (!a.played && !b.played && Roundness(a.tempo_bpm) != Roundness(b.tempo_bpm)) {
    return Roundness(a.tempo_bpm) > Roundness(b.tempo_bpm);
  }
  if (std::abs(a.total_offset - b.total_offset) > 1e-6) return a.total_offset < b.total_offset;
  const double a_distance = std::abs(std::log(static_cast<double>(a.tempo_bpm) / kMiddleTempo));
  const double b_distance = std::abs(std::log(static_cast<double>(b.tempo_bpm) / kMiddleTempo));
  if (std::abs(a_distance - b_distance) > 1e-9) return a_distance < b_distance;
  if (a.points_per_minute != b.points_per_minute) {
    return a.points_per_minute < b.points_per_minute;
  }
  return a.points_per_quarter < b.points_per_quarter;
}

// Whether the values read as a musician writes them: on average plain ones. A grid fine
// enough fits any short tune within half a slot, and then explains nothing; its values are
// as uneven as the slots.
bool Plain(const Candidate& candidate) { return candidate.plainness >= candidate.value_count; }

// Each way of writing a grid of P a minute as a whole tempo and a grid value, scored.
void Consider(const std::vector<int64_t>& points, int64_t points_per_minute, int fixed_tempo,
              bool played, double phase, double worst, double total, Candidate& best) {
  for (int per_quarter : kPointsPerQuarter) {
    if (points_per_minute % per_quarter != 0) continue;
    const int64_t tempo = points_per_minute / per_quarter;
    if (fixed_tempo != 0 ? tempo != fixed_tempo : tempo < kLowestTempo || tempo > kHighestTempo) {
      continue;
    }
    Candidate candidate;
    candidate.tempo_bpm = static_cast<int>(tempo);
    candidate.points_per_quarter = per_quarter;
    candidate.points_per_minute = points_per_minute;
    candidate.usual_tempo = tempo >= kLowestUsualTempo && tempo <= kHighestUsualTempo;
    const int64_t point_ticks = kTicksPerQuarter / per_quarter;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      if (points[i + 1] == points[i]) continue;
      candidate.plainness += Plainness((points[i + 1] - points[i]) * point_ticks);
      ++candidate.value_count;
    }
    candidate.total_offset = total;
    candidate.worst_offset = worst;
    candidate.phase = phase;
    candidate.played = played;
    if (best.tempo_bpm == 0 || Better(candidate, best)) {
      candidate.points = points;
      best = std::move(candidate);
    }
  }
}

// Whether some tempo of the grid of P a minute can be written (the hand's, or a usual one).
bool Writable(int64_t points_per_minute, int fixed_tempo) {
  for (int per_quarter : kPointsPerQuarter) {
    if (points_per_minute % per_quarter != 0) continue;
    const int64_t tempo = points_per_minute / per_quarter;
    if (fixed_tempo != 0 ? tempo == fixed_tempo : tempo >= kLowestTempo && tempo <= kHighestTempo) {
      return true;
    }
  }
  return false;
}

// The meter and the pickup whose bar lines cut the fewest notes and whose beats the fewest
// syncopations, whose bars begin with a note or a rest and repeat their rhythm, and that end
// the tune on a bar line; 4/4 when the tune shows nothing better.
void FindMeter(const std::vector<BeatNote>& notes, int grid_ticks, bool fixed_meter,
               TuneBeat& beat) {
  static constexpr std::array<Meter, 4> kMeters = {{{4, 4}, {3, 4}, {2, 4}, {6, 8}}};
  const int64_t length = notes.empty() ? 0 : notes.back().start_tick + notes.back().tick_count;
  std::vector<bool> starts(static_cast<size_t>(length) + 1, false);
  for (const BeatNote& note : notes) starts[static_cast<size_t>(note.start_tick)] = true;
  auto lines_inside = [](int64_t from, int64_t to, int64_t phase, int64_t step) {
    // Lines phase + j x step with from < line < to.
    return std::max<int64_t>(0, FloorDiv(to - 1 - phase, step) - FloorDiv(from - phase, step));
  };
  int64_t best_cost = std::numeric_limits<int64_t>::max();
  for (const Meter& meter : kMeters) {
    if (fixed_meter && !(meter == beat.meter)) continue;
    const int64_t bar = meter.BarTicks();
    const int64_t beat_ticks = meter.BeatTicks();
    for (int64_t pickup = 0; pickup < bar; pickup += grid_ticks) {
      int64_t bar_cuts = 0;
      int64_t beat_cuts = 0;
      for (const BeatNote& note : notes) {
        if (note.IsRest()) continue;
        const int64_t end = note.start_tick + note.tick_count;
        const int64_t bars = lines_inside(note.start_tick, end, pickup, bar);
        bar_cuts += bars;
        // A note may last several beats from one; from between two, it is syncopated.
        const bool off_beat =
            ((note.start_tick - pickup) % beat_ticks + beat_ticks) % beat_ticks != 0;
        if (off_beat && lines_inside(note.start_tick, end, pickup, beat_ticks) > bars) ++beat_cuts;
      }
      // A tune repeats its rhythm bar after bar: count the bars whose onsets differ from the
      // bar before.
      int64_t rhythm_changes = 0;
      {
        int64_t bar_index = std::numeric_limits<int64_t>::min();
        uint64_t pattern = 0;
        uint64_t previous = 0;
        bool has_previous = false;
        auto close_bar = [&] {
          if (bar_index == std::numeric_limits<int64_t>::min()) return;
          if (has_previous && pattern != previous) ++rhythm_changes;
          previous = pattern;
          has_previous = true;
        };
        for (const BeatNote& note : notes) {
          const int64_t index = FloorDiv(note.start_tick - pickup, bar);
          if (index != bar_index) {
            close_bar();
            bar_index = index;
            pattern = 0;
          }
          const uint64_t position = static_cast<uint64_t>(note.start_tick - pickup - index * bar);
          pattern = pattern * 1000003u + position + 1 + (note.IsRest() ? 500 : 0);
        }
        close_bar();
      }
      int64_t empty_downbeats = 0;
      for (int64_t line = pickup; line < length; line += bar) {
        if (!starts[static_cast<size_t>(line)]) ++empty_downbeats;
      }
      const int64_t ends_off_bar = (length - pickup) % bar != 0 ? 1 : 0;
      // In quarters of a point; a change of rhythm counts by the length of the bars, so that
      // short bars do not lose for being many.
      const int64_t cost = 4 * (3 * bar_cuts + beat_cuts + 2 * empty_downbeats + ends_off_bar +
                                (pickup != 0 ? 1 : 0)) +
                           rhythm_changes * bar / kTicksPerQuarter;
      if (cost < best_cost) {
        best_cost = cost;
        beat.meter = meter;
        beat.pickup_ticks = static_cast<int>(pickup);
      }
    }
  }
}

BeatNotes NotesAtPoints(const Timeline& timeline, const std::vector<int64_t>& points,
                        const TuneBeat& beat, int points_per_quarter) {
  BeatNotes result;
  const int64_t point_ticks = kTicksPerQuarter / points_per_quarter;
  for (size_t i = 0; i < timeline.onsets.size(); ++i) {
    const int64_t ticks = (points[i + 1] - points[i]) * point_ticks;
    if (ticks == 0) continue;
    const uint8_t code = timeline.onsets[i].code;
    if (code == kRestCode && !result.notes.empty() && result.notes.back().IsRest()) {
      result.notes.back().tick_count += ticks;
    } else {
      result.notes.push_back({code, points[i] * point_ticks, ticks});
    }
  }
  // The notes that start or end elsewhere, and how far, in slots at the written tempo.
  auto offset = [&](size_t i) {
    const int64_t slot = i < timeline.onsets.size() ? timeline.onsets[i].slot : timeline.end_slot;
    const int64_t tick = points[i] * point_ticks;
    if (SlotAtTick(tick, beat.tempo_bpm) == slot) return 0.0;
    return std::max(1e-9, std::abs(static_cast<double>(tick) * 40.0 / beat.tempo_bpm -
                                   static_cast<double>(slot)));
  };
  for (size_t i = 0; i < timeline.onsets.size(); ++i) {
    if (timeline.onsets[i].code == kRestCode) continue;
    const double moved = std::max(offset(i), offset(i + 1));
    if (moved == 0) continue;
    ++result.moved_count;
    result.most_moved_slots = std::max(result.most_moved_slots, moved);
  }
  return result;
}

std::vector<uint8_t> NoteFileOfGroups(const std::vector<NoteGroup>& groups) {
  std::vector<uint8_t> notes;
  for (const NoteGroup& group : groups) {
    notes.insert(notes.end(), static_cast<size_t>(group.slot_count), group.code);
  }
  return notes;
}

// The points of `timeline` on the grid of `beat`, as NotesAtBeat takes them.
std::vector<int64_t> PointsOfBeat(const Timeline& timeline, const TuneBeat& beat) {
  const int64_t per_minute = int64_t{beat.tempo_bpm} * kTicksPerQuarter / beat.grid_ticks;
  std::vector<int64_t> points = ExactPoints(timeline, per_minute);
  if (!points.empty()) return points;
  return RoundedPoints(timeline, per_minute, beat.grid_phase_slots);
}

}  // namespace

int64_t SlotAtTick(int64_t tick, int tempo_bpm) {
  return FloorDiv(2 * 40 * tick + tempo_bpm, 2 * int64_t{tempo_bpm});
}

TuneBeat FindBeat(const std::vector<NoteGroup>& groups, const BeatRequest& request) {
  const Timeline timeline = TimelineOf(groups);
  const int fixed_tempo = request.exact ? 240 : request.tempo_bpm;
  Candidate best;
  if (!request.exact) {
    // A grid that every onset lies on, as an import's running total leaves it. The slot grid
    // itself (P = 1920) fits every tune and is kept for last.
    const int64_t highest =
        fixed_tempo != 0 ? int64_t{fixed_tempo} * kPointsPerQuarter[4] : kFinestGrid;
    std::vector<int64_t> scratch;
    scratch.reserve(timeline.onsets.size() + 1);
    for (int64_t per_minute = 1; per_minute <= highest; ++per_minute) {
      if (!Writable(per_minute, fixed_tempo)) continue;
      double total = 0;
      double worst = 0;
      if (ExactPoints(timeline, per_minute, scratch, &total, &worst)) {
        Consider(scratch, per_minute, fixed_tempo, false, 0, worst, total, best);
      }
    }
    // A player's timing: note starts within a slot or two of a grid of at least four slots,
    // and within a third of the grid (any slot lies within one of a grid of three). A
    // recording fits some grid finer than two slots exactly too, its releases written as
    // thirty-seconds: a grid three times as coarse that fits the player's timing explains it
    // better. A coarser exact grid is what an import's running total left.
    Candidate played;
    const bool exact_explains = best.tempo_bpm != 0 && (fixed_tempo != 0 || Plain(best));
    const bool exact_is_fine = best.points_per_minute > kFinestWrittenGrid;
    if (timeline.onsets.size() >= kFewestPlayedOnsets && (!exact_explains || exact_is_fine)) {
      int64_t coarsest = std::min<int64_t>(highest, kSlotsPerMinute / 4);
      if (exact_explains) coarsest = std::min(coarsest, best.points_per_minute / 3);
      for (int64_t per_minute = 1; per_minute <= coarsest; ++per_minute) {
        if (!Writable(per_minute, fixed_tempo)) continue;
        const double grid = static_cast<double>(kSlotsPerMinute) / per_minute;
        double phase = 0;
        double worst = 0;
        double total = 0;
        const std::vector<int64_t> points =
            NearPoints(timeline, per_minute, std::min(2.0, grid / 3), phase, worst, total);
        if (!points.empty())
          Consider(points, per_minute, fixed_tempo, true, phase, worst, total, played);
      }
    }
    const bool played_explains = played.tempo_bpm != 0 && (fixed_tempo != 0 || Plain(played));
    if (played_explains && (!exact_explains || exact_is_fine)) {
      best = std::move(played);
    } else if (!exact_explains) {
      best = Candidate{};
    }
    if (best.tempo_bpm == 0 && fixed_tempo != 0) {
      // The hand's tempo fits nothing: the nearest sixty-fourths of it.
      best.tempo_bpm = fixed_tempo;
      best.points_per_quarter = 16;
      best.points_per_minute = int64_t{fixed_tempo} * 16;
    }
  }
  TuneBeat beat;
  beat.found = best.tempo_bpm != 0 && !request.exact;
  if (best.tempo_bpm == 0 || request.exact) {
    best.tempo_bpm = 240;
    best.points_per_quarter = 8;
    best.points_per_minute = kSlotsPerMinute;
    best.points = ExactPoints(timeline, kSlotsPerMinute);
  }

  beat.tempo_bpm = best.tempo_bpm;
  beat.grid_ticks = kTicksPerQuarter / best.points_per_quarter;
  beat.grid_phase_slots = best.phase;
  if (best.points.empty()) best.points = PointsOfBeat(timeline, beat);
  BeatNotes at_beat = NotesAtPoints(timeline, best.points, beat, best.points_per_quarter);
  beat.exact = NoteFileAtBeat(at_beat.notes, beat.tempo_bpm) == NoteFileOfGroups(groups);
  // The fit: the farthest start from its grid point, in slots. The hand's tempo that fits
  // nothing has not been measured yet.
  beat.worst_offset_slots = best.worst_offset;
  if (best.tempo_bpm == fixed_tempo && best.points_per_quarter == 16 && best.worst_offset == 0) {
    const double grid = beat.GridSlots();
    for (size_t i = 0; i < best.points.size(); ++i) {
      const int64_t slot = i < timeline.onsets.size() ? timeline.onsets[i].slot : timeline.end_slot;
      beat.worst_offset_slots = std::max(
          beat.worst_offset_slots,
          std::abs(static_cast<double>(slot) - static_cast<double>(best.points[i]) * grid));
    }
  }
  // The slot grid shows no meter of its own: its bars are 4/4, as a tune without one has.
  if (request.meter.beats != 0) beat.meter = request.meter;
  if (beat.found || request.meter.beats != 0) {
    FindMeter(at_beat.notes, beat.grid_ticks, request.meter.beats != 0, beat);
  }
  return beat;
}

BeatNotes NotesAtBeat(const std::vector<NoteGroup>& groups, const TuneBeat& beat) {
  const Timeline timeline = TimelineOf(groups);
  return NotesAtPoints(timeline, PointsOfBeat(timeline, beat), beat,
                       kTicksPerQuarter / beat.grid_ticks);
}

std::vector<uint8_t> NoteFileAtBeat(const std::vector<BeatNote>& notes, int tempo_bpm) {
  std::vector<uint8_t> file;
  for (size_t i = 0; i < notes.size(); ++i) {
    const int64_t first = SlotAtTick(notes[i].start_tick, tempo_bpm);
    int64_t end = SlotAtTick(notes[i].start_tick + notes[i].tick_count, tempo_bpm);
    const bool struck_again =
        i + 1 < notes.size() && !notes[i].IsRest() && notes[i + 1].code == notes[i].code;
    if (struck_again && end - first >= 2) --end;
    file.resize(static_cast<size_t>(std::max<int64_t>(first, 0)), kRestCode);
    file.resize(static_cast<size_t>(std::max<int64_t>(end, first)), notes[i].code);
  }
  return file;
}

std::string ValueName(int ticks) {
  switch (ticks) {
    case 192:
      return "whole note";
    case 96:
      return "half note";
    case 48:
      return "quarter note";
    case 24:
      return "eighth";
    case 12:
      return "sixteenth";
    case 6:
      return "thirty-second";
    case 3:
      return "sixty-fourth";
    case 16:
      return "eighth triplet";
    case 8:
      return "sixteenth triplet";
    default:
      return "thirty-second triplet";
  }
}

std::string MovedNotice(const BeatNotes& notes, const TuneBeat& beat) {
  if (notes.moved_count == 0) return "";
  char text[200];
  std::snprintf(text, sizeof text,
                "%d %s moved to the nearest %s at %d a minute, by at most %.1f %s (%d ms)",
                notes.moved_count, notes.moved_count == 1 ? "note" : "notes",
                ValueName(beat.grid_ticks).c_str(), beat.tempo_bpm, notes.most_moved_slots,
                notes.most_moved_slots == 1.0 ? "slot" : "slots",
                static_cast<int>(std::lround(notes.most_moved_slots * 1000 / 32)));
  return text;
}

namespace {

// The written values, longest first within each kind.
constexpr std::array<NoteValue, 19> kValues = {{
    {288, 192, 1, false}, {192, 192, 0, false}, {144, 96, 1, false}, {96, 96, 0, false},
    {72, 48, 1, false},   {48, 48, 0, false},   {36, 24, 1, false},  {24, 24, 0, false},
    {18, 12, 1, false},   {12, 12, 0, false},   {9, 6, 1, false},    {6, 6, 0, false},
    {3, 3, 0, false},     {64, 96, 0, true},    {32, 48, 0, true},   {16, 24, 0, true},
    {8, 12, 0, true},     {4, 6, 0, true},      {2, 3, 0, true},
}};

// The fewest values that make each length below two whole notes, a triplet's value counting
// as three, so that plain values win.
struct Split {
  int cost;
  int last;  // the index of the last value in kValues, -1 for none
};
constexpr int kSplitTicks = 2 * 192;

const std::array<Split, kSplitTicks>& SplitTable() {
  static const std::array<Split, kSplitTicks> table = [] {
    std::array<Split, kSplitTicks> splits{};
    splits.fill({std::numeric_limits<int>::max(), -1});
    splits[0] = {0, -1};
    for (int ticks = 1; ticks < kSplitTicks; ++ticks) {
      for (size_t v = 0; v < kValues.size(); ++v) {
        const int rest = ticks - kValues[v].ticks;
        if (rest < 0 || splits[rest].cost == std::numeric_limits<int>::max()) continue;
        const int cost = splits[rest].cost + (kValues[v].triplet ? 3 : 1);
        if (cost < splits[ticks].cost) splits[ticks] = {cost, static_cast<int>(v)};
      }
    }
    return splits;
  }();
  return table;
}

}  // namespace

std::vector<NoteValue> ValuesOf(int64_t ticks) {
  std::vector<NoteValue> values;
  for (; ticks >= kSplitTicks; ticks -= 192) values.push_back(kValues[1]);
  const auto& table = SplitTable();
  if (ticks > 0 && table[static_cast<size_t>(ticks)].last < 0) return {};
  while (ticks > 0) {
    const NoteValue& value = kValues[static_cast<size_t>(table[static_cast<size_t>(ticks)].last)];
    values.push_back(value);
    ticks -= value.ticks;
  }
  std::stable_sort(values.begin(), values.end(),
                   [](const NoteValue& a, const NoteValue& b) { return a.ticks > b.ticks; });
  return values;
}

std::vector<BeatPiece> PiecesAtBeat(const std::vector<BeatNote>& notes, const TuneBeat& beat) {
  std::vector<BeatPiece> pieces;
  const int64_t bar = beat.meter.BarTicks();
  const int64_t pickup = beat.pickup_ticks;
  std::vector<BeatNote> filled = notes;
  const int64_t length = filled.empty() ? 0 : filled.back().start_tick + filled.back().tick_count;
  if (const int64_t gap = ((pickup - length) % bar + bar) % bar; gap != 0 || filled.empty()) {
    const int64_t fill = filled.empty() ? bar : gap;
    if (!filled.empty() && filled.back().IsRest()) {
      filled.back().tick_count += fill;
    } else {
      filled.push_back({kRestCode, length, fill});
    }
  }
  int bar_number = pickup == 0 ? 0 : -1;  // counted up as each bar starts: the pickup is 0
  for (const BeatNote& note : filled) {
    int64_t at = note.start_tick;
    const int64_t end = note.start_tick + note.tick_count;
    while (at < end) {
      // The next bar line after `at`, or at it.
      const int64_t into_bar = ((at - pickup) % bar + bar) % bar;
      const bool starts_bar = into_bar == 0 || at == 0;
      if (starts_bar) ++bar_number;
      const int64_t line = at < pickup ? pickup : at - into_bar + bar;
      const int64_t stretch_end = std::min(end, line);
      std::vector<NoteValue> values = ValuesOf(stretch_end - at);
      for (size_t i = 0; i < values.size(); ++i) {
        pieces.push_back({note.code, values[i], !note.IsRest(), starts_bar && i == 0, bar_number});
      }
      at = stretch_end;
    }
    if (!pieces.empty()) pieces.back().tie_to_next = false;
  }
  return pieces;
}

LengthSums::LengthSums(std::span<const int> lengths, std::span<const int> costs)
    : lengths_(lengths.begin(), lengths.end()), last_(kMostTicks, -1) {
  std::vector<int> cost(kMostTicks, std::numeric_limits<int>::max());
  cost[0] = 0;
  for (int ticks = 1; ticks < kMostTicks; ++ticks) {
    for (size_t i = 0; i < lengths_.size(); ++i) {
      const int rest = ticks - lengths_[i];
      if (rest < 0 || cost[static_cast<size_t>(rest)] == std::numeric_limits<int>::max()) {
        continue;
      }
      if (cost[static_cast<size_t>(rest)] + costs[i] < cost[static_cast<size_t>(ticks)]) {
        cost[static_cast<size_t>(ticks)] = cost[static_cast<size_t>(rest)] + costs[i];
        last_[static_cast<size_t>(ticks)] = static_cast<int>(i);
      }
    }
  }
}

bool LengthSums::Of(int64_t ticks, std::vector<size_t>& chosen) const {
  chosen.clear();
  while (ticks > 0) {
    if (ticks >= kMostTicks) return false;
    const int last = last_[static_cast<size_t>(ticks)];
    if (last < 0) return false;
    chosen.push_back(static_cast<size_t>(last));
    ticks -= lengths_[static_cast<size_t>(last)];
  }
  return true;
}
