#pragma once

#include <string>
#include <tuple>
#include <vector>

// Hand-made MusicXML scores for the tests, element by element, so that a case holds exactly
// the point it is about.

namespace musicxml_builder {

// A note of `duration` divisions: "C4", "F#4", "Bb3"; `extra` goes inside the <note>.
inline std::string Note(const std::string& pitch, int duration, const std::string& extra = "") {
  std::string alter;
  if (pitch.size() == 3) alter = pitch[1] == '#' ? "<alter>1</alter>" : "<alter>-1</alter>";
  return "<note><pitch><step>" + pitch.substr(0, 1) + "</step>" + alter + "<octave>" +
         pitch.substr(pitch.size() - 1) + "</octave></pitch><duration>" + std::to_string(duration) +
         "</duration>" + extra + "</note>";
}
inline std::string Rest(int duration) {
  return "<note><rest/><duration>" + std::to_string(duration) + "</duration></note>";
}
inline std::string Divisions(int divisions) {
  return "<attributes><divisions>" + std::to_string(divisions) + "</divisions></attributes>";
}
inline std::string Sound(const std::string& attributes) {
  return "<direction><direction-type><words>x</words></direction-type><sound " + attributes +
         "/></direction>";
}
inline std::string Barline(const std::string& location, const std::string& inside) {
  return "<barline location=\"" + location + "\">" + inside + "</barline>";
}

// A part of the measures given, each a string of its contents.
inline std::string Part(const std::string& id, const std::vector<std::string>& measures) {
  std::string part = "<part id=\"" + id + "\">";
  for (size_t i = 0; i < measures.size(); ++i) {
    part += "<measure number=\"" + std::to_string(i + 1) + "\">" + measures[i] + "</measure>";
  }
  return part + "</part>";
}

// A partwise score of parts (id, name, measures).
inline std::string Parts(
    const std::vector<std::tuple<std::string, std::string, std::vector<std::string>>>& parts) {
  std::string list;
  std::string bodies;
  for (const auto& [id, name, measures] : parts) {
    list += "<score-part id=\"" + id + "\"><part-name>" + name + "</part-name></score-part>";
    bodies += Part(id, measures);
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" "
         "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
         "<score-partwise version=\"3.1\"><part-list>" +
         list + "</part-list>" + bodies + "</score-partwise>";
}
inline std::string Score(const std::vector<std::string>& measures) {
  return Parts({{"P1", "Flute", measures}});
}

}  // namespace musicxml_builder
