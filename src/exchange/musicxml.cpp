#include "exchange/musicxml.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <numeric>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "exchange/note_groups.h"
#include "exchange/tune_beat.h"

namespace {

constexpr int kSlotsPerBar = 32;
constexpr int kSlotsPerQuarter = 8;  // the <divisions> of the score
constexpr int kQuartersPerMinute = 240;
constexpr uint8_t kHighestSpelledCode = 119;  // B of octave 9; MusicXML octaves end at 9

// The note values of the editor's ruler and their dotted forms, largest first, by slots.
struct SlotValue {
  int slot_count;
  const char* type;
  bool dotted;
};
constexpr std::array<SlotValue, 10> kNoteValues = {{
    {32, "whole", false},
    {24, "half", true},
    {16, "half", false},
    {12, "quarter", true},
    {8, "quarter", false},
    {6, "eighth", true},
    {4, "eighth", false},
    {3, "16th", true},
    {2, "16th", false},
    {1, "32nd", false},
}};
static_assert(kNoteValues[0].slot_count == kSlotsPerBar && kNoteValues[9].slot_count == 1);

// Steps and alterations as the editor names the semitones: sharps only.
constexpr std::array<std::pair<char, int>, 12> kSpelling = {{
    {'C', 0},
    {'C', 1},
    {'D', 0},
    {'D', 1},
    {'E', 0},
    {'F', 0},
    {'F', 1},
    {'G', 0},
    {'G', 1},
    {'A', 0},
    {'A', 1},
    {'B', 0},
}};

// Splits a stretch inside one bar into note values, each the largest that still fits.
std::vector<const SlotValue*> SplitIntoValues(int slot_count) {
  std::vector<const SlotValue*> values;
  for (const SlotValue& value : kNoteValues) {
    while (slot_count >= value.slot_count) {
      values.push_back(&value);
      slot_count -= value.slot_count;
    }
  }
  return values;
}

void AddText(pugi::xml_node parent, const char* name, const std::string& text) {
  parent.append_child(name).text().set(text.c_str());
}

// What the first bar states: the divisions of a quarter note, the meter and the tempo.
struct Heading {
  int divisions = kSlotsPerQuarter;
  int beats = 4;
  int beat_type = 4;
  int tempo_bpm = kQuartersPerMinute;
};

const char* TypeOf(int base_ticks) {
  switch (base_ticks) {
    case 192:
      return "whole";
    case 96:
      return "half";
    case 48:
      return "quarter";
    case 24:
      return "eighth";
    case 12:
      return "16th";
    case 6:
      return "32nd";
    default:
      return "64th";
  }
}

class ScoreWriter {
 public:
  ScoreWriter(pugi::xml_node part, bool bass_clef, Heading heading = {})
      : part_(part), bass_clef_(bass_clef), heading_(heading) {}

  // One piece of a note at the tune's beat: bars and ties are already decided.
  void AddPiece(const BeatPiece& piece, int ticks_per_division) {
    if (piece.starts_bar || bar_number_ == 0) StartBar(piece.bar_number);
    const NoteValue& value = piece.value;
    AddNote(piece.code, value.ticks / ticks_per_division, TypeOf(value.base_ticks), value.dots,
            value.triplet, tied_from_before_, piece.tie_to_next);
    tied_from_before_ = piece.tie_to_next;
  }

  // One group, cut at bar lines and into note values; the pieces of a note are tied.
  void AddGroup(const NoteGroup& group) {
    int left = group.slot_count;
    bool tied_from_before = false;
    while (left > 0) {
      if (slot_in_bar_ == 0) StartBar(bar_number_ == 0 ? 1 : bar_number_);
      int in_this_bar = std::min(left, kSlotsPerBar - slot_in_bar_);
      std::vector<const SlotValue*> values = SplitIntoValues(in_this_bar);
      for (size_t i = 0; i < values.size(); ++i) {
        left -= values[i]->slot_count;
        AddNote(group.code, values[i]->slot_count, values[i]->type, values[i]->dotted ? 1 : 0,
                false, tied_from_before, !group.IsRest() && left > 0);
        tied_from_before = !group.IsRest();
      }
      slot_in_bar_ = (slot_in_bar_ + in_this_bar) % kSlotsPerBar;
    }
  }

 private:
  // Bar `number`; a pickup is bar 0, which MusicXML marks as implicit (not counted).
  void StartBar(int number) {
    measure_ = part_.append_child("measure");
    measure_.append_attribute("number") = number;
    if (number == 0) measure_.append_attribute("implicit") = "yes";
    alterations_.clear();
    const bool first = bar_number_ == 0;
    bar_number_ = number + 1;
    if (!first) return;
    pugi::xml_node attributes = measure_.append_child("attributes");
    AddText(attributes, "divisions", std::to_string(heading_.divisions));
    AddText(attributes.append_child("key"), "fifths", "0");
    pugi::xml_node time = attributes.append_child("time");
    AddText(time, "beats", std::to_string(heading_.beats));
    AddText(time, "beat-type", std::to_string(heading_.beat_type));
    pugi::xml_node clef = attributes.append_child("clef");
    AddText(clef, "sign", bass_clef_ ? "F" : "G");
    AddText(clef, "line", bass_clef_ ? "4" : "2");
    pugi::xml_node direction = measure_.append_child("direction");
    direction.append_attribute("placement") = "above";
    pugi::xml_node metronome = direction.append_child("direction-type").append_child("metronome");
    AddText(metronome, "beat-unit", "quarter");
    AddText(metronome, "per-minute", std::to_string(heading_.tempo_bpm));
    direction.append_child("sound").append_attribute("tempo") = heading_.tempo_bpm;
  }

  void AddNote(uint8_t code, int duration, const char* type, int dots, bool triplet, bool tie_stop,
               bool tie_start) {
    pugi::xml_node note = measure_.append_child("note");
    int alter = 0;
    std::pair<char, int> step_octave;
    if (code == kRestCode) {
      note.append_child("rest");
    } else {
      auto [step, alteration] = kSpelling[code % 12];
      alter = alteration;
      step_octave = {step, code / 12};
      pugi::xml_node pitch = note.append_child("pitch");
      AddText(pitch, "step", std::string(1, step));
      if (alter != 0) AddText(pitch, "alter", std::to_string(alter));
      AddText(pitch, "octave", std::to_string(code / 12));
    }
    AddText(note, "duration", std::to_string(duration));
    // <tie> is the sound, <tied> the arc that is drawn.
    auto add_ties = [&](pugi::xml_node node, const char* name) {
      if (tie_stop) node.append_child(name).append_attribute("type") = "stop";
      if (tie_start) node.append_child(name).append_attribute("type") = "start";
    };
    add_ties(note, "tie");
    AddText(note, "voice", "1");
    AddText(note, "type", type);
    for (int dot = 0; dot < dots; ++dot) note.append_child("dot");
    if (triplet) {
      pugi::xml_node modification = note.append_child("time-modification");
      AddText(modification, "actual-notes", "3");
      AddText(modification, "normal-notes", "2");
    }
    // An accidental where the bar has not yet shown this alteration of the step; a note
    // tied from before carries its alteration without one.
    if (code != kRestCode && !tie_stop) {
      auto known = alterations_.find(step_octave);
      int shown = known == alterations_.end() ? 0 : known->second;
      if (shown != alter) {
        AddText(note, "accidental", alter != 0 ? "sharp" : "natural");
        alterations_[step_octave] = alter;
      }
    }
    if (tie_stop || tie_start) add_ties(note.append_child("notations"), "tied");
  }

  pugi::xml_node part_;
  bool bass_clef_;
  Heading heading_;
  pugi::xml_node measure_;
  int bar_number_ = 0;  // the next bar's number; 0 before the first
  bool tied_from_before_ = false;
  int slot_in_bar_ = 0;
  std::map<std::pair<char, int>, int> alterations_;
};

// A tune that sounds mostly below middle C (code 48) reads better in the bass clef.
bool MostlyBelowMiddleC(const std::vector<NoteGroup>& groups) {
  int64_t below = 0;
  int64_t heard = 0;
  for (const NoteGroup& group : groups) {
    if (group.IsRest()) continue;
    heard += group.slot_count;
    if (group.code < 48) below += group.slot_count;
  }
  return 2 * below > heard;
}

// A file name as XML text. Names on Linux are bytes: one in another encoding than UTF-8, or
// with a control character, would make the whole score no XML. Each byte that does not
// belong to a character XML holds becomes U+FFFD, as file managers show such names.
std::string XmlText(std::string_view bytes) {
  std::string text;
  size_t at = 0;
  while (at < bytes.size()) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[at + i]); };
    const uint8_t lead = byte(0);
    const size_t length = lead < 0x80       ? 1
                          : lead >> 5 == 6  ? 2
                          : lead >> 4 == 14 ? 3
                          : lead >> 3 == 30 ? 4
                                            : 0;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = length != 0 && at + length <= bytes.size();
    for (size_t i = 1; valid && i < length; ++i) {
      valid = byte(i) >> 6 == 2;
      c = c << 6 | (byte(i) & 0x3F);
    }
    // The shortest form only, as UTF-8 asks, and a character XML 1.0 allows.
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && c >= kShortest[length] &&
            (c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
             (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF));
    if (valid) {
      text += bytes.substr(at, length);
      at += length;
    } else {
      text += "\xef\xbf\xbd";
      ++at;
    }
  }
  return text;
}

struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
};

}  // namespace

MusicXmlExport ExportMusicXml(std::span<const uint8_t> notes, std::string_view title,
                              const BeatRequest& request) {
  MusicXmlExport out;
  std::vector<NoteGroup> groups = GroupsOf(notes, kHighestSpelledCode, out.dropped_count);

  pugi::xml_document document;
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  document.append_child(pugi::node_doctype)
      .set_value(
          "score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" "
          "\"http://www.musicxml.org/dtds/partwise.dtd\"");
  pugi::xml_node score = document.append_child("score-partwise");
  score.append_attribute("version") = "3.1";
  AddText(score.append_child("work"), "work-title", XmlText(title));
  AddText(score.append_child("identification").append_child("encoding"), "software",
          "TUNEMILL 1.0");

  pugi::xml_node score_part = score.append_child("part-list").append_child("score-part");
  score_part.append_attribute("id") = "P1";
  AddText(score_part, "part-name", "PC speaker");
  pugi::xml_node instrument = score_part.append_child("score-instrument");
  instrument.append_attribute("id") = "P1-I1";
  AddText(instrument, "instrument-name", "PC speaker");
  // General MIDI's square lead is the nearest to the speaker's square wave.
  pugi::xml_node midi = score_part.append_child("midi-instrument");
  midi.append_attribute("id") = "P1-I1";
  AddText(midi, "midi-channel", "1");
  AddText(midi, "midi-program", "81");

  pugi::xml_node part = score.append_child("part");
  part.append_attribute("id") = "P1";
  const TuneBeat beat = FindBeat(groups, request);
  if (!beat.found) {
    // A last bar that the tune does not fill is filled with rests.
    if (int gap = (kSlotsPerBar - static_cast<int>(notes.size()) % kSlotsPerBar) % kSlotsPerBar;
        gap != 0) {
      if (groups.empty() || !groups.back().IsRest()) {
        groups.push_back({kRestCode, static_cast<int>(notes.size()), 0});
      }
      groups.back().slot_count += gap;
    }
    ScoreWriter writer(part, MostlyBelowMiddleC(groups));
    for (const NoteGroup& group : groups) writer.AddGroup(group);
  } else {
    // At the tune's own beat, on its nearest grid when it does not lie on one.
    out.beat = beat;
    const BeatNotes at_beat = NotesAtBeat(groups, out.beat);
    out.beat_notice = MovedNotice(at_beat, out.beat);
    const std::vector<BeatPiece> pieces = PiecesAtBeat(at_beat.notes, out.beat);
    int ticks_per_division = kTicksPerQuarter;
    for (const BeatPiece& piece : pieces) {
      ticks_per_division = std::gcd(ticks_per_division, piece.value.ticks);
    }
    Heading heading{kTicksPerQuarter / ticks_per_division, out.beat.meter.beats,
                    out.beat.meter.beat_type, out.beat.tempo_bpm};
    ScoreWriter writer(part, MostlyBelowMiddleC(groups), heading);
    for (const BeatPiece& piece : pieces) writer.AddPiece(piece, ticks_per_division);
  }

  StringWriter text;
  document.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
  out.text = std::move(text.text);
  return out;
}

TuneWritten WriteMusicXmlTune(std::span<const uint8_t> notes, const TuneWriteOptions& options) {
  MusicXmlExport score = ExportMusicXml(notes, TuneTitleOf(options.source_name), options.beat);
  TuneWritten written{std::move(score.text)};
  if (!score.beat_notice.empty()) written.notices.push_back(score.beat_notice);
  NoteDropped(written.notices, score.dropped_count, "above octave 9, which MusicXML cannot spell,");
  return written;
}
