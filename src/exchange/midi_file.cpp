#include "exchange/midi_file.h"

#include <string>
#include <string_view>

// Our own reader and writer rather than libsmf: measured on libsmf 1.3, it rejects SMPTE
// divisions, aborts on an assertion when a track lacks its end-of-track event, reads a
// truncated track as notes it invents, and maps tempos in time proportional to events x tempo
// changes (2 s to load 110 000 events under 20 000 tempo changes). This reader checks every
// length against the bytes that are there and never reads outside them.

namespace {

constexpr uint8_t kMetaEvent = 0xFF;
constexpr uint8_t kMetaEndOfTrack = 0x2F;
constexpr uint8_t kMetaTempo = 0x51;

class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
  size_t Left() const { return bytes_.size() - at_; }
  size_t At() const { return at_; }
  bool Byte(uint8_t& value) {
    if (Left() < 1) return false;
    value = static_cast<uint8_t>(bytes_[at_++]);
    return true;
  }
  bool Peek(uint8_t& value) const {
    if (Left() < 1) return false;
    value = static_cast<uint8_t>(bytes_[at_]);
    return true;
  }
  bool BigEndian(int size, uint32_t& value) {
    if (Left() < static_cast<size_t>(size)) return false;
    value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | static_cast<uint8_t>(bytes_[at_++]);
    return true;
  }
  // A variable-length quantity: at most four bytes of seven bits.
  bool Vlq(uint32_t& value, bool& too_long) {
    value = 0;
    too_long = false;
    for (int i = 0; i < 4; ++i) {
      uint8_t byte;
      if (!Byte(byte)) return false;
      value = value << 7 | (byte & 0x7F);
      if ((byte & 0x80) == 0) return true;
    }
    too_long = true;
    return false;
  }
  bool Take(size_t size, std::string_view& part) {
    if (Left() < size) return false;
    part = bytes_.substr(at_, size);
    at_ += size;
    return true;
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

// A position or a byte as MIDI users read them, in hexadecimal: "0x67".
std::string Hex(size_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string digits;
  do {
    digits.insert(digits.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return "0x" + digits;
}

// The number of data bytes of a channel message, by its status.
int DataBytes(uint8_t status) {
  uint8_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// A track chunk's events; `body_offset` is where they begin in the file, so that an error
// names the offset in the file, not in the track.
std::string ParseTrack(std::string_view body, size_t body_offset, int number, MidiSong& song) {
  const std::string where = "track " + std::to_string(number) + ": ";
  MidiTrack track;
  ByteReader in(body);
  int64_t tick = 0;
  uint8_t running_status = 0;
  // " at offset 0x..." for a position in the track.
  auto at = [body_offset](size_t position) { return " at offset " + Hex(body_offset + position); };
  while (in.Left() > 0) {
    const size_t event_at = in.At();
    auto cut = [&] {
      return where + "the event" + at(event_at) + " runs past the end of its chunk";
    };
    uint32_t delta;
    bool too_long;
    if (!in.Vlq(delta, too_long)) {
      return too_long ? where + "the delta time" + at(event_at) + " is too long" : cut();
    }
    tick += delta;
    track.end_tick = tick;
    uint8_t status;
    if (!in.Peek(status)) return cut();
    if (status >= 0x80) {
      in.Byte(status);
    } else if (running_status == 0) {
      return where + "data byte without a status byte" + at(in.At());
    } else {
      status = running_status;
    }
    if (status == kMetaEvent || status == 0xF0 || status == 0xF7) {
      // Meta events and system exclusive messages carry their length. Running status is kept
      // across them: a well-formed file never relies on that, and some files need it.
      uint8_t type = 0;
      if (status == kMetaEvent && !in.Byte(type)) return cut();
      uint32_t size;
      const size_t size_at = in.At();
      if (!in.Vlq(size, too_long)) {
        return too_long ? where + "the event length" + at(size_at) + " is too long" : cut();
      }
      std::string_view data;
      if (!in.Take(size, data)) return cut();
      if (status != kMetaEvent) continue;
      if (type == kMetaEndOfTrack) break;
      if (type == kMetaTempo && data.size() == 3) {
        uint32_t us_per_quarter = static_cast<uint8_t>(data[0]) << 16 |
                                  static_cast<uint8_t>(data[1]) << 8 |
                                  static_cast<uint8_t>(data[2]);
        if (us_per_quarter == 0) return where + "a tempo of 0 microseconds per quarter note";
        song.tempos.push_back({tick, us_per_quarter});
      }
      continue;
    }
    if (status >= 0xF0) {
      return where + "unexpected status byte " + Hex(status) + at(in.At() - 1);
    }
    running_status = status;
    uint8_t data[2] = {0, 0};
    for (int i = 0; i < DataBytes(status); ++i) {
      if (!in.Byte(data[i])) return cut();
      if (data[i] >= 0x80) {
        return where + "status byte " + Hex(data[i]) + " where a data byte belongs" +
               at(in.At() - 1);
      }
    }
    uint8_t kind = status & 0xF0;
    if (kind == 0x90 || kind == 0x80) {
      track.notes.push_back(
          {tick, static_cast<uint8_t>(status & 0x0F), data[0], kind == 0x90 && data[1] != 0});
    }
  }
  song.tracks.push_back(std::move(track));
  return "";
}

void AppendBigEndian(std::string& out, uint32_t value, int size) {
  for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) {
    out += static_cast<char>(value >> shift & 0xFF);
  }
}

void AppendVlq(std::string& out, uint32_t value) {
  char groups[5];
  int count = 0;
  do {
    groups[count++] = static_cast<char>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count > 1) out += static_cast<char>(groups[--count] | 0x80);
  out += groups[0];
}

}  // namespace

std::string ParseMidiFile(std::string_view bytes, MidiSong& song) {
  song = MidiSong();
  ByteReader in(bytes);
  std::string_view tag;
  uint32_t header_size = 0;
  if (!in.Take(4, tag) || tag != "MThd") return "not a MIDI file: it does not begin with MThd";
  uint32_t format, track_count, division;
  if (!in.BigEndian(4, header_size) || header_size < 6 || !in.BigEndian(2, format) ||
      !in.BigEndian(2, track_count) || !in.BigEndian(2, division)) {
    return "truncated MIDI header";
  }
  std::string_view rest_of_header;
  if (!in.Take(header_size - 6, rest_of_header)) return "truncated MIDI header";
  if (format == 2) return "format 2 MIDI files (independent sequences) are not supported";
  if (format > 2) return "unknown MIDI file format " + std::to_string(format);
  song.format = static_cast<int>(format);
  if ((division & 0x8000) != 0) {
    // SMPTE: the high byte is minus the frame rate, -29 standing for 29.97 (drop frame).
    int frames = 256 - static_cast<int>(division >> 8);
    if (frames != 24 && frames != 25 && frames != 29 && frames != 30) {
      return "unknown SMPTE frame rate " + std::to_string(frames);
    }
    song.smpte_frames_per_second = frames == 29 ? 30000.0 / 1001.0 : frames;
    song.ticks_per_frame = static_cast<int>(division & 0xFF);
    if (song.ticks_per_frame == 0) return "SMPTE division with 0 ticks per frame";
  } else {
    song.ticks_per_quarter = static_cast<int>(division);
    if (division == 0) return "division of 0 ticks per quarter note";
  }

  while (static_cast<int>(song.tracks.size()) < static_cast<int>(track_count)) {
    size_t chunk_at = in.At();
    uint32_t size;
    if (in.Left() == 0) {
      return "truncated: the header announces " + std::to_string(track_count) +
             (track_count == 1 ? " track" : " tracks") + ", the file holds " +
             std::to_string(song.tracks.size());
    }
    if (!in.Take(4, tag) || !in.BigEndian(4, size)) {
      return "truncated chunk header at offset " + Hex(chunk_at);
    }
    std::string_view body;
    if (in.Left() < size) {
      return "truncated: the chunk at offset " + Hex(chunk_at) + " is " + std::to_string(size) +
             " bytes long, the file holds " + std::to_string(in.Left()) + " of them";
    }
    in.Take(size, body);
    if (tag != "MTrk") continue;  // chunks of other kinds are skipped, as the format asks
    std::string problem =
        ParseTrack(body, chunk_at + 8, static_cast<int>(song.tracks.size()) + 1, song);
    if (!problem.empty()) return problem;
  }
  return "";
}

std::string MetaEvent(uint8_t type, std::string_view data) {
  std::string event = {static_cast<char>(kMetaEvent), static_cast<char>(type)};
  AppendVlq(event, static_cast<uint32_t>(data.size()));
  event += data;
  return event;
}

std::string WriteMidiFormat0(uint16_t ticks_per_quarter, const std::vector<MidiOutEvent>& events,
                             int64_t end_tick) {
  std::string track;
  int64_t tick = 0;
  for (const MidiOutEvent& event : events) {
    AppendVlq(track, static_cast<uint32_t>(event.tick - tick));
    track += event.bytes;
    tick = event.tick;
  }
  AppendVlq(track, static_cast<uint32_t>(end_tick - tick));
  track += MetaEvent(kMetaEndOfTrack, "");

  std::string file = "MThd";
  AppendBigEndian(file, 6, 4);
  AppendBigEndian(file, 0, 2);  // format 0
  AppendBigEndian(file, 1, 2);  // one track
  AppendBigEndian(file, ticks_per_quarter, 2);
  file += "MTrk";
  AppendBigEndian(file, static_cast<uint32_t>(track.size()), 4);
  return file + track;
}
