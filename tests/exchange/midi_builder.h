#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Hand-made Standard MIDI Files for the tests, byte by byte, so that a case can hold exactly
// the fault or the feature it is about.

namespace midi_builder {

inline std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

inline std::string Vlq(uint32_t value) {
  std::string groups(1, static_cast<char>(value & 0x7F));
  while ((value >>= 7) != 0)
    groups.insert(groups.begin(), static_cast<char>(0x80 | (value & 0x7F)));
  return groups;
}

// An event after `delta` ticks.
inline std::string At(uint32_t delta, const std::string& bytes) { return Vlq(delta) + bytes; }
inline std::string On(int channel, int key, int velocity = 64) {
  return Bytes({0x90 | channel, key, velocity});
}
inline std::string Off(int channel, int key) { return Bytes({0x80 | channel, key, 0}); }
inline std::string Tempo(uint32_t us_per_quarter) {
  return Bytes({0xFF, 0x51, 3, static_cast<int>(us_per_quarter >> 16 & 0xFF),
                static_cast<int>(us_per_quarter >> 8 & 0xFF),
                static_cast<int>(us_per_quarter & 0xFF)});
}
inline const std::string kEndOfTrack = Bytes({0xFF, 0x2F, 0});

inline std::string BigEndian(uint32_t value, int size) {
  std::string bytes;
  for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
    bytes += static_cast<char>(value >> shift);
  return bytes;
}

inline std::string Header(int format, int track_count, int division) {
  return "MThd" + BigEndian(6, 4) + BigEndian(format, 2) + BigEndian(track_count, 2) +
         BigEndian(division, 2);
}

// A track chunk; `events` should end with the end of track unless the case is about that.
inline std::string Track(const std::string& events) {
  return "MTrk" + BigEndian(static_cast<uint32_t>(events.size()), 4) + events;
}

// A whole file of format 0 or 1 with one chunk per track given.
inline std::string File(int format, int division, const std::vector<std::string>& tracks) {
  std::string file = Header(format, static_cast<int>(tracks.size()), division);
  for (const std::string& track : tracks) file += Track(track);
  return file;
}

// Note codes from runs of (code, slots).
inline std::vector<uint8_t> Runs(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<uint8_t> notes;
  for (auto [code, slot_count] : runs)
    notes.insert(notes.end(), slot_count, static_cast<uint8_t>(code));
  return notes;
}

}  // namespace midi_builder
