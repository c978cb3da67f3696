#pragma once

#include <string>
#include <string_view>

// The compressed MusicXML file (.mxl): a zip archive whose META-INF/container.xml names the
// score inside it, with a first entry "mimetype" holding the MusicXML media type when the
// program that wrote it follows the standard closely. libzip does the unpacking.

// Whether the bytes are a zip archive that holds a compressed MusicXML score: a "mimetype"
// entry of MusicXML's type, or, as several programs write it without one, the
// META-INF/container.xml.
bool LooksLikeMxl(std::string_view bytes);

struct MxlScore {
  std::string error;  // "" when `text` holds the score
  std::string name;   // the score's path inside the archive
  std::string text;
};

// The score that the container names (its first root file of MusicXML), unpacked; larger
// than `max_bytes` unpacked is refused, so that a small archive cannot fill the memory.
MxlScore UnpackMxl(std::string_view bytes, size_t max_bytes);
