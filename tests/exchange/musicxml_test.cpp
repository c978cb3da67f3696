#include "exchange/musicxml.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "exchange/midi_builder.h"

namespace {

// The slot-exact writing these tests are about, whatever beat a tune shows.
const BeatRequest kSlotExact{.exact = true};

using midi_builder::Runs;

// Each note of the score as one line: bar, pitch or rest, duration, type and dot, the ties
// of the sound and of the drawing, and any accidental.
std::vector<std::string> NotesOf(const pugi::xml_document& score) {
  std::vector<std::string> lines;
  for (pugi::xpath_node found : score.select_nodes("/score-partwise/part/measure/note")) {
    pugi::xml_node note = found.node();
    std::string line = "m" + std::string(note.parent().attribute("number").value()) + " ";
    if (note.child("rest")) {
      line += "rest";
    } else {
      pugi::xml_node pitch = note.child("pitch");
      line += pitch.child_value("step");
      if (std::string(pitch.child_value("alter")) == "1") line += "#";
      line += pitch.child_value("octave");
    }
    line += " " + std::string(note.child_value("duration")) + " " + note.child_value("type");
    if (note.child("dot")) line += ".";
    for (pugi::xml_node tie : note.children("tie"))
      line += std::string(" tie:") + tie.attribute("type").value();
    for (pugi::xml_node tied : note.child("notations").children("tied")) {
      line += std::string(" tied:") + tied.attribute("type").value();
    }
    if (note.child("accidental")) line += std::string(" ") + note.child_value("accidental");
    lines.push_back(line);
  }
  return lines;
}

TEST(MusicXml, SpellsGroupsInRulerValuesTiedAcrossBars) {
  // C#4 for 40 slots crosses the first bar line; a rest of 7 needs two values; C4 for 17
  // ends bar 2 with two tied values; C10 cannot be spelled and the last bar is filled with
  // rests.
  MusicXmlExport out =
      ExportMusicXml(Runs({{49, 40}, {143, 7}, {48, 17}, {57, 3}, {120, 2}}), "Lied", kSlotExact);
  EXPECT_EQ(out.dropped_count, 1);
  pugi::xml_document score;
  ASSERT_TRUE(score.load_string(out.text.c_str()));
  const std::vector<std::string> expected = {
      "m1 C#4 32 whole tie:start tied:start sharp",
      "m2 C#4 8 quarter tie:stop tied:stop",
      "m2 rest 6 eighth.",
      "m2 rest 1 32nd",
      "m2 C4 16 half tie:start tied:start",
      "m2 C4 1 32nd tie:stop tied:stop",
      "m3 A4 3 16th.",
      "m3 rest 24 half.",
      "m3 rest 4 eighth",
      "m3 rest 1 32nd",
  };
  EXPECT_EQ(NotesOf(score), expected);
}

TEST(MusicXml, NamesPartTempoAndTime) {
  MusicXmlExport out = ExportMusicXml(Runs({{60, 8}}), "Lied", kSlotExact);
  pugi::xml_document score;
  ASSERT_TRUE(score.load_string(out.text.c_str()));
  pugi::xml_node root = score.child("score-partwise");
  EXPECT_STREQ(root.attribute("version").value(), "3.1");
  EXPECT_STREQ(root.child("work").child_value("work-title"), "Lied");
  pugi::xml_node part = root.child("part-list").child("score-part");
  EXPECT_STREQ(part.attribute("id").value(), root.child("part").attribute("id").value());
  EXPECT_STREQ(part.child("score-instrument").child_value("instrument-name"), "PC speaker");
  pugi::xml_node bar = root.child("part").child("measure");
  EXPECT_STREQ(bar.child("attributes").child_value("divisions"), "8");
  EXPECT_STREQ(bar.child("attributes").child("time").child_value("beats"), "4");
  EXPECT_STREQ(bar.child("attributes").child("time").child_value("beat-type"), "4");
  EXPECT_STREQ(bar.child("direction").child("sound").attribute("tempo").value(), "240");
  EXPECT_NE(out.text.find(
                "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.1 Partwise//EN\""),
            std::string::npos);
}

// A file name is bytes: one that is not UTF-8, or holds a control character, must still give
// an XML file, with U+FFFD for each byte that XML cannot hold.
TEST(MusicXml, TitlesTheScoreWithAnyFileName) {
  const std::string kReplacement = "\xef\xbf\xbd";
  const struct {
    std::string name;
    std::string title;
  } cases[] = {
      {"Lied \xc3\xbc \xe2\x99\xaa.ntz", "Lied \xc3\xbc \xe2\x99\xaa.ntz"},
      {"lied\xfc.ntz", "lied" + kReplacement + ".ntz"},
      {"a\x01\tb", "a" + kReplacement + "\tb"},
      {"cut\xe2\x99", "cut" + kReplacement + kReplacement},
  };
  for (const auto& c : cases) {
    MusicXmlExport out = ExportMusicXml(Runs({{60, 8}}), c.name, kSlotExact);
    pugi::xml_document score;
    ASSERT_TRUE(score.load_string(out.text.c_str())) << c.name;
    EXPECT_EQ(score.child("score-partwise").child("work").child_value("work-title"), c.title);
  }
}

TEST(MusicXml, WritesALowTuneInTheBassClef) {
  // Measured in slots: 40 below middle C against 32 from it up.
  const struct {
    std::vector<uint8_t> notes;
    const char* sign;
    const char* line;
  } cases[] = {
      {Runs({{47, 40}, {143, 50}, {48, 32}}), "F", "4"},
      {Runs({{47, 32}, {48, 32}}), "G", "2"},
      {Runs({{143, 5}}), "G", "2"},
  };
  for (const auto& c : cases) {
    pugi::xml_document score;
    ASSERT_TRUE(score.load_string(ExportMusicXml(c.notes, "Clef", kSlotExact).text.c_str()));
    pugi::xml_node clef = score.select_node("/score-partwise/part/measure/attributes/clef").node();
    EXPECT_STREQ(clef.child_value("sign"), c.sign);
    EXPECT_STREQ(clef.child_value("line"), c.line);
  }
}

TEST(MusicXml, ShowsAnAccidentalOncePerBar) {
  // F#4, F#4 again (a new group after a rest), then F4: sharp, nothing, natural; a new bar
  // shows the sharp again.
  MusicXmlExport out = ExportMusicXml(Runs({{54, 8}, {143, 8}, {54, 8}, {53, 8}, {54, 32}}),
                                      "Accidentals", kSlotExact);
  pugi::xml_document score;
  ASSERT_TRUE(score.load_string(out.text.c_str()));
  const std::vector<std::string> expected = {
      "m1 F#4 8 quarter sharp",  "m1 rest 8 quarter",     "m1 F#4 8 quarter",
      "m1 F4 8 quarter natural", "m2 F#4 32 whole sharp",
  };
  EXPECT_EQ(NotesOf(score), expected);
}

}  // namespace
