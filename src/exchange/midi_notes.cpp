#include "exchange/midi_notes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

#include "exchange/note_groups.h"
#include "exchange/one_voice.h"
#include "exchange/tune_format.h"
#include "shell/workspace.h"

namespace {

constexpr int kMidiKeyOfCode0 = 12;
constexpr uint8_t kHighestMidiCode = 127 - kMidiKeyOfCode0;  // 115
constexpr int kDrumChannel = 9;                              // channel 10 to users
constexpr uint32_t kDefaultUsPerQuarter = 500000;            // 120 bpm until a tempo event
constexpr uint8_t kNoteVelocity = 100;

std::string BigEndian3(uint32_t value) {
  return {static_cast<char>(value >> 16 & 0xFF), static_cast<char>(value >> 8 & 0xFF),
          static_cast<char>(value & 0xFF)};
}

// Seconds from ticks, by the tempo map: a sorted list of tempo changes, each with the time
// at which it begins, so that each lookup is a binary search.
class TempoMap {
 public:
  explicit TempoMap(const MidiSong& song) {
    if (song.ticks_per_quarter == 0) {
      smpte_seconds_per_tick_ = 1.0 / (song.smpte_frames_per_second * song.ticks_per_frame);
      return;
    }
    std::vector<MidiTempo> tempos = song.tempos;
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const MidiTempo& a, const MidiTempo& b) { return a.tick < b.tick; });
    segments_.push_back({0, 0.0, kDefaultUsPerQuarter});
    const double quarter_us = 1e6 * song.ticks_per_quarter;
    for (const MidiTempo& tempo : tempos) {
      Segment& last = segments_.back();
      if (tempo.tick == last.tick) {
        last.us_per_quarter = tempo.us_per_quarter;  // the later of two at one tick wins
        continue;
      }
      double seconds = last.seconds + static_cast<double>(tempo.tick - last.tick) *
                                          last.us_per_quarter / quarter_us;
      segments_.push_back({tempo.tick, seconds, tempo.us_per_quarter});
    }
    quarter_us_ = quarter_us;
  }

  double Seconds(int64_t tick) const {
    if (segments_.empty()) return static_cast<double>(tick) * smpte_seconds_per_tick_;
    auto after = std::upper_bound(segments_.begin(), segments_.end(), tick,
                                  [](int64_t t, const Segment& s) { return t < s.tick; });
    const Segment& segment = *(after - 1);
    return segment.seconds +
           static_cast<double>(tick - segment.tick) * segment.us_per_quarter / quarter_us_;
  }

 private:
  struct Segment {
    int64_t tick;
    double seconds;
    uint32_t us_per_quarter;
  };
  std::vector<Segment> segments_;
  double quarter_us_ = 1;
  double smpte_seconds_per_tick_ = 0;
};

bool Chosen(const std::vector<int>& chosen, int number) {
  return std::find(chosen.begin(), chosen.end(), number) != chosen.end();
}

// The notes of the chosen tracks and channels, in seconds, with which of them were moved by
// octaves into the audible codes.
struct NotePairing {
  std::vector<TimedNote> notes;
  std::vector<bool> moved;
  int note_count = 0;          // notes of the choice, whether or not they reach a slot's middle
  double longest_seconds = 0;  // the longest of them
};

// Pairs note-ons with note-offs, fed in time order, and adds the notes to a pairing. Notes of
// one key on one channel that overlap sound as one, until the last is off.
class NotePairer {
 public:
  NotePairer(const MidiSong& song, int transpose, const TempoMap& tempo_map, NotePairing& pairing)
      : song_(song), transpose_(transpose), tempo_map_(tempo_map), pairing_(pairing) {}

  void Add(const MidiNoteEvent& event, int track) {
    const int index = event.channel * 128 + event.key;
    if (event.on) {
      if (sounding_[index]++ == 0) {
        since_[index] = event.tick;
        since_track_[index] = track;
      }
    } else if (sounding_[index] > 0 && --sounding_[index] == 0) {
      AddNote(event.key, since_[index], event.tick);
    }
  }

  // A note never switched off lasts to the end of the track it began in.
  void Finish() {
    for (int index = 0; index < 16 * 128; ++index) {
      if (sounding_[index] > 0) {
        AddNote(index % 128, since_[index], song_.tracks[since_track_[index] - 1].end_tick);
      }
    }
  }

 private:
  void AddNote(int key, int64_t from_tick, int64_t to_tick) {
    ++pairing_.note_count;
    pairing_.longest_seconds = std::max(
        pairing_.longest_seconds, tempo_map_.Seconds(to_tick) - tempo_map_.Seconds(from_tick));
    const int code = key - kMidiKeyOfCode0 + transpose_;
    const int folded = FoldIntoRange(code);
    pairing_.notes.push_back(
        {tempo_map_.Seconds(from_tick), tempo_map_.Seconds(to_tick), static_cast<uint8_t>(folded)});
    pairing_.moved.push_back(folded != code);
  }

  const MidiSong& song_;
  int transpose_;
  const TempoMap& tempo_map_;
  NotePairing& pairing_;
  std::array<int, 16 * 128> sounding_{};
  std::array<int64_t, 16 * 128> since_{};
  std::array<int, 16 * 128> since_track_{};  // numbered from 1
};

bool ChannelWanted(const MidiImportOptions& options, int channel) {
  return options.channels.empty() ? channel != kDrumChannel : Chosen(options.channels, channel + 1);
}

bool TrackWanted(const MidiImportOptions& options, int number) {
  return options.tracks.empty() || Chosen(options.tracks, number);
}

// A note event with the track it comes from, numbered from 1.
struct TrackEvent {
  MidiNoteEvent event;
  int track;
};

// The wanted events of every track, merged in time order as a player merges the tracks; at
// one tick the earlier track comes first.
std::vector<TrackEvent> MergedEvents(const MidiSong& song, const MidiImportOptions& options) {
  std::vector<TrackEvent> events;
  for (size_t number = 1; number <= song.tracks.size(); ++number) {
    for (const MidiNoteEvent& event : song.tracks[number - 1].notes) {
      if (ChannelWanted(options, event.channel)) {
        events.push_back({event, static_cast<int>(number)});
      }
    }
  }
  std::stable_sort(events.begin(), events.end(), [](const TrackEvent& a, const TrackEvent& b) {
    return a.event.tick < b.event.tick;
  });
  return events;
}

// The notes of the chosen tracks and channels. A player that merges the tracks ends a note
// at a note-off in another track than its note-on, and so does the import of every track;
// tracks chosen with --track are each paired on their own.
NotePairing NoteChanges(const MidiSong& song, const MidiImportOptions& options,
                        const TempoMap& tempo_map) {
  NotePairing pairing;
  const int transpose = options.transpose_semitones;
  if (!options.tracks.empty()) {
    for (size_t number = 1; number <= song.tracks.size(); ++number) {
      if (!TrackWanted(options, static_cast<int>(number))) continue;
      NotePairer pairer(song, transpose, tempo_map, pairing);
      for (const MidiNoteEvent& event : song.tracks[number - 1].notes) {
        if (ChannelWanted(options, event.channel)) pairer.Add(event, static_cast<int>(number));
      }
      pairer.Finish();
    }
  } else {
    NotePairer pairer(song, transpose, tempo_map, pairing);
    for (const TrackEvent& tracked : MergedEvents(song, options)) {
      pairer.Add(tracked.event, tracked.track);
    }
    pairer.Finish();
  }
  return pairing;
}

// "1", "1 and 2", "1, 2 and 3".
std::string ListOf(const std::vector<int>& numbers) {
  std::string list;
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) list += i + 1 == numbers.size() ? " and " : ", ";
    list += std::to_string(numbers[i]);
  }
  return list;
}

std::string Numbered(const char* what, const std::vector<int>& numbers) {
  return std::string(what) + (numbers.size() == 1 ? " " : "s ") + ListOf(numbers);
}

// Why the chosen tracks and channels hold no note, and what to choose instead; "" when the
// file holds none at all.
std::string NothingChosen(const MidiSong& song, const MidiImportOptions& options) {
  std::vector<int> tracks_with_notes;
  std::array<bool, 16> channel_has_notes{};
  for (size_t number = 1; number <= song.tracks.size(); ++number) {
    const MidiTrack& track = song.tracks[number - 1];
    const bool has_notes = std::any_of(track.notes.begin(), track.notes.end(),
                                       [](const MidiNoteEvent& event) { return event.on; });
    if (has_notes) tracks_with_notes.push_back(static_cast<int>(number));
    if (!TrackWanted(options, static_cast<int>(number))) continue;
    for (const MidiNoteEvent& event : track.notes) {
      if (event.on) channel_has_notes[event.channel] = true;
    }
  }
  if (tracks_with_notes.empty()) return "";
  const std::string in_tracks =
      options.tracks.empty() ? "" : " in " + Numbered("track", options.tracks);
  std::vector<int> channels;
  for (int channel = 0; channel < 16; ++channel) {
    if (channel_has_notes[channel]) channels.push_back(channel + 1);
  }
  if (channels.empty()) {
    return "no notes" + in_tracks + "; there are notes in " + Numbered("track", tracks_with_notes) +
           ": try --track " + std::to_string(tracks_with_notes.front());
  }
  if (options.channels.empty()) {
    return "the only notes" + in_tracks + " are drums, on channel 10: --channel 10 takes them";
  }
  return "no notes" + in_tracks + " on " + Numbered("channel", options.channels) +
         "; there are notes on " + Numbered("channel", channels) + ": try --channel " +
         std::to_string(channels.front());
}

// Why notes that all fall between two slot middles leave nothing, and how short they are.
std::string AllShorterThanASlot(const NotePairing& pairing) {
  const long longest_ms = std::lround(pairing.longest_seconds * 1000);
  const std::string notes = pairing.note_count == 1
                                ? "the only note lasts "
                                : "all " + std::to_string(pairing.note_count) +
                                      " notes are shorter than a slot (1/32 s): the longest lasts ";
  const std::string length = longest_ms == 0 ? "under 1 ms" : std::to_string(longest_ms) + " ms";
  if (pairing.note_count == 1) return notes + length + ", shorter than a slot (1/32 s)";
  return notes + length;
}

}  // namespace

namespace {

// The file of `groups` at a beat: a tick is half a tick of the beat's 48 a quarter, so that a
// quarter is 96 as in the slot-exact file; the tempo is the nearest microseconds a quarter.
std::string MidiAtBeat(const std::vector<NoteGroup>& groups, const TuneBeat& beat,
                       std::string_view track_name) {
  constexpr int kTicksPerBeatTick = kMidiTicksPerQuarter / kTicksPerQuarter;
  static_assert(kMidiTicksPerQuarter % kTicksPerQuarter == 0);
  const auto us_per_quarter = static_cast<uint32_t>(std::lround(60e6 / beat.tempo_bpm));
  // A beat a click: a quarter in x/4, a dotted quarter in 6/8.
  const int clocks = 24 * beat.meter.BeatTicks() / kTicksPerQuarter;
  int beat_type_power = 0;
  while ((1 << beat_type_power) < beat.meter.beat_type) ++beat_type_power;
  std::vector<MidiOutEvent> events = {
      {0, MetaEvent(0x03, track_name)},
      {0, MetaEvent(0x51, BigEndian3(us_per_quarter))},
      {0, MetaEvent(0x58,
                    std::string{static_cast<char>(beat.meter.beats),
                                static_cast<char>(beat_type_power), static_cast<char>(clocks), 8})},
  };
  const BeatNotes at_beat = NotesAtBeat(groups, beat);
  int64_t end = 0;
  for (const BeatNote& note : at_beat.notes) {
    end = (note.start_tick + note.tick_count) * kTicksPerBeatTick;
    if (note.IsRest()) continue;
    const char key = static_cast<char>(note.code + kMidiKeyOfCode0);
    events.push_back({note.start_tick * kTicksPerBeatTick,
                      std::string{'\x90', key, static_cast<char>(kNoteVelocity)}});
    events.push_back({end, std::string{'\x80', key, 0}});
  }
  // A note off before a note on at the same tick, as the events of one key must come.
  std::stable_sort(events.begin(), events.end(), [](const MidiOutEvent& a, const MidiOutEvent& b) {
    return a.tick < b.tick || (a.tick == b.tick && a.bytes[0] == '\x80' && b.bytes[0] == '\x90');
  });
  return WriteMidiFormat0(kMidiTicksPerQuarter, events, end);
}

std::vector<uint8_t> NoteFileOfGroups(const std::vector<NoteGroup>& groups) {
  std::vector<uint8_t> notes;
  for (const NoteGroup& group : groups) {
    notes.insert(notes.end(), static_cast<size_t>(group.slot_count), group.code);
  }
  return notes;
}

}  // namespace

MidiExport ExportMidi(std::span<const uint8_t> notes, std::string_view track_name,
                      const BeatRequest& request) {
  MidiExport out;
  std::vector<NoteGroup> groups = GroupsOf(notes, kHighestMidiCode, out.dropped_count);
  // At the tune's beat when that reads back as the same notes (or --quantize asks for the
  // grid), so that a sequencer shows its tempo, bars and values; else slot-exact.
  if (!request.exact) {
    out.beat = FindBeat(groups, request);
    if (out.beat.found && (out.beat.exact || request.quantize)) {
      std::string bytes = MidiAtBeat(groups, out.beat, track_name);
      MidiSong song;
      bool same = request.quantize;
      if (!same && ParseMidiFile(bytes, song).empty()) {
        MidiImport back = ImportMidi(song, {});
        same = back.error.empty() && back.notes == NoteFileOfGroups(groups);
      }
      if (same) {
        out.bytes = std::move(bytes);
        out.at_beat = true;
        out.beat_notice = MovedNotice(NotesAtBeat(groups, out.beat), out.beat);
        return out;
      }
    }
  }
  std::vector<MidiOutEvent> events = {
      {0, MetaEvent(0x03, track_name)},
      {0, MetaEvent(0x51, BigEndian3(kMidiUsPerQuarter))},
      {0, MetaEvent(0x58, std::string{4, 2, 24, 8})},  // 4/4, a click a quarter
  };
  for (const NoteGroup& group : groups) {
    if (group.IsRest()) continue;
    const char key = static_cast<char>(group.code + kMidiKeyOfCode0);
    const int64_t start = int64_t{group.first_slot} * kMidiTicksPerSlot;
    const int64_t end = start + int64_t{group.slot_count} * kMidiTicksPerSlot;
    events.push_back({start, std::string{'\x90', key, static_cast<char>(kNoteVelocity)}});
    events.push_back({end, std::string{'\x80', key, 0}});
  }
  out.bytes = WriteMidiFormat0(kMidiTicksPerQuarter, events,
                               static_cast<int64_t>(notes.size()) * kMidiTicksPerSlot);
  return out;
}

MidiImport ImportMidi(const MidiSong& song, const MidiImportOptions& options) {
  MidiImport result;
  const int track_count = static_cast<int>(song.tracks.size());
  for (int track : options.tracks) {
    if (track < 1 || track > track_count) {
      result.error = "there is no track " + std::to_string(track) + " (the file has " +
                     std::to_string(track_count) + (track_count == 1 ? " track)" : " tracks)");
      return result;
    }
  }
  const TempoMap tempo_map(song);
  int64_t end_tick = 0;
  for (const MidiTrack& track : song.tracks) end_tick = std::max(end_tick, track.end_tick);
  const int64_t slot_count = SlotAtOrAfter(tempo_map.Seconds(end_tick));
  NotePairing pairing = NoteChanges(song, options, tempo_map);
  const bool reaches_a_slot =
      std::any_of(pairing.notes.begin(), pairing.notes.end(), [](const TimedNote& note) {
        return SlotAtOrAfter(note.start_seconds) < SlotAtOrAfter(note.end_seconds);
      });
  if (pairing.note_count > 0 && !reaches_a_slot) {
    result.error = AllShorterThanASlot(pairing);
    return result;
  }
  if (slot_count == 0) {
    result.error = "the file holds no music";
    return result;
  }
  if (pairing.note_count == 0) {
    result.error = NothingChosen(song, options);
    if (result.error.empty()) result.error = "the file holds no notes";
    return result;
  }
  // Only notes make a tune too long: silence after the last slot is dropped.
  const int64_t music_end = EndOfNotes(pairing.notes);
  if (music_end > kWorkspaceSize && !options.cut) {
    result.error = TooLongForANoteFile(music_end);
    return result;
  }
  const int64_t kept_slots = std::min<int64_t>(slot_count, kWorkspaceSize);
  for (size_t i = 0; i < pairing.notes.size(); ++i) {
    const int64_t first = SlotAtOrAfter(pairing.notes[i].start_seconds);
    if (pairing.moved[i] && first < kept_slots &&
        first < SlotAtOrAfter(pairing.notes[i].end_seconds)) {
      ++result.moved_count;
    }
  }
  OneVoice voice = ReduceToOneVoice(pairing.notes, kept_slots, options.one_voice);
  result.notes = std::move(voice.notes);
  result.notices = OneVoiceNotices(voice, options.one_voice);
  return result;
}

bool LooksLikeMidi(std::string_view bytes) { return bytes.starts_with("MThd"); }

TuneRead ReadMidiTune(std::string_view bytes, const TuneReadOptions& options) {
  TuneRead read;
  MidiSong song;
  read.fault.reason = ParseMidiFile(bytes, song);
  if (!read.fault.reason.empty()) return read;
  MidiImport tune = ImportMidi(song, {options.tracks,
                                      options.channels,
                                      options.transpose_semitones,
                                      options.cut,
                                      {options.chords, options.arpeggio_slots, options.legato}});
  if (!tune.error.empty()) {
    read.fault.reason = tune.error;
    return read;
  }
  if (tune.moved_count != 0) {
    read.notices.push_back(std::to_string(tune.moved_count) +
                           (tune.moved_count == 1 ? " note" : " notes") +
                           " moved by whole octaves into the audible range");
  }
  for (std::string& notice : tune.notices) read.notices.push_back(std::move(notice));
  read.ok = true;
  read.notes = std::move(tune.notes);
  return read;
}

TuneWritten WriteMidiTune(std::span<const uint8_t> notes, const TuneWriteOptions& options) {
  MidiExport midi = ExportMidi(notes, TuneTitleOf(options.source_name), options.beat);
  TuneWritten written{std::move(midi.bytes)};
  if (!midi.beat_notice.empty()) written.notices.push_back(midi.beat_notice);
  NoteDropped(written.notices, midi.dropped_count, "above MIDI note 127 (code 115)");
  return written;
}
