#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Many notes into one voice. A note file sounds one code a slot, so every reader of a format
// that can hold several notes at once (MIDI, MusicXML, ABC) gives its notes, timed as the
// format times them, to ReduceToOneVoice, which makes the slots by the running total of the
// exact times and chooses at each slot by the user's rule. Use:
//
//   std::vector<TimedNote> notes = ...;  // codes already inside 0..kHighestAudibleCode
//   OneVoice voice = ReduceToOneVoice(notes, SlotAtOrAfter(end_seconds), options);
//   for (const std::string& line : OneVoiceNotices(voice, options)) ...  // to standard error

// What sounds at a slot where several notes do.
enum class ChordRule {
  Top,       // the highest note, as the tunes were always read
  Bottom,    // the lowest
  Newest,    // the note that began last, as a one-voice synthesizer plays
  Arpeggio,  // the chord's notes in turn, lowest first
};

// The rules by the names the command line gives them: top, bottom, newest, arpeggio.
std::vector<std::string> ChordRuleNames();
std::optional<ChordRule> ChordRuleOf(std::string_view name);

struct OneVoiceOptions {
  ChordRule chords = ChordRule::Top;
  int arpeggio_slots = 1;  // how long each note of an arpeggio sounds in turn, from 1
  // A note followed at once by a new note of the same pitch joins it into one long note. By
  // default it ends a slot early instead: the speaker has no attack, so only a break lets
  // the note be heard again. A note of one slot keeps its slot.
  bool legato = false;
};

// A note: its start and its end in seconds from the start of the tune, and its code (code 57
// is A 440), inside 0..kHighestAudibleCode (FoldIntoRange brings it there). Give the times
// as one division of the format's exact numbers where the format has them: a time that lies
// exactly on the middle of a slot must come out exact, or it rounds the other way.
struct TimedNote {
  double start_seconds;
  double end_seconds;
  uint8_t code;
};

struct OneVoice {
  std::vector<uint8_t> notes;  // one code a slot, kRestCode where nothing sounds
  // Notes that last past a slot's middle and yet are never heard: another note of the
  // chord sounded for the whole of them.
  int left_out_count = 0;
  // Notes too short to reach the middle of a slot of their own (under 1/32 s).
  int too_short_count = 0;
  int arpeggio_count = 0;  // stretches of a chord played as an arpeggio
};

// The slot whose middle is the first at or after `seconds`: a note sounds in the slots from
// that of its start up to, not including, that of its end. Far times are held to a size that
// no slot count overflows.
int64_t SlotAtOrAfter(double seconds);

// A code moved by whole octaves into 0..kHighestAudibleCode when it is outside.
int FoldIntoRange(int code);

// The voice of `slot_count` slots; notes past its end are cut there.
OneVoice ReduceToOneVoice(std::span<const TimedNote> notes, int64_t slot_count,
                          const OneVoiceOptions& options);

// The slot after the last that a note sounds in (0 when none does): the tune's length
// without the silence at its end.
int64_t EndOfNotes(std::span<const TimedNote> notes);

// What the reduction left out or changed, as lines for standard error (without the file's
// name): none when nothing was.
std::vector<std::string> OneVoiceNotices(const OneVoice& voice, const OneVoiceOptions& options);
