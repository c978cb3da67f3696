#include "exchange/musicxml.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "exchange/note_groups.h"

namespace {

constexpr int kSlotsPerBar = 32;
constexpr int kSlotsPerQuarter = 8;  // the <divisions> of the score
constexpr int kQuartersPerMinute = 240;
constexpr uint8_t kHighestSpelledCode = 119;  // B of octave 9; MusicXML octaves end at 9

// The note values of the editor's ruler and their dotted forms, largest first, by slots.
struct NoteValue {
  int slot_count;
  const char* type;
  bool dotted;
};
constexpr std::array<NoteValue, 10> kNoteValues = {{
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
std::vector<const NoteValue*> SplitIntoValues(int slot_count) {
  std::vector<const NoteValue*> values;
  for (const NoteValue& value : kNoteValues) {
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

class ScoreWriter {
 public:
  ScoreWriter(pugi::xml_node part, bool bass_clef) : part_(part), bass_clef_(bass_clef) {}

  // One group, cut at bar lines and into note values; the pieces of a note are tied.
  void AddGroup(const NoteGroup& group) {
    int left = group.slot_count;
    bool tied_from_before = false;
    while (left > 0) {
      if (slot_in_bar_ == 0) StartBar();
      int in_this_bar = std::min(left, kSlotsPerBar - slot_in_bar_);
      std::vector<const NoteValue*> values = SplitIntoValues(in_this_bar);
      for (size_t i = 0; i < values.size(); ++i) {
        left -= values[i]->slot_count;
        AddNote(group.code, *values[i], tied_from_before, !group.IsRest() && left > 0);
        tied_from_before = !group.IsRest();
      }
      slot_in_bar_ = (slot_in_bar_ + in_this_bar) % kSlotsPerBar;
    }
  }

 private:
  void StartBar() {
    measure_ = part_.append_child("measure");
    measure_.append_attribute("number") = ++bar_number_;
    alterations_.clear();
    if (bar_number_ != 1) return;
    pugi::xml_node attributes = measure_.append_child("attributes");
    AddText(attributes, "divisions", std::to_string(kSlotsPerQuarter));
    AddText(attributes.append_child("key"), "fifths", "0");
    pugi::xml_node time = attributes.append_child("time");
    AddText(time, "beats", "4");
    AddText(time, "beat-type", "4");
    pugi::xml_node clef = attributes.append_child("clef");
    AddText(clef, "sign", bass_clef_ ? "F" : "G");
    AddText(clef, "line", bass_clef_ ? "4" : "2");
    pugi::xml_node direction = measure_.append_child("direction");
    direction.append_attribute("placement") = "above";
    pugi::xml_node metronome = direction.append_child("direction-type").append_child("metronome");
    AddText(metronome, "beat-unit", "quarter");
    AddText(metronome, "per-minute", std::to_string(kQuartersPerMinute));
    direction.append_child("sound").append_attribute("tempo") = kQuartersPerMinute;
  }

  void AddNote(uint8_t code, const NoteValue& value, bool tie_stop, bool tie_start) {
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
    AddText(note, "duration", std::to_string(value.slot_count));
    // <tie> is the sound, <tied> the arc that is drawn.
    auto add_ties = [&](pugi::xml_node node, const char* name) {
      if (tie_stop) node.append_child(name).append_attribute("type") = "stop";
      if (tie_start) node.append_child(name).append_attribute("type") = "start";
    };
    add_ties(note, "tie");
    AddText(note, "voice", "1");
    AddText(note, "type", value.type);
    if (value.dotted) note.append_child("dot");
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
  pugi::xml_node measure_;
  int bar_number_ = 0;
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

MusicXmlExport ExportMusicXml(std::span<const uint8_t> notes, std::string_view title) {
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

  StringWriter text;
  document.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
  out.text = std::move(text.text);
  return out;
}

TuneWritten WriteMusicXmlTune(std::span<const uint8_t> notes, const TuneWriteOptions& options) {
  MusicXmlExport score = ExportMusicXml(notes, TuneTitleOf(options.source_name));
  TuneWritten written{std::move(score.text)};
  NoteDropped(written.notices, score.dropped_count, "above octave 9, which MusicXML cannot spell,");
  return written;
}
